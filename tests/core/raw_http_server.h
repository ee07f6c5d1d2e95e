// A loopback HTTP/1.1 server that keeps every request's exact bytes and lets
// the test choose each answer's status. One thread per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavio::testing {

class RawHttpServer {
 public:
  // Status to answer for one raw request; -1 closes the connection unanswered.
  using Answer = std::function<int(const std::string& request)>;

  // Binds to port 0 on loopback so the kernel picks a free port, which getsockname reads back for
  // base(); the accept thread starts only after listen.
  explicit RawHttpServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  // Shutting the listening socket down makes the blocked accept fail, so accept_loop returns and
  // can be joined; the workers are joined after it, each having closed its own connection.
  ~RawHttpServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    accept_thread_.join();
    for (auto& t : workers_) t.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Each accepted connection gets its own worker thread, added under the same mutex that
  // requests() takes.
  void accept_loop() {
    while (!stopping_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    std::string req;
    char buf[4096];
    size_t need = std::string::npos;
    // Reads until the header end is seen and then until the body promised by Content-Length is in;
    // e.g. a header block ending at offset 100 with Content-Length: 52 gives need = 100 + 4 + 52 =
    // 156. With no such header the request ends when the peer closes.
    while (need == std::string::npos || req.size() < need) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
      size_t end = req.find("\r\n\r\n");
      if (need == std::string::npos && end != std::string::npos) {
        size_t length = 0;
        size_t at = req.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(req.substr(at + 16));
        need = end + 4 + length;
      }
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    // The request is stored before the answer is chosen, so it is recorded even when the answer
    // closes the connection unanswered.
    int status = answer_(req);
    if (status >= 0) {
      std::string res = "HTTP/1.1 " + std::to_string(status) + " Test\r\n";
      // Only 3xx answers get a Location header, and every answer's body is the two bytes "{}".
      if (status >= 300 && status < 400) res += "Location: /elsewhere\r\n";
      res += "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      ::send(c, res.data(), res.size(), MSG_NOSIGNAL);
    }
    ::close(c);
  }

  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
};

}  // namespace tavio::testing
