// The RWGPS login's way back into the program: tavio://oauth deep links.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host.h"
#include "url_query.h"

namespace tavio {

// A second start handed over its arguments and working directory (UI thread).
void on_second_instance(Host& host, const std::vector<std::string>& argv, const std::string& cwd);

// The "deep-link://new-url" listener; payload is the event's JSON text.
void on_oauth_deep_link(Host& host, const std::string& payload);

// The arguments of oauthResult for one tavio://oauth address: (code, null,
// state) or (null, message, state); state is null when the address has none.
std::vector<nlohmann::json> oauth_result_args(const ParsedUrl& url);

}  // namespace tavio
