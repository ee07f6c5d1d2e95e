/*
 * Checks handle_menu_event: each menu id updates the in-memory settings under the settings lock,
 * tells the page through a script, and for setting changes writes the whole settings file. The
 * fixture gives each test its own temporary folder and puts the settings file two levels inside,
 * so the folder must be created. It reads the file back as bytes, with nullopt meaning nothing was
 * written.
 */
#include "menu_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "recording_host.h"

namespace tavio {
namespace {

namespace fs = std::filesystem;
using testing::RecordingHost;

class MenuEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folder apart across runs and tests; remove_all clears
    // leftovers first.
    dir_ = fs::temp_directory_path() /
           ("tavio-menu-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    app_.settings_file = dir_ / "com.qorvent.coursemill" / "settings.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::optional<std::string> file() {
    std::ifstream in(app_.settings_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  App app_;
};

TEST_F(MenuEvents, Table) {
  struct Case {
    std::string id;
    Settings before;
    Settings after;
    std::vector<std::string> log;
    bool saved;
  };
  const Settings defaults;
  // Fields are sound, funToasts and units in that order, as the sound and funToasts cases show;
  // odd carries a units value that is neither menu choice.
  const Settings metric{true, true, "metric"};
  const Settings odd{false, true, "furlongs"};
  const std::string p = "eval window.coursemill?.";
  // sound and funToasts flip their flag. metric and imperial set units even when already set,
  // update both check marks and save. Toolbar, tour and restart only reach the page or host and
  // save nothing. quit does nothing here, and ids are case-sensitive with unknown ones ignored.
  const Case cases[] = {
      {"sound", defaults, {false, true, "imperial"}, {p + "setSound(false)"}, true},
      {"sound", odd, {true, true, "furlongs"}, {p + "setSound(true)"}, true},
      {"funToasts", defaults, {true, false, "imperial"}, {p + "setFunToasts(false)"}, true},
      {"funToasts", {true, false, "metric"}, metric, {p + "setFunToasts(true)"}, true},
      {"metric",
       defaults,
       metric,
       {"check imperial 0", "check metric 1", p + "setUnits(\"metric\")"},
       true},
      {"metric",
       metric,
       metric,
       {"check imperial 0", "check metric 1", p + "setUnits(\"metric\")"},
       true},
      {"imperial",
       metric,
       defaults,
       {"check imperial 1", "check metric 0", p + "setUnits(\"imperial\")"},
       true},
      {"imperial",
       defaults,
       defaults,
       {"check imperial 1", "check metric 0", p + "setUnits(\"imperial\")"},
       true},
      {"imperial",
       odd,
       {false, true, "imperial"},
       {"check imperial 1", "check metric 0", p + "setUnits(\"imperial\")"},
       true},
      {"toolbarTop", metric, metric, {p + "setToolbarSide(\"top\")"}, false},
      {"toolbarLeft", defaults, defaults, {p + "setToolbarSide(\"left\")"}, false},
      {"tour", defaults, defaults, {p + "tour()"}, false},
      {"restart", defaults, defaults, {"restart"}, false},
      {"quit", defaults, defaults, {}, false},
      {"Sound", defaults, defaults, {}, false},
      {"METRIC", defaults, defaults, {}, false},
      {"units", defaults, defaults, {}, false},
      {"", defaults, defaults, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    fs::remove_all(dir_);
    RecordingHost host;
    app_.settings = c.before;
    handle_menu_event(host, app_, c.id);
    host.drain();
    EXPECT_EQ(app_.settings, c.after);
    EXPECT_EQ(host.log, c.log);
    // The saved file must match write_settings of the expected settings byte for byte.
    if (c.saved)
      EXPECT_EQ(file(), write_settings(c.after));
    else
      EXPECT_EQ(file(), std::nullopt);
  }
}

TEST_F(MenuEvents, EveryClickWritesTheFile) {
  RecordingHost host;
  handle_menu_event(host, app_, "sound");
  EXPECT_EQ(file(), write_settings({false, true, "imperial"}));
  // Deleting the file between clicks shows each change rewrites it from memory, not from what is
  // on disk.
  fs::remove(app_.settings_file);
  handle_menu_event(host, app_, "sound");
  EXPECT_EQ(file(), write_settings({true, true, "imperial"}));
  EXPECT_EQ(app_.settings, Settings{});
  EXPECT_EQ(host.scripts(), (std::vector<std::string>{"window.coursemill?.setSound(false)",
                                                      "window.coursemill?.setSound(true)"}));

  // A change by hand is overwritten by the next click.
  std::ofstream(app_.settings_file) << "{\"sound\": false}";
  // A click that changes no setting leaves the hand-edited file alone; the next setting change
  // replaces it with the in-memory values.
  handle_menu_event(host, app_, "toolbarLeft");
  EXPECT_EQ(file(), "{\"sound\": false}");
  handle_menu_event(host, app_, "metric");
  EXPECT_EQ(file(), write_settings({true, true, "metric"}));
}

TEST_F(MenuEvents, FailedSaveKeepsTheNewValue) {
  // A regular file where the settings folder belongs makes the save fail, yet the flag still flips
  // and the page is still told.
  fs::create_directories(dir_);
  std::ofstream(dir_ / "com.qorvent.coursemill") << "a file where the folder should be";
  RecordingHost host;
  handle_menu_event(host, app_, "funToasts");
  EXPECT_FALSE(app_.settings.funToasts);
  EXPECT_EQ(host.scripts(), (std::vector<std::string>{"window.coursemill?.setFunToasts(false)"}));

  App no_file;  // no settings path: nothing is written anywhere
  handle_menu_event(host, no_file, "sound");
  EXPECT_FALSE(no_file.settings.sound);
}

// The settings lock is held while the page hears of the change.
class LockProbe : public RecordingHost {
 public:
  explicit LockProbe(App& app) : app_(app) {}
  void eval_in_page(const std::string& script) override {
    // The probe runs on another thread because calling try_lock on a std::mutex the calling thread
    // already holds is undefined.
    bool free = false;
    std::thread([&] {
      if (app_.settings_mutex.try_lock()) {
        free = true;
        app_.settings_mutex.unlock();
      }
    }).join();
    held.push_back(!free);
    RecordingHost::eval_in_page(script);
  }
  std::vector<bool> held;

 private:
  App& app_;
};

TEST_F(MenuEvents, LockHeldAcrossThePageCall) {
  LockProbe host(app_);
  for (const char* id : {"sound", "funToasts", "metric", "imperial", "toolbarTop", "tour"}) {
    handle_menu_event(host, app_, id);
  }
  // All six ids reached the page with the lock held, and the final try_lock shows it was released
  // afterward.
  EXPECT_EQ(host.held, std::vector<bool>(6, true));
  EXPECT_TRUE(app_.settings_mutex.try_lock());
  app_.settings_mutex.unlock();
}

}  // namespace
}  // namespace tavio
