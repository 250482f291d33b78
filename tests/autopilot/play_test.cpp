// The end-to-end test: the autopilot plays level 1 from the play button to the finish panel
// through the real input, buys the three zones and some upgrades, and taps NEXT LEVEL; the next
// level starts at LEVEL 2 with money 0. The level is tuned for two to four minutes of play for a
// player who buys sensibly (the autopilot walks a straight route, so it sits at the fast end).
// One run serves both checks: it is the same run each time, and the costliest part of the test.
#include "platform/prefs/prefs_store.h"
#include "tests/autopilot/run_fixture.h"

namespace sb::test {
namespace {

TEST(Autopilot, PlaysLevelOneToTheFinishInTwoToFourMinutesAndTheNextLevelStartsAtLevelTwoWithNoMoney) {
  const auto dir = FreshDir("play");
  AutopilotRun r = RunAutopilot(dir, 1, 600);
  ASSERT_EQ(r.status, 0);
  for (const std::string& e : r.errors) ADD_FAILURE() << "error logged: " << e;

  EXPECT_EQ(r.CountLines("autopilot: level 1 started"), 1) << "the level was restarted\n" << r.Story();
  for (const char* zone : {"zone bought: Boat", "zone bought: Ladder", "zone bought: Bridge"})
    EXPECT_EQ(r.CountLines(zone), 1) << zone;
  EXPECT_GE(r.CountLines("upgrade bought: "), 2);
  EXPECT_EQ(r.CountLines("autopilot: level 1 finished"), 1);
  EXPECT_EQ(r.CountLines("now at LEVEL 2 with money 0"), 1);
  EXPECT_EQ(r.CountLines("out of water"), 0);

  EXPECT_EQ(r.Levels("level_started"), std::vector<int>{1});
  EXPECT_EQ(r.Levels("level_completed"), std::vector<int>{1});
  EXPECT_EQ(r.CountEvents("level_failed"), 0);

  // The summary and the store agree: LEVEL 2 (stored index 1), nothing in hand, nothing bought.
  EXPECT_NE(r.summary().find(" level=2 money=0 status=waiting "), std::string::npos) << r.summary();
  auto store = PrefsStore::Open(dir);
  EXPECT_EQ(store->GetInt("CurrentLevel"), 1);
  EXPECT_EQ(store->GetInt("TotalMoney"), 0);
  EXPECT_EQ(store->GetInt("SpeedLevel"), 0);
  EXPECT_EQ(store->GetInt("TankLevel"), 0);

  // Game time from the play button to the finish panel.
  std::vector<int> started, completed;
  const std::regex frame("\"level_(started|completed)\".*\"frame\":([0-9]+)");
  for (const std::string& e : r.events) {
    std::smatch m;
    if (!std::regex_search(e, m, frame)) continue;
    (m[1] == "started" ? started : completed).push_back(std::stoi(m[2]));
  }
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(completed.size(), 1u);
  const double seconds = (completed[0] - started[0]) / 60.0;
  EXPECT_GE(seconds, 100) << "the level plays too quickly";
  EXPECT_LE(seconds, 240) << "the level plays too slowly";
}

}  // namespace
}  // namespace sb::test
