// Whole headless runs of the game, as CI and bug reports drive it: the real boot and gameplay
// scenes, scripted taps, the store and the SDK event log in a data folder, the summary line.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "game/game_entry.h"
#include "flow/game_manager.h"
#include "flow/progress_keys.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "tests/game/script_run_fixture.h"

namespace sb::test {
namespace {

using RunResult = ScriptRunResult;

class HeadlessRun : public ScriptRunTest {
 protected:
  HeadlessRun()
      : ScriptRunTest("sb_flow_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  int Count(const RunResult& r, const std::string& fragment) {
    int n = 0;
    for (size_t p = r.events.find(fragment); p != std::string::npos; p = r.events.find(fragment, p + 1)) ++n;
    return n;
  }
};

TEST_F(HeadlessRun, FreshRunThatTapsPlayStartsLevelOne) {
  RunResult r = Run(R"([{"frame":30,"tap":"PlayButton"}])", 90);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r, R"("event":"level_started","type":"Regular","level":1,)"), 1) << r.events;
  EXPECT_NE(r.summary.find("level=1 money=0 status=playing"), std::string::npos) << r.summary;
  EXPECT_EQ(r.summary.rfind("frames=90 ", 0), 0u) << r.summary;
}

TEST_F(HeadlessRun, UntouchedRunWaitsOnTheStartMenu) {
  RunResult r = Run("[]", 60);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.summary.find("level=1 money=0 status=waiting events=2"), std::string::npos) << r.summary;
}

TEST_F(HeadlessRun, FinishThenNextLevelMovesToLevelTwoWithOneCompletedNotice) {
  RunResult r = Run(R"([
    {"frame":30,"tap":"PlayButton"},
    {"frame":60,"tap":"LevelFinish"},
    {"frame":400,"tap":"NextLevel"}
  ])", 460, /*dev=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r, R"("event":"level_completed","type":"Regular","level":1,)"), 1) << r.events;
  EXPECT_NE(r.summary.find("level=2 money=0 status=waiting"), std::string::npos) << r.summary;
  EXPECT_EQ(StoredInt(keys::CurrentLevel), 1);
}

TEST_F(HeadlessRun, NextLevelIsNotOnScreenUntilTheFinishPanelShows) {
  // Tapped 1 s after the finish starts, the next-level button is still hidden: the script fails.
  RunResult r = Run(R"([
    {"frame":30,"tap":"PlayButton"},
    {"frame":60,"tap":"LevelFinish"},
    {"frame":120,"tap":"NextLevel"}
  ])", 200, /*dev=*/true);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(Count(r, "level_completed"), 0);
  EXPECT_EQ(StoredInt(keys::CurrentLevel), 0);
}

TEST_F(HeadlessRun, RestartSendsLevelFailedAndTheReloadedSceneWaitsForPlay) {
  RunResult r = Run(R"([
    {"frame":30,"tap":"PlayButton"},
    {"frame":60,"tap":"RestartButton"},
    {"frame":120,"tap":"VibrationControl"}
  ])", 160);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r, R"("event":"level_failed","type":"Regular","level":1,)"), 1) << r.events;
  EXPECT_NE(r.summary.find("level=1 money=0 status=waiting"), std::string::npos) << r.summary;
  // The reloaded scene's buttons work: the switch is stored.
  EXPECT_EQ(StoredInt(keys::Vibration), 1);
}

TEST_F(HeadlessRun, DeveloperMenuSelectsATypedLevel) {
  RunResult r = Run(R"([
    {"frame":30,"text":["CheatLevel","3"]},
    {"frame":31,"tap":"SelectLevel"},
    {"frame":45,"tap":"ChangeSkinsLevelFirst"},
    {"frame":60,"tap":"PlayButton"}
  ])", 90, /*dev=*/true);  // level 3 opens a skin, whose panel covers the start menu until taken
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r, R"("event":"level_started","type":"Regular","level":3,)"), 1) << r.events;
  EXPECT_NE(r.summary.find("level=3 "), std::string::npos) << r.summary;
}

TEST_F(HeadlessRun, DeveloperMenuIsOutOfReachWithoutDev) {
  for (const char* op : {"ResetAll", "FullMoney", "LevelFinish"}) {
    SCOPED_TRACE(op);
    RunResult r = Run(std::string(R"([{"frame":30,"tap":")") + op + R"("}])", 60);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(StoredInt(keys::TotalMoney), 0);
  }
}

TEST_F(HeadlessRun, DeveloperMenuFullMoneyGivesTwentyThousand) {
  RunResult r = Run(R"([
    {"frame":30,"tap":"PlayButton"},
    {"frame":40,"tap":"FullMoney"}
  ])", 60, /*dev=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.summary.find(" money=20000 "), std::string::npos) << r.summary;
  EXPECT_EQ(StoredInt(keys::TotalMoney), 20000);
}

}  // namespace
}  // namespace sb::test

namespace sb::test {
namespace {

// A store whose level and money the game cannot play (a hand edit, another build): the game
// starts at level 1 with no money, and the log says once for each key what it refused.
TEST_F(HeadlessRun, AStoredLevelOrMoneyOutOfRangeStartsLevelOneAndSaysWhatWasRefused) {
  {
    auto store = PrefsStore::Open(dir / "data");
    store->SetInt(keys::CurrentLevel, 999999);
    store->SetInt(keys::TotalMoney, std::numeric_limits<int>::min());
  }
  LogCapture log;
  RunResult r = Run(R"([{"frame":30,"tap":"PlayButton"}])", 90);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.summary.find("level=1 money=0 status=playing"), std::string::npos) << r.summary;
  EXPECT_EQ(Count(r, R"("event":"level_started","type":"Regular","level":1,)"), 1) << r.events;
  int level = 0, money = 0;
  for (const LogLine& l : log.Lines()) {
    if (l.text.find("\"CurrentLevel\" holds 999999") != std::string::npos) ++level;
    if (l.text.find("\"TotalMoney\" holds -2147483648") != std::string::npos) ++money;
  }
  EXPECT_EQ(level, 1);
  EXPECT_EQ(money, 1);
}

}  // namespace
}  // namespace sb::test
