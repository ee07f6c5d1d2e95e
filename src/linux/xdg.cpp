/*
 * Finds the per-user folders. An XDG variable is used only when it holds an absolute path;
 * otherwise a fixed subfolder of home is used, and home itself comes from $HOME or the password
 * database. The runtime folder for the lock and socket goes through private_dir(), either below
 * $XDG_RUNTIME_DIR or in a per-uid folder under /tmp.
 */
#include "xdg.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config.h"

namespace tavio::linux_shell {

namespace fs = std::filesystem;

namespace {

// An empty or relative HOME is ignored in favour of the real uid's password entry; the result is
// nullopt when neither gives an absolute path.
std::optional<fs::path> home() {
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') return fs::path(h);
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> xdg(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return fs::path(v);
  auto h = home();
  if (!h) return std::nullopt;
  return *h / fallback;
}

// Creates dir with mode 0700 when missing; true when it is a real folder of
// ours that nobody else can enter.
bool private_dir(const fs::path& dir, std::string& error) {
  // An existing path is accepted here and then checked with lstat, so a symlink, a plain file or
  // another user's folder fails instead of being used. Any group or other permission bits are then
  // cleared.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    error = dir.string() + " is not a folder of this user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    error = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> app_config_dir() {
  auto c = config_home();
  if (!c) return std::nullopt;
  return *c / std::string(config::kIdentifier);
}

std::optional<fs::path> app_runtime_dir(std::string& error) {
  fs::path base;
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  // $XDG_RUNTIME_DIR itself is not checked; only the program's folder below it goes through
  // private_dir.
  if (rt && rt[0] == '/') {
    base = rt;
  } else {
    // The uid in the name keeps users apart in the shared /tmp, and private_dir rejects a folder
    // there that someone else created.
    base = fs::path("/tmp") / ("tavio-runtime-" + std::to_string(::geteuid()));
    if (!private_dir(base, error)) return std::nullopt;
  }
  fs::path dir = base / std::string(config::kIdentifier);
  if (!private_dir(dir, error)) return std::nullopt;
  return dir;
}

// Returns an empty string when /proc/self/exe cannot be read.
std::string executable_path() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace tavio::linux_shell
