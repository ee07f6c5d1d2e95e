/*
 * Tests the settings reader, writer and file store. parse_settings accepts an object with sound,
 * funToasts and units members in any order, or an array of up to three values in that order,
 * filling missing ones from the defaults, and refuses the whole text on a wrong type, a repeat or
 * malformed JSON. write_settings gives a fixed pretty form that reads back equal. The file tests
 * use a fresh folder per test and check that loading never writes and that saving either replaces
 * the file whole or leaves the old one.
 */
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "file_util.h"

namespace fs = std::filesystem;
using tavio::Settings;

namespace {

struct ParseCase {
  const char* name;
  std::string text;
  std::optional<Settings> want;  // nullopt: the reader refuses the whole file
};

// Its written form below shows these defaults: sound and funToasts on, units "imperial".
const Settings kDefaults{};

std::vector<ParseCase> parse_cases() {
  // The units text is kept as given, whatever its case or word; refusal comes only from a value's
  // type, a top-level repeat, array length, or strict JSON grammar, which rules out a byte-order
  // mark, comments, trailing commas, a form feed and trailing text. Keys inside unknown members
  // are ignored even when repeated or wrongly typed.
  return {
      {"empty object", "{}", kDefaults},
      {"empty array", "[]", kDefaults},
      {"metric only", R"({"units":"metric"})", Settings{true, true, "metric"}},
      {"all three, any order", R"({"units":"metric","funToasts":false,"sound":false})",
       Settings{false, false, "metric"}},
      {"surrounding whitespace", " \t\r\n{\"sound\":false}\r\n\t ", Settings{false, true, "imperial"}},
      {"array of two", "[false,false]", Settings{false, false, "imperial"}},
      {"array of three", R"([true,false,"metric"])", Settings{true, false, "metric"}},
      {"unknown member with nested object",
       R"({"other":{"sound":"x","units":1,"units":2},"units":"metric"})", Settings{true, true, "metric"}},
      {"unknown member of any value", R"({"x":null,"y":[1,2,{}],"z":-1.5e300})", kDefaults},
      {"unknown units word kept", R"({"units":"kilometres"})", Settings{true, true, "kilometres"}},
      {"units case kept", R"({"units":"Metric"})", Settings{true, true, "Metric"}},
      {"non-ASCII units", "{\"units\":\"m\xC3\xA9tric\"}", Settings{true, true, "m\xC3\xA9tric"}},
      {"sound as string", R"({"sound":"yes","units":"metric"})", std::nullopt},
      {"units null", R"({"units":null})", std::nullopt},
      {"units number", R"({"units":3})", std::nullopt},
      {"funToasts number", R"({"funToasts":1})", std::nullopt},
      {"repeated units", R"({"units":"metric","units":"imperial"})", std::nullopt},
      {"repeated sound", R"({"sound":true,"sound":true})", std::nullopt},
      {"repeated funToasts", R"({"funToasts":true,"units":"x","funToasts":false})", std::nullopt},
      {"four elements", R"([true,true,"metric",1])", std::nullopt},
      {"array wrong type", R"([true,"metric"])", std::nullopt},
      {"null", "null", std::nullopt},
      {"string", R"("metric")", std::nullopt},
      {"number", "1", std::nullopt},
      {"true", "true", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"units\":\"metric\"}", std::nullopt},
      {"two values", "{} {}", std::nullopt},
      {"stray character", "{}x", std::nullopt},
      {"leading form feed", "\f{}", std::nullopt},
      {"truncated", R"({"units":"met)", std::nullopt},
      {"empty text", "", std::nullopt},
      {"invalid UTF-8 in a string", "{\"units\":\"\xFF\"}", std::nullopt},
      {"invalid UTF-8 in an unknown member", "{\"x\":\"\xC3\"}", std::nullopt},
      {"comment", "{/*c*/}", std::nullopt},
      {"trailing comma", R"({"sound":true,})", std::nullopt},
  };
}

}  // namespace

TEST(Settings, ParseTable) {
  for (const auto& c : parse_cases()) {
    SCOPED_TRACE(c.name);
    auto got = tavio::parse_settings(c.text);
    // has_value is asserted first, so a case that wrongly succeeds or fails stops before the
    // missing side is dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) EXPECT_EQ(*got, *c.want);
  }
}

