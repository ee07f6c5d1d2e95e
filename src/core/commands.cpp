// Placeholder until the command dispatcher lands: every command is refused.
#include "commands.h"

namespace tavio {

void invoke_handler(Host&, App&, const std::string& name, const nlohmann::json&, Reply reply) {
  reply(Refusal{"command " + name + " not allowed"});
}

}  // namespace tavio
