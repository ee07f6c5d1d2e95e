// The deep-link facility's look at a first start's own command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavio {

// The address when argv holds exactly one argument after the program's path
// and it is a URL of a configured scheme (compared without case).
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv);

// The scheme of an absolute URL ("tavio" for "tavio://oauth?..."), lower-cased;
// nullopt when the text does not start with a valid scheme and ":".
std::optional<std::string> url_scheme(std::string_view url);

}  // namespace tavio
