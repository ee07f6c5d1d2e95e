// UTF-8 repair for text read from outside (addresses, downloaded bodies).
#pragma once

#include <string>
#include <string_view>

namespace tavio {

// Each invalid sequence (maximal subpart) becomes U+FFFD; valid text is unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tavio
