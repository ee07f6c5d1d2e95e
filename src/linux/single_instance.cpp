/*
 * Keeps one instance per user by holding an exclusive flock on a lock file in the private runtime
 * folder. claim() either takes that lock and binds a listening Unix socket, or, when another
 * process holds it, connects to that socket and sends its cwd and arguments as NUL-ended strings.
 * The primary later calls start_accepting(), which puts the listener on the GLib main loop. Each
 * accepted peer of the same user gets its own Connection, which gathers bytes until end of stream,
 * decodes them and calls the shared handler_. release() and reclaim() give up and retake the lock
 * and socket around a restart.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "xdg.h"

namespace tavio::linux_shell {

namespace {

// Cap on one hand-over: once a connection has buffered more than this (1 MiB), the reader drops it
// without calling the handler.
constexpr size_t kMaxMessage = 1 << 20;

// Copies the path and its NUL into a zeroed sockaddr_un; false when path plus NUL would not fit
// sun_path, instead of truncating it to a different path.
bool socket_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Compares the peer's uid, read from the kernel with SO_PEERCRED, to our effective uid; a failing
// getsockopt counts as a different user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Sends until every byte is out and retries on EINTR; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, and a zero-byte send also counts as failure so the loop cannot spin.
bool write_all(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// cwd, then each argument, each ended by NUL: byte-exact, whatever the paths hold.
std::string encode(const std::vector<std::string>& argv, const std::string& cwd) {
  std::string out = cwd;
  out += '\0';
  for (const auto& a : argv) {
    out += a;
    out += '\0';
  }
  return out;
}

// Inverse of encode: the data must end in NUL so every part was ended, and must hold at least the
// cwd and one argument; empty parts are kept. Example: "/home\0app\0x\0" gives cwd "/home" and
// argv {"app", "x"}, while "/home\0" alone fails.
bool decode(const std::string& data, std::vector<std::string>& argv, std::string& cwd) {
  if (data.empty() || data.back() != '\0') return false;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    parts.emplace_back(data, start, end - start);
    start = end + 1;
  }
  if (parts.size() < 2) return false;
  cwd = parts.front();
  argv.assign(parts.begin() + 1, parts.end());
  return true;
}

// Per-connection state owned by its GLib watch; handler points at the SingleInstance's handler_,
// so the handler used is whichever one is current when the message ends.
struct Connection {
  int fd;
  std::string data;
  SingleInstance::Handler* handler;
};

// Drains the non-blocking socket on each wakeup. EAGAIN keeps the watch for more data, and end of
// stream decodes the bytes and calls the handler if one is set. End of stream, any other read
// error, or passing kMaxMessage closes the fd and frees the Connection, and G_SOURCE_REMOVE ends
// the watch so neither is touched again.
gboolean on_connection_readable(gint fd, GIOCondition, gpointer user) {
  auto* c = static_cast<Connection*>(user);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      c->data.append(buf, static_cast<size_t>(n));
      if (c->data.size() > kMaxMessage) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (n == 0) {
      std::vector<std::string> argv;
      std::string cwd;
      if (decode(c->data, argv, cwd) && *c->handler) (*c->handler)(std::move(argv), std::move(cwd));
    }
    break;
  }
  ::close(fd);
  delete c;
  return G_SOURCE_REMOVE;
}

}  // namespace

// The lock is tried first; success makes this process primary. A busy lock means another instance,
// so connect is retried every 50 ms for about 5 s while its socket may not be bound yet, then the
// encoded message is sent and the write side shut down so the primary's reader sees end of stream.
SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& argv, const std::string& cwd,
                                            std::string& error) {
  auto dir = app_runtime_dir(error);
  if (!dir) return Claim::Failed;
  dir_ = *dir;

  // O_NOFOLLOW refuses a symlink at the lock path; the file is only flocked, never written.
  lock_fd_ = ::open((dir_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    error = (dir_ / "lock").string() + ": " + std::strerror(errno);
    return Claim::Failed;
  }
  // LOCK_NB fails at once on a held lock instead of blocking; the lock lasts only while lock_fd_
  // stays open.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    return listen_socket(error) ? Claim::Primary : Claim::Failed;
  }
  ::close(lock_fd_);
  lock_fd_ = -1;

  // Another instance holds the lock; it opens its socket right after taking
  // it, so give it a moment.
  sockaddr_un addr;
  if (!socket_address(dir_ / "socket", addr)) {
    error = "socket path too long";
    return Claim::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::string("socket: ") + std::strerror(errno);
      return Claim::Failed;
    }
    // A connection shows that a listener exists; the peer's uid is checked before any byte is
    // sent.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool ok = same_user(fd) && write_all(fd, encode(argv, cwd));
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
      if (ok) return Claim::HandedOver;
      error = "the running instance did not take the hand-over";
      return Claim::Failed;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() > deadline) {
      error = "another instance is running but does not answer";
      return Claim::Failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Binds the non-blocking listener at dir_/socket with a backlog of 64, where hand-overs wait until
// start_accepting(). It is only reached while holding the lock, so the unlink cannot remove a live
// instance's socket.
bool SingleInstance::listen_socket(std::string& error) {
  const auto path = dir_ / "socket";
  sockaddr_un addr;
  if (!socket_address(path, addr)) {
    error = "socket path too long";
    return false;
  }
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ::unlink(path.c_str());  // left by an instance that ended without cleaning up
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  return true;
}

void SingleInstance::start_accepting(Handler handler) {
  handler_ = std::move(handler);
  watch_listener();
}

// Adds the accept watch once, and only with a bound listener, no existing watch and a non-empty
// handler; calling it again, or before start_accepting(), does nothing.
void SingleInstance::watch_listener() {
  if (listen_fd_ < 0 || watch_id_ != 0 || !handler_) return;
  watch_id_ = g_unix_fd_add(
      listen_fd_, G_IO_IN,
      [](gint fd, GIOCondition, gpointer user) -> gboolean {
        auto* self = static_cast<SingleInstance*>(user);
        for (;;) {
          // Accepts until the queue is empty, at which point the non-blocking listener gives
          // EAGAIN; client sockets are non-blocking too, because on_connection_readable reads
          // until EAGAIN.
          int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (c < 0) {
            if (errno == EINTR) continue;
            break;
          }
          // Peers of another uid are closed before any byte is read.
          if (!same_user(c)) {
            ::close(c);
            continue;
          }
          g_unix_fd_add(c, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_connection_readable,
                        new Connection{c, {}, &self->handler_});
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

// Order matters: the watch goes first so no accept runs on a closed fd, then the socket file is
// unlinked and closed, and last the lock is freed so a new process can claim. handler_ is kept for
// reclaim().
void SingleInstance::release() {
  if (watch_id_ != 0) {
    g_source_remove(watch_id_);
    watch_id_ = 0;
  }
  if (listen_fd_ >= 0) {
    ::unlink((dir_ / "socket").c_str());
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

// True at once if the lock was never given up; otherwise it retakes the lock and the socket and
// restarts the watch with the kept handler. The error text from listen_socket is not passed on.
bool SingleInstance::reclaim() {
  if (lock_fd_ >= 0) return true;
  lock_fd_ = ::open((dir_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) return false;
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  std::string error;
  if (!listen_socket(error)) return false;
  watch_listener();
  return true;
}

}  // namespace tavio::linux_shell
