/*
 * Routes each page command by name to its checks and its work. Arguments are read with the args
 * helpers and refused before anything runs. The command then either answers at once or hands reply
 * to the host, update or send code to be called later. An unknown name is refused.
 */
#include "commands.h"

#include "args.h"
#include "page_call.h"
#include "send_device.h"
#include "update_check.h"

namespace tavio {

namespace {

using nlohmann::json;

constexpr const char* kBrowserFailed = "Couldn't open the browser to log in";

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr clamps to the text's length, so a url shorter than the prefix compares unequal instead
  // of throwing.
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool is_web_link(std::string_view url) {
  return starts_with(url, "https://") || starts_with(url, "http://");
}

bool is_rwgps_authorize_url(std::string_view url) {
  const std::string prefix = std::string(kRwgpsWebBase) + "/oauth/authorize";
  if (!starts_with(url, prefix)) return false;
  std::string_view rest = url.substr(prefix.size());
  // The prefix must end the path, so ".../oauth/authorizeX" is refused, while a query or fragment
  // may follow.
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

void invoke_handler(Host& host, App&, const std::string& name, const json& args, Reply reply) {
  if (name == "open_link") {
    auto url = string_arg(args, "url");
    if (!url) return reply(Refusal{arg_error(name, "url", "a string")});
    // Non-web links are answered with null, just like opened ones, so the page cannot tell the two
    // apart.
    if (!is_web_link(*url)) return reply(json(nullptr));
    // The open result is ignored, so the page's promise resolves with null either way.
    host.open_url(*url, [reply](bool) { reply(json(nullptr)); });
    return;
  }

  if (name == "rwgps_login") {
    auto url = string_arg(args, "url");
    if (!url) return reply(Refusal{arg_error(name, "url", "a string")});
    // Holds host by reference, so host must outlive the open_url callback that may call failed
    // later.
    auto failed = [&host, reply] {
      call_page(host, "oauthResult", {nullptr, kBrowserFailed});
      // Posted after the page call, so the page hears of the failure first.
      host.post_main([reply] { reply(json(nullptr)); });
    };
    // An address that is not the authorize page takes the same path as a browser that failed to
    // open.
    if (!is_rwgps_authorize_url(*url)) return failed();
    host.open_url(*url, [reply, failed](bool ok) {
      if (ok)
        reply(json(nullptr));
      else
        failed();
    });
    return;
  }

  if (name == "tavio_update") {
    auto action = string_arg(args, "action");
    if (!action) return reply(Refusal{arg_error(name, "action", "a string")});
    tavio_update(host, *action, [reply] { reply(json(nullptr)); });
    return;
  }

  if (name == "send_to_device") {
    auto route_id = u64_arg(args, "routeId");
    if (!route_id) {
      return reply(
          Refusal{arg_error(name, "routeId", "an integer from 0 to 18446744073709551615")});
    }
    auto token = string_arg(args, "token");
    if (!token) return reply(Refusal{arg_error(name, "token", "a string")});
    // The answer text from the send code reaches the page as a JSON string.
    start_send_to_device(host, std::string(kRwgpsWebBase), std::move(*token), *route_id,
                         [reply](std::string answer) { reply(json(std::move(answer))); });
    return;
  }

  reply(Refusal{"command " + name + " not found"});
}

}  // namespace tavio
