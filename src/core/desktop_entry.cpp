/*
 * Produces the text that registers the executable as handler of the deep-link schemes.
 * desktop_entry_text writes the entry, with its Exec line built by desktop_exec_argument.
 * merge_mimeapps rewrites a mimeapps.list text so that [Default Applications] names that entry for
 * one mime type. Everything here is string work, and no file is read or written.
 */
#include "desktop_entry.h"

#include <vector>

#include "config.h"

namespace tavio {

std::string desktop_exec_argument(std::string_view arg) {
  // Exec level: inside double quotes, " ` $ and \ take a backslash.
  std::string quoted = "\"";
  for (char c : arg) {
    // "/opt/a$b" becomes "/opt/a\$b" inside the quotes at this level.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // String level, undone first by readers: backslash and control characters.
  // Field codes: a literal % is %%.
  std::string out;
  for (char c : quoted) {
    switch (c) {
      // This second pass doubles the backslashes added above, because readers undo the string
      // level before the Exec quoting. For example, a"b becomes "a\"b" and then "a\\"b" in the
      // file.
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  return out;
}

std::string desktop_entry_text(std::string_view exe_path) {
  std::string mime;
  for (auto scheme : config::kDeepLinkSchemes) {
    mime += "x-scheme-handler/";
    mime += scheme;
    mime += ";";
  }
  std::string out;
  out += "[Desktop Entry]\n";
  out += "Type=Application\n";
  out += "Version=1.0\n";
  out += "Name=" + std::string(config::kProductName) + "\n";
  out += "Comment=Route planner for cyclists\n";
  // %u is the field code that the launcher replaces with the single address it was given.
  out += "Exec=" + desktop_exec_argument(exe_path) + " %u\n";
  out += "Terminal=false\n";
  out += "NoDisplay=true\n";
  out += "StartupNotify=true\n";
  out += "MimeType=" + mime + "\n";
  return out;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string merge_mimeapps(std::string_view existing, std::string_view mime, std::string_view desktop_id) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < existing.size()) {
    size_t end = existing.find('\n', start);
    if (end == std::string_view::npos) end = existing.size();
    // A trailing newline leaves no empty last piece, because the loop stops at the end of the
    // text; any "\r" stays inside its line.
    lines.emplace_back(existing.substr(start, end - start));
    start = end + 1;
  }

  const std::string entry = std::string(mime) + "=" + std::string(desktop_id) + ";";
  const std::string_view section = "[Default Applications]";
  bool in_section = false, section_seen = false, written = false;
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = trim(lines[i]);
    // Any trimmed line starting with "[" opens a section. Leaving the target section before the
    // entry is written inserts the entry first.
    if (t.starts_with("[")) {
      if (in_section && !written) {
        // Before the blank lines that end the section.
        size_t at = out.size();
        while (at > 0 && trim(out[at - 1]).empty()) --at;
        out.insert(out.begin() + static_cast<long>(at), entry);
        written = true;
      }
      in_section = t == section;
      section_seen = section_seen || in_section;
      out.push_back(lines[i]);
      continue;
    }
    if (in_section) {
      auto eq = t.find('=');
      // The first existing line for this mime is replaced in place by the entry, and any later
      // line for it is dropped.
      if (eq != std::string_view::npos && trim(t.substr(0, eq)) == mime) {
        if (!written) out.push_back(entry);
        written = true;
        continue;
      }
    }
    out.push_back(lines[i]);
  }
  // The target section ran to the end of the text and still lacks the entry.
  if (in_section && !written) {
    size_t at = out.size();
    while (at > 0 && trim(out[at - 1]).empty()) --at;
    out.insert(out.begin() + static_cast<long>(at), entry);
    written = true;
  }
  // Without the section, it is appended after one blank separator line, unless the text already
  // ends blank or is empty.
  if (!section_seen) {
    if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
    out.emplace_back(section);
    out.push_back(entry);
  }
  std::string text;
  // Every line ends with "\n", the last one included.
  for (const auto& l : out) text += l + "\n";
  return text;
}

}  // namespace tavio
