// One HTTP request at a time over libcurl, with TLS verification on and no
// proxy from the environment or the system. Safe to call from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tavio {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;   // sent as the POST body
  long max_redirects = 0;            // 0: a 3xx is the answer
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds total_timeout{0};  // 0: none
  bool keep_body = true;
  std::size_t body_cap = std::numeric_limits<std::size_t>::max();
};

struct HttpResponse {
  int status = 0;  // 0: no response (transport failure, too many redirects, body over the cap)
  std::string body;
};

HttpResponse http_send(const HttpRequest& request);

// For threads of our own that use the network or write to standard output:
// a peer or reader that went away gives an error instead of SIGPIPE, which
// would end the whole program. A signal left pending dies with the thread.
void block_sigpipe_on_this_thread();

}  // namespace tavio
