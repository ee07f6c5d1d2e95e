#include "login.h"

#include <optional>

#include "page_call.h"
#include "url_query.h"

namespace tavio {

namespace {

using nlohmann::json;

constexpr std::string_view kScheme = "tavio";

}  // namespace

std::vector<json> oauth_result_args(const ParsedUrl& url) {
  auto code = query_param(url, "code");
  auto error = query_param(url, "error");
  auto state = query_param(url, "state");
  json state_arg = state ? json(*state) : json(nullptr);
  // A code wins over any error in the same address: "?code=abc&error=x" gives ("abc", null,
  // state).
  if (code) return {*code, nullptr, state_arg};
  if (error && *error == "access_denied") return {nullptr, "canceled", state_arg};
  auto description = query_param(url, "error_description");
  std::string message = description ? *description
                        : error     ? *error
                                    : "RWGPS didn't send Tavio back a login";
  return {nullptr, message, state_arg};
}

void on_second_instance(Host& host, const std::vector<std::string>& argv, const std::string&) {
  if (argv.size() == 2) {
    auto url = parse_url(argv[1]);
    if (url && url->scheme == kScheme) {
      json payload = json::array({argv[1]});
      // The replace handler turns invalid UTF-8 in the argument into replacement characters
      // instead of letting dump throw.
      on_oauth_deep_link(host, payload.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  host.raise_main_window();
}

void on_oauth_deep_link(Host& host, const std::string& payload) {
  auto doc = json::parse(payload, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return;
  std::vector<ParsedUrl> urls;
  for (const auto& item : doc) {
    if (!item.is_string()) return;
    auto url = parse_url(item.get<std::string>());
    if (!url) return;
    urls.push_back(std::move(*url));
  }
  for (const auto& url : urls) {
    if (url.scheme != kScheme || !url.host || *url.host != "oauth") continue;
    call_page(host, "oauthResult", oauth_result_args(url));
    host.raise_main_window();
  }
}

}  // namespace tavio
