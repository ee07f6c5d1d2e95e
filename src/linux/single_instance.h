// One running instance per user: a lock file and a Unix socket in a private
// runtime folder. A second start hands its argument list and working folder
// over the socket and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavio::linux_shell {

class SingleInstance {
 public:
  enum class Claim { Primary, HandedOver, Failed };
  using Handler = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  // Takes the lock and opens the socket, or hands argv and cwd to the
  // instance that holds it. Every descriptor is close-on-exec.
  Claim claim(const std::vector<std::string>& argv, const std::string& cwd, std::string& error);

  // Starts taking hand-overs on the UI thread (until then they wait in the
  // socket's queue). Only peers of this user are heard.
  void start_accepting(Handler handler);

  // Lets a new process become the instance (before a restart) ...
  void release();
  // ... and takes the place back when that start failed.
  bool reclaim();

 private:
  bool listen_socket(std::string& error);
  void watch_listener();

  std::filesystem::path dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_id_ = 0;
  Handler handler_;
};

}  // namespace tavio::linux_shell