TEST(Settings, WriterIsByteExact) {
  // Two-space indentation, no trailing newline and member order sound, funToasts, units; in
  // strings quotes, backslashes, newlines and control bytes are escaped while non-ASCII bytes are
  // written as they are.
  EXPECT_EQ(tavio::write_settings(Settings{}),
            "{\n  \"sound\": true,\n  \"funToasts\": true,\n  \"units\": \"imperial\"\n}");
  EXPECT_EQ(tavio::write_settings(Settings{false, true, "a\"b\\c\n\xC3\xA9\x01"}),
            "{\n  \"sound\": false,\n  \"funToasts\": true,\n  \"units\": \"a\\\"b\\\\c\\n\xC3\xA9\\u0001\"\n}");
}

TEST(Settings, WrittenFormReadsBack) {
  for (const Settings& s : {Settings{}, Settings{false, false, "metric"}, Settings{true, false, "x\"y"}}) {
    EXPECT_EQ(tavio::parse_settings(tavio::write_settings(s)), s);
  }
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so separate runs and tests get
    // separate folders; it is removed first in case an earlier run left it behind.
    dir_ = fs::temp_directory_path() / ("tavio-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(SettingsFile, MissingOrBrokenFileGivesDefaultsAndIsNotTouched) {
  auto file = dir_ / "com.qorvent.coursemill" / "settings.json";
  // A missing file yields defaults and creates neither the file nor its parent folder.
  EXPECT_EQ(tavio::load_settings(file), Settings{});
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.parent_path()));

  fs::create_directories(file.parent_path());
  const std::string broken = "{\"units\":\"metric\",";
  // A cut-off object is refused by the parser, so loading falls back to defaults and the broken
  // bytes stay on disk unchanged.
  std::ofstream(file, std::ios::binary) << broken;
  EXPECT_EQ(tavio::load_settings(file), Settings{});
  EXPECT_EQ(tavio::read_file(file), broken);
}

TEST_F(SettingsFile, SaveCreatesFoldersAndReplacesWholeFile) {
  auto file = dir_ / "a" / "b" / "settings.json";
  ASSERT_TRUE(tavio::save_settings(file, Settings{false, true, "metric"}));
  EXPECT_EQ(tavio::read_file(file), tavio::write_settings(Settings{false, true, "metric"}));
  EXPECT_EQ(tavio::load_settings(file), (Settings{false, true, "metric"}));

  // Saving again over an existing file replaces its contents whole.
  ASSERT_TRUE(tavio::save_settings(file, Settings{}));
  EXPECT_EQ(tavio::read_file(file), tavio::write_settings(Settings{}));
  // No temporary files left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, FailedSaveLeavesOldFile) {
  // The folder is a plain file: nothing can be created below it (also as root).
  auto blocked = dir_ / "blocked";
  std::ofstream(blocked) << "x";
  EXPECT_FALSE(tavio::save_settings(blocked / "settings.json", Settings{}));

  // The target is a folder: the rename over it fails and the folder stays.
  auto file = dir_ / "settings.json";
  fs::create_directories(file / "inner");
  EXPECT_FALSE(tavio::save_settings(file, Settings{false, false, "metric"}));
  EXPECT_TRUE(fs::is_directory(file / "inner"));
  // Exactly two entries remain, the blocked file and the settings.json folder, so the failed save
  // left nothing of its own behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  // A read-only folder (for users other than root).
  if (::geteuid() != 0) {
    // The folder loses write permission, so no new file can be made in it and the old contents
    // must survive; the mode is put back afterwards so TearDown can remove it.
    auto ro = dir_ / "ro";
    fs::create_directories(ro);
    auto old = ro / "settings.json";
    std::ofstream(old) << "old";
    ::chmod(ro.c_str(), 0555);
    EXPECT_FALSE(tavio::save_settings(old, Settings{}));
    EXPECT_EQ(tavio::read_file(old), "old");
    ::chmod(ro.c_str(), 0755);
  }
}
