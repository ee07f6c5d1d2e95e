/*
 * Reads whole files and replaces files by writing a temporary sibling, syncing it and renaming it
 * over the target. Readers therefore see either the old content or the new, never a partial write.
 */
#include "file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace tavio {

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() catches a read error partway through; reaching end of file alone is not a failure.
  if (in.bad()) return std::nullopt;
  return text;
}

bool write_file_atomic(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ec;
  const auto dir = file.parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);

  std::random_device rd;
  // The process id plus a random number keeps concurrent writers from sharing a temporary name,
  // and O_EXCL refuses a name that already exists.
  const auto tmp = file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    // An interrupted write is retried, while a zero-byte write counts as failure so the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  // The rename happens only after fsync and close succeed, so a partly written file never replaces
  // the old one.
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace tavio
