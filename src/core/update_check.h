// "Is there a newer Tavio?": the update site's version.json, and the install road.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "host.h"

namespace tavio {

inline constexpr std::string_view kCurrentVersion = config::kVersion;
inline constexpr std::size_t kVersionBodyCap = 10'485'760;

// TAVIO_UPDATE_URL as set (even empty), else the build's default base.
std::string update_base_url();

// One unsigned number per "."-separated piece; a piece that is not plain
// digits (one leading "+" allowed) or does not fit 64 bits counts as 0.
std::vector<std::uint64_t> version_parts(std::string_view text);

// Piece by piece, a missing piece counting as 0.
bool is_newer(std::string_view remote, std::string_view current);

// The `version` string of base + "version.json", or nullopt on any failure.
std::optional<std::string> fetch_site_version(const std::string& base);

// One whole check: fetch, the standard-output line, and showUpdate when newer.
// Blocking; runs on its own thread in the program.
void update_check_thread(Host& host, const std::string& base);

// The tavio_update command (UI thread). "install" opens the update site and
// calls updateFailed; anything else starts a detached check. answered() is
// called once, on the UI thread, after the page call it follows.
void tavio_update(Host& host, const std::string& action, std::function<void()> answered);

// Waits until no started check is still running, or the time is up; true when
// none is. The program never waits; tests do, so that no check outlives them.
bool wait_for_update_checks(std::chrono::milliseconds limit);

}  // namespace tavio
