// App: the shell's managed state, registered once at setup.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "settings.h"

namespace tavio {

struct App {
  // Menu check items this state speaks for (ids of the native menu).
  std::string imperial_item = "imperial";
  std::string metric_item = "metric";

  // Taken only on the UI thread: briefly at setup, and for a whole menu event.
  std::mutex settings_mutex;
  Settings settings;

  std::filesystem::path settings_file;  // .../com.qorvent.coursemill/settings.json
};

}  // namespace tavio
