// The page's four commands: argument checks and dispatch.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "app_state.h"
#include "host.h"

namespace tavio {

// A command's answer: a JSON value for the page's promise, or a refusal text
// that rejects it.
struct Refusal {
  std::string message;
};
using CommandResult = std::variant<nlohmann::json, Refusal>;
using Reply = std::function<void(CommandResult)>;

// Called on the UI thread with the command name and its arguments object as
// the page sent them. reply is called exactly once, on the UI thread, now or
// later; a missing or mistyped argument is refused before any work.
void invoke_handler(Host& host, App& app, const std::string& name, const nlohmann::json& args,
                    Reply reply);

// open_link opens only these: the address begins with "https://" or "http://".
bool is_web_link(std::string_view url);

// rwgps_login opens only the RWGPS authorize page (https, the RWGPS web host,
// path /oauth/authorize); anything else counts as a browser that did not open.
bool is_rwgps_authorize_url(std::string_view url);

}  // namespace tavio
