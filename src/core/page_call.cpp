/*
 * Builds a JavaScript call of a window.coursemill function from JSON arguments and runs it in the
 * page. Calls made off the UI thread get there through post_main.
 */
#include "page_call.h"

namespace tavio {

std::string page_call_script(const std::string& fn, const std::vector<nlohmann::json>& args) {
  std::string joined;
  for (const auto& a : args) {
    if (!joined.empty()) joined += ", ";
    joined += a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return "window.coursemill?." + fn + "(" + joined + ")";
}

void call_page(Host& host, const std::string& fn, const std::vector<nlohmann::json>& args) {
  std::string script = page_call_script(fn, args);
  if (host.is_main_thread()) {
    host.eval_in_page(script);
    return;
  }
  // The script is moved into the posted task because the task runs after this frame has returned.
  host.post_main([&host, script = std::move(script)] { host.eval_in_page(script); });
}

}  // namespace tavio
