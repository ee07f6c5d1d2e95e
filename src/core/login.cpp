// Placeholder until the login road lands: a second start only raises the window.
#include "login.h"

namespace tavio {

void on_second_instance(Host& host, const std::vector<std::string>&, const std::string&) {
  host.raise_main_window();
}

void on_oauth_deep_link(Host&, const std::string&) {}

}  // namespace tavio
