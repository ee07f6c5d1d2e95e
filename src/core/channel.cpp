/*
 * Screens messages from the page before anything answers them. dispatch_channel_message first
 * checks the page address against the own origin, then parses the text into a command name and an
 * arguments object, and only then passes them to invoke_handler. Each refusal goes back through
 * the same reply.
 */
#include "channel.h"

#include "config.h"

namespace tavio {

std::optional<ChannelMessage> parse_channel_message(std::string_view text) {
  // With exceptions off, malformed JSON yields a discarded value, which the is_object check then
  // refuses.
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  auto cmd = doc.find("cmd");
  auto args = doc.find("args");
  if (cmd == doc.end() || !cmd->is_string()) return std::nullopt;
  if (args == doc.end() || !args->is_object()) return std::nullopt;
  return ChannelMessage{cmd->get<std::string>(), std::move(*args)};
}

bool is_own_origin(std::string_view uri) {
  const std::string_view origin = config::kPageOrigin;
  if (!uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void dispatch_channel_message(Host& host, App& app, std::string_view page_uri, std::string_view text,
                              Reply reply) {
  if (!is_own_origin(page_uri)) {
    reply(Refusal{"commands are only answered for the program's own page"});
    return;
  }
  auto msg = parse_channel_message(text);
  if (!msg) {
    reply(Refusal{"malformed command message"});
    return;
  }
  invoke_handler(host, app, msg->cmd, msg->args, std::move(reply));
}

}  // namespace tavio
