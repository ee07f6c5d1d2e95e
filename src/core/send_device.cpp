/*
 * Sends a saved route to the rider's devices with authenticated form POSTs, on a detached thread
 * whose answer comes back to the UI thread. send_to_device_blocking tries a push notification
 * first and falls back to pinning the route. rwgps_post builds each request, and http_send carries
 * it without keeping the reply body.
 */
#include "send_device.h"

#include <thread>

#include "http_client.h"

namespace tavio {

namespace {

// What an HTTP header value may hold; anything else could split the request.
bool header_safe(std::string_view v) {
  for (unsigned char c : v) {
    // Control bytes other than tab, and DEL, are refused, so a CR or LF in the token cannot end
    // the header line.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string form_body(const FormPairs& pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Letters, digits and "*-._" stay as they are, a space becomes "+", and every other byte becomes
  // "%" followed by two hex digits. For example "a b&" gives "a+b%26".
  auto enc = [](std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
          c == '-' || c == '.' || c == '_') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
    return out;
  };
  std::string body;
  for (const auto& [k, v] : pairs) {
    if (!body.empty()) body.push_back('&');
    body += enc(k) + "=" + enc(v);
  }
  return body;
}

bool ok(int status) { return status >= 200 && status <= 299; }

}  // namespace

int rwgps_post(const std::string& base, const std::string& token, const std::string& path,
               const FormPairs& pairs) {
  if (!header_safe(token)) return 0;
  HttpRequest req;
  req.method = "POST";
  req.url = base + path;
  req.headers = {"Authorization: Bearer " + token, "Accept: application/json",
                 "Content-Type: application/x-www-form-urlencoded"};
  req.body = form_body(pairs);
  req.keep_body = false;
  return http_send(req).status;
}

std::string send_to_device_blocking(const std::string& base, const std::string& token,
                                    std::uint64_t route_id) {
  const std::string id = std::to_string(route_id);
  const int push = rwgps_post(base, token, "/routes/" + id + "/send_push_notification.json", {});
  if (ok(push)) return "sent";
  // A 422 from the push is taken as meaning the route is already pinned, and no second request is
  // sent.
  if (push == 422) return "pinned";
  const int pin =
      rwgps_post(base, token, "/collection_items.json",
                 {{"collection_kind", "pinned"}, {"item_type", "Route"}, {"item_id", id}});
  return ok(pin) ? "pinned" : "failed";
}

void start_send_to_device(Host& host, std::string base, std::string token, std::uint64_t route_id,
                          std::function<void(std::string)> done) {
  // done is copied, not moved, into work, so the original is still there for the failure branch
  // when no thread can start.
  auto work = [&host, base = std::move(base), token = std::move(token), route_id, done]() mutable {
    block_sigpipe_on_this_thread();
    std::string answer;
    try {
      answer = send_to_device_blocking(base, token, route_id);
    } catch (...) {
      answer = "failed";
    }
    // The thread keeps no handle on the reply once it is posted.
    host.post_main([done = std::move(done), answer]() { done(answer); });
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    // std::thread throws system_error when no thread can be created. done then runs right here, on
    // the calling thread, instead of through post_main.
    done("failed");
  }
}

}  // namespace tavio
