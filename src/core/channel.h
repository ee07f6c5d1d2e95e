// The native end of the page's command channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "commands.h"
#include "host.h"

namespace tavio {

struct ChannelMessage {
  std::string cmd;
  nlohmann::json args;  // always an object
};

// {"cmd": string, "args": object}; nullopt for anything else.
std::optional<ChannelMessage> parse_channel_message(std::string_view text);

// True for addresses of the page's own origin (tavio-app://main/...).
bool is_own_origin(std::string_view uri);

// Answers one channel message (UI thread): refused unless the web view shows
// the own origin and the message is well formed; otherwise invoke_handler.
void dispatch_channel_message(Host& host, App& app, std::string_view page_uri, std::string_view text,
                              Reply reply);

}  // namespace tavio
