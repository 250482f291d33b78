// The settings file: defaults when missing, one warning and defaults when damaged, atomic
// rewrites that keep keys this build does not know.
#include "platform/prefs/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb {
namespace {

// Settings is process-wide, so TearDown closes it before the members go and the temporary folder
// with them. tmp_ must stay declared above dir_, which is initialised from it.
class SettingsFileTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::Close(); }
  std::string FileText() { return test::ReadText(dir_ / "settings.json"); }
  test::TempDir tmp_{"sb_settings"};
  std::filesystem::path dir_ = tmp_.path();
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsSilentlyAndASetSurvivesReopening) {
  LogCapture log;
  Settings::Open(dir_);
  EXPECT_TRUE(Settings::GetBool(Settings::kSound, true));
  EXPECT_EQ(log.CountLevel(LogLevel::Warning) + log.CountLevel(LogLevel::Error), 0);
  // False is the opposite of the default passed to GetBool, so reading false after the reopening
  // can come from the file alone.
  ASSERT_TRUE(Settings::SetBool(Settings::kSound, false));
  Settings::Close();
  Settings::Open(dir_);
  EXPECT_FALSE(Settings::GetBool(Settings::kSound, true));
  // A finished save must not leave this file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.saving"));
}

struct Damage {
  const char* name;
  std::string content;  // empty: make settings.json a folder
};

// Test listings and failure messages name the case.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's folder and clean-up with one Damage per run.
class DamagedSettings : public SettingsFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSettings, GiveOneWarningAndDefaultsAndTheNextChangeRewritesThem) {
  const Damage d = GetParam();
  if (d.content.empty()) std::filesystem::create_directories(dir_ / "settings.json");
  else std::ofstream(dir_ / "settings.json", std::ios::binary) << d.content;
  LogCapture log;
  Settings::Open(dir_);
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1) << d.name;
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines()[0].text.find("settings.json"), std::string::npos) << log.Lines()[0].text;
  EXPECT_TRUE(Settings::GetBool(Settings::kSound, true));
  // The folder case ends here, so the rewrite below is checked for the damaged files alone.
  if (d.content.empty()) return;  // a folder is not ours to replace
  EXPECT_TRUE(Settings::SetBool(Settings::kSound, false));
  Settings::Close();
  Settings::Open(dir_);
  EXPECT_FALSE(Settings::GetBool(Settings::kSound, true)) << FileText();
}

// The Binary length of 10 is given because the text starts with a zero byte, which would otherwise
// end it at once. TooLarge is well-formed JSON of 70010 bytes, so its size is what gets it
// refused. The names become part of the test names, where GoogleTest allows no spaces.
INSTANTIATE_TEST_SUITE_P(Files, DamagedSettings,
                         ::testing::Values(Damage{"NotJson", "{\"sound\": fal"}, Damage{"AnArray", "[true]"},
                                           Damage{"TwiceTheSameKey", R"({"sound": false, "sound": true})"},
                                           Damage{"Binary", std::string("\0\xff\x13garbage", 10)},
                                           Damage{"TooLarge", "{\"pad\":\"" + std::string(70000, 'x') + "\"}"},
                                           Damage{"AFolder", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, WrongTypeReadsAsTheDefaultAndUnknownKeysAreKept) {
  // The unnamed stream closes at the end of the statement, so the text is on disk before Open
  // reads it.
  std::ofstream(dir_ / "settings.json") << R"({"sound": "off", "future": 7})";
  Settings::Open(dir_);
  EXPECT_TRUE(Settings::GetBool(Settings::kSound, true));
  ASSERT_TRUE(Settings::SetBool(Settings::kSound, false));
  // Read without closing Settings first: once SetBool has returned true, the rewritten file must
  // already be in place, with the unknown key in it.
  EXPECT_NE(FileText().find("\"future\": 7"), std::string::npos) << FileText();
}

}  // namespace
}  // namespace sb
