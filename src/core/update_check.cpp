/*
 * Checks an update site for a newer version and handles the page's update command. For "install",
 * tavio_update opens the site. Otherwise it starts a detached thread that fetches version.json,
 * prints a line to standard output and calls showUpdate when the remote version is newer. A
 * heap-held counter, raised before each thread starts and lowered when it ends, lets
 * wait_for_update_checks block until the started checks are done.
 */
#include "update_check.h"

#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "http_client.h"
#include "page_call.h"
#include "text_utf8.h"

namespace tavio {

namespace {

// The JSON reader has no depth limit of its own; a site must not be able to
// make it build millions of nested values.
constexpr int kMaxJsonDepth = 128;

// Counts bracket depth outside string literals, honouring backslash escapes, and stops as soon as
// the depth passes the limit. Unbalanced closers only lower the count, which leaves malformed text
// for the parser to reject.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<std::uint64_t> read_piece(std::string_view p) {
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying: with d = 6 and v = 1844674407370955161, v * 10 + 6 would pass
    // UINT64_MAX, so the piece is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

void print_version_line(const std::string& remote) {
  static std::mutex* out_mutex = new std::mutex;  // never destroyed: detached threads use it
  // The lock keeps lines from concurrent checks from interleaving.
  std::lock_guard lock(*out_mutex);
  std::string line =
      "Tavio update check: " + remote + " is out, this is " + std::string(kCurrentVersion) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Checks still running; never destroyed, since detached threads use it.
struct InFlight {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
};
InFlight& in_flight() {
  static InFlight* flight = new InFlight;
  return *flight;
}

}  // namespace

std::string update_base_url() {
  if (const char* v = std::getenv("TAVIO_UPDATE_URL")) {
    std::string value(v);
    // The variable is used only when it is valid UTF-8, which is exactly when utf8_lossy leaves it
    // unchanged. An empty value passes, and "install" then tells the page without opening
    // anything.
    if (utf8_lossy(value) == value) return value;
  }
  return std::string(config::kUpdateBaseUrl);
}

std::vector<std::uint64_t> version_parts(std::string_view text) {
  std::vector<std::uint64_t> parts;
  while (true) {
    size_t dot = text.find('.');
    // A missing or non-numeric piece counts as 0, so "1..2" gives 1, 0, 2 and "1.x" gives 1, 0.
    parts.push_back(read_piece(text.substr(0, dot)).value_or(0));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

bool is_newer(std::string_view remote, std::string_view current) {
  const auto a = version_parts(remote);
  const auto b = version_parts(current);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    // The first piece that differs decides. "1.10" against "1.9.5" compares 10 with 9 and is
    // newer, while "1.2" equals "1.2.0" and is not.
    if (x != y) return x > y;
  }
  return false;
}

std::optional<std::string> fetch_site_version(const std::string& base) {
  HttpRequest req;
  req.url = base + "version.json";
  req.max_redirects = 5;
  req.total_timeout = std::chrono::seconds(60);
  req.body_cap = kVersionBodyCap;
  HttpResponse res = http_send(req);
  // Status 0 covers a transport failure, too many redirects and a reply over kVersionBodyCap; any
  // 4xx or 5xx also gives nullopt.
  if (res.status == 0 || res.status >= 400) return std::nullopt;

  // Repairing the UTF-8 first means a stray bad byte elsewhere in the reply does not make the JSON
  // parse fail.
  std::string text = utf8_lossy(res.body);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;  // a mark before the value
  if (!nesting_within(text, kMaxJsonDepth)) return std::nullopt;
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto it = doc.find("version");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void update_check_thread(Host& host, const std::string& base) {
  std::optional<std::string> remote;
  try {
    remote = fetch_site_version(base);
  } catch (...) {
    return;
  }
  if (!remote) return;
  print_version_line(*remote);
  // The version line is printed whenever a version was read, newer or not.
  if (is_newer(*remote, kCurrentVersion)) call_page(host, "showUpdate", {*remote});
}

void tavio_update(Host& host, const std::string& action, std::function<void()> answered) {
  std::string base = update_base_url();
  if (action == "install") {
    // tell_page is copied into the open_url callback, taking answered with it. The page is
    // therefore told, and answered posted, whatever the result of opening the site.
    auto tell_page = [&host, answered = std::move(answered)] {
      call_page(host, "updateFailed", {"Get the new Tavio from the page that just opened"});
      // Posted after the page call, so the banner's toast comes before the answer.
      host.post_main(answered);
    };
    if (base.empty()) {
      tell_page();
    } else {
      host.open_url(base, [tell_page](bool) { tell_page(); });
    }
    return;
  }
  InFlight& flight = in_flight();
  {
    std::lock_guard lock(flight.mutex);
    // The check is counted before the thread starts, so a wait that begins right after
    // tavio_update returns still sees it.
    ++flight.running;
  }
  try {
    // The thread copies base but uses host and flight by reference. flight is never freed, and
    // host must outlive the check.
    std::thread([&host, base, &flight] {
      block_sigpipe_on_this_thread();
      update_check_thread(host, base);
      std::lock_guard lock(flight.mutex);
      // Only the last check to finish wakes the waiters. The lock is held so a waiter cannot miss
      // the change between its test and its wait.
      if (--flight.running == 0) flight.done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread, no check; the page simply shows no banner.
    std::lock_guard lock(flight.mutex);
    --flight.running;
  }
  // answered runs at once on the calling thread, before the check has finished.
  answered();
}

bool wait_for_update_checks(std::chrono::milliseconds limit) {
  InFlight& flight = in_flight();
  std::unique_lock lock(flight.mutex);
  // The predicate form copes with spurious wake-ups and returns true at once when nothing is
  // running.
  return flight.done.wait_for(lock, limit, [&] { return flight.running == 0; });
}

}  // namespace tavio
