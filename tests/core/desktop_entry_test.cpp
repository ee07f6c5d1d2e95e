/*
 * Checks pure text builders used to register the app as handler of its own URL scheme: quoting the
 * executable path for a desktop entry's Exec line, producing the entry file, and merging a
 * default-handler line into a mimeapps list. It also checks recognizing a deep link on the first
 * start's command line.
 */
#include "desktop_entry.h"

#include <gtest/gtest.h>

#include "deep_link.h"

TEST(DesktopEntry, ExecArgumentQuoting) {
  // The path is wrapped in double quotes. Quote, backtick, dollar and backslash get a backslash,
  // then every backslash is doubled again and percent is doubled. Shell characters such as ; & | '
  // pass through, and a real newline becomes the two characters backslash and n.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/Tavio", R"("/usr/bin/Tavio")"},
      {"/opt/my apps/Tavio", R"("/opt/my apps/Tavio")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a`b", R"("/a\\`b")"},
      {"/a$HOME", R"("/a\\$HOME")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%/x", R"("/100%%/x")"},
      {"/a;b&c|d'e", R"("/a;b&c|d'e")"},
      {"/a\nb", R"("/a\nb")"},
  };
  for (auto [path, want] : cases) EXPECT_EQ(tavio::desktop_exec_argument(path), want) << path;
}

TEST(DesktopEntry, EntryText) {
  EXPECT_EQ(tavio::desktop_entry_text("/opt/T avio/Tavio"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Tavio\n"
            "Comment=Route planner for cyclists\n"
            "Exec=\"/opt/T avio/Tavio\" %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "StartupNotify=true\n"
            "MimeType=x-scheme-handler/tavio;\n");
}

TEST(DesktopEntry, MimeappsMerge) {
  const char* mime = "x-scheme-handler/tavio";
  const char* id = "com.qorvent.coursemill.desktop";
  const std::pair<const char*, const char*> cases[] = {
      {"", "[Default Applications]\nx-scheme-handler/tavio=com.qorvent.coursemill.desktop;\n"},
      {"[Default Applications]\ntext/html=firefox.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\n"
       "x-scheme-handler/tavio=com.qorvent.coursemill.desktop;\n"},
      {"[Default Applications]\nx-scheme-handler/tavio=old.desktop;\ntext/html=f.desktop\n",
       "[Default Applications]\nx-scheme-handler/tavio=com.qorvent.coursemill.desktop;\ntext/html=f.desktop\n"},
      {"[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\na/b=c.desktop\n\n"
       "[Removed Associations]\nx-scheme-handler/tavio=z.desktop;\n",
       "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\na/b=c.desktop\n"
       "x-scheme-handler/tavio=com.qorvent.coursemill.desktop;\n\n"
       "[Removed Associations]\nx-scheme-handler/tavio=z.desktop;\n"},
      {"# mine\n[Added Associations]\nimage/png=gimp.desktop;",
       "# mine\n[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/tavio=com.qorvent.coursemill.desktop;\n"},
  };
  // The scheme's line in [Default Applications] is replaced in place, or appended at the end of
  // that section before its blank line. When the section is missing, it is added at the end after
  // a blank line. The same key under other sections is untouched. The second loop shows each
  // result is a fixed point.
  for (auto [in, want] : cases) EXPECT_EQ(tavio::merge_mimeapps(in, mime, id), want) << in;
  // Merging again changes nothing.
  for (auto [in, want] : cases) EXPECT_EQ(tavio::merge_mimeapps(want, mime, id), want);
}

TEST(DeepLink, FirstStartCommandLine) {
  using V = std::vector<std::string>;
  // Only exactly one argument after the program counts, and its scheme must be tavio in any letter
  // case followed by a colon.
  const std::pair<V, bool> cases[] = {
      {{"/bin/Tavio", "tavio://oauth?code=abc&state=s"}, true},
      {{"/bin/Tavio", "TAVIO://oauth"}, true},
      {{"/bin/Tavio", "tavio:oauth"}, true},
      {{"/bin/Tavio"}, false},
      {{"/bin/Tavio", "tavio://oauth?code=abc", "x"}, false},
      {{"/bin/Tavio", "https://ridewithgps.com/"}, false},
      {{"/bin/Tavio", "tavioo://oauth"}, false},
      {{"/bin/Tavio", "/home/me/route.gpx"}, false},
      {{"/bin/Tavio", "1tavio://x"}, false},
  };
  for (const auto& [argv, want] : cases) EXPECT_EQ(tavio::deep_link_from_args(argv).has_value(), want) << argv.back();
}
