// The tavio: URL scheme's registration as a freedesktop.org desktop entry.
#pragma once

#include <string>
#include <string_view>

namespace tavio {

// The desktop entry's file name (also its id in mimeapps.list).
inline constexpr std::string_view kDesktopFileName = "com.qorvent.coursemill.desktop";

// One Exec argument, quoted by the Desktop Entry rules and escaped for the
// file's string value, so any path survives: "…" with \" \` \$ \\ inside,
// every backslash doubled again for the string level, % written as %%.
std::string desktop_exec_argument(std::string_view arg);

// The whole desktop entry: the executable at exe_path handles every deep-link
// scheme (x-scheme-handler/<scheme>) with the address as its one argument.
std::string desktop_entry_text(std::string_view exe_path);

// mimeapps.list with "<mime>=<desktop_id>" as the default in
// [Default Applications]; every other line is kept as it was.
std::string merge_mimeapps(std::string_view existing, std::string_view mime, std::string_view desktop_id);

}  // namespace tavio
