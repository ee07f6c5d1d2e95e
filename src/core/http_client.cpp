/*
 * Sends one HTTP or HTTPS request per call through a new libcurl easy handle and turns the outcome
 * into an HttpResponse. http_send rejects addresses that are not absolute http(s) before it
 * touches libcurl, and it initialises the library once per process. It then builds the header
 * list, sets the options and streams the reply through on_data into a Sink, which counts the bytes
 * against the request's cap. Status and body are filled only when the whole transfer succeeded, so
 * any failure leaves status 0 and an empty body.
 */
#include "http_client.h"

#include <curl/curl.h>
#include <pthread.h>

#include <csignal>
#include <mutex>

#include "config.h"
#include "url_query.h"

namespace tavio {

namespace {

// Per-transfer state for on_data. body is null when the caller does not keep the reply, yet seen
// still counts every byte, so the cap applies either way.
struct Sink {
  std::string* body;
  std::size_t cap;
  std::size_t seen = 0;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  sink->seen += n;
  // Returning fewer bytes than were given makes libcurl stop with a write error. Example: with cap
  // 10 and two chunks of 6, seen goes to 6 and then 12, so the second chunk is refused and
  // http_send reports status 0.
  if (sink->seen > sink->cap) return 0;  // aborts the transfer
  if (sink->body) sink->body->append(data, n);
  return n;
}

void global_init() {
  static std::once_flag once;
  // call_once keeps concurrent first calls from initialising libcurl twice.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void block_sigpipe_on_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HttpResponse http_send(const HttpRequest& req) {
  HttpResponse res;
  // Only absolute http(s) addresses: the library would otherwise guess a
  // scheme for "version.json" or "host/path".
  auto parsed = parse_url(req.url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return res;

  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) return res;

  std::string body;
  Sink sink{req.keep_body ? &body : nullptr, req.body_cap};
  curl_slist* headers = nullptr;
  for (const auto& h : req.headers) headers = curl_slist_append(headers, h.c_str());
  // No "Expect: 100-continue" round trip for form posts.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  // Keeps libcurl from using signals for its timeouts, since this function may run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // An empty proxy and a no-proxy list that matches every host keep proxy environment variables
  // from applying.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tavio/" TAVIO_VERSION);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(req.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(req.total_timeout.count()));
  // With max_redirects at 0, libcurl's default of not following is kept, so a 3xx status comes
  // back as the answer.
  if (req.max_redirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, req.max_redirects);
  }
  if (req.method == "POST") {
    // Binding the temporary to a const reference keeps it alive to the end of the block. The size
    // must be set before COPYPOSTFIELDS, which copies exactly that many bytes, so nothing has to
    // outlive the call.
    const std::string& payload = req.body ? *req.body : std::string();
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, payload.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  // Anything but CURLE_OK leaves status 0. That covers the cap abort, timeouts, too many redirects
  // and TLS failures.
  if (curl_easy_perform(curl) == CURLE_OK) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    res.status = static_cast<int>(code);
    res.body = std::move(body);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return res;
}

}  // namespace tavio
