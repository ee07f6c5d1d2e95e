// Putting a saved route on the rider's devices through RWGPS.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host.h"

namespace tavio {

// The RWGPS web host, the same one the page uses.
inline constexpr std::string_view kRwgpsWebBase = "https://ridewithgps.com";

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// One POST to base + path with the Bearer token and a form body; the status,
// or 0 when no response came. Redirects are not followed, so the token
// stays on this host. The body of the answer is not read.
int rwgps_post(const std::string& base, const std::string& token, const std::string& path,
               const FormPairs& pairs);

// Push, else pin: "sent", "pinned" or "failed". Blocking.
std::string send_to_device_blocking(const std::string& base, const std::string& token,
                                    std::uint64_t route_id);

// Runs send_to_device_blocking on a thread of its own and hands the answer
// to done on the UI thread.
void start_send_to_device(Host& host, std::string base, std::string token, std::uint64_t route_id,
                          std::function<void(std::string answer)> done);

}  // namespace tavio
