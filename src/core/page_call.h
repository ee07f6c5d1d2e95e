// The shell's one way into the page: calls of window.coursemill functions.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host.h"

namespace tavio {

// "window.coursemill?.<fn>(<args>)", each argument as compact JSON
// (non-ASCII written as is), joined by ", ".
std::string page_call_script(const std::string& fn, const std::vector<nlohmann::json>& args);

// Evaluates page_call_script in window "main" and ignores the result.
// Callable from any thread: the evaluation always runs on the UI thread,
// in the order the calls were made.
void call_page(Host& host, const std::string& fn, const std::vector<nlohmann::json>& args);

}  // namespace tavio
