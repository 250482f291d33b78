// The soak: the autopilot plays ten levels in a row. The tenth level's NEXT LEVEL goes through
// the boot scene back to LEVEL 1; the SDK's event log holds exactly one started and one
// completed notice per level with its number; no error is logged; and the resident memory after
// the tenth level is within 10% of that after the first.
#include "tests/autopilot/run_fixture.h"

namespace sb::test {
namespace {

long long RssKb(const std::string& line) {
  std::smatch m;
  static const std::regex re("rss ([0-9]+) kB");
  return std::regex_search(line, m, re) ? std::stoll(m[1]) : -1;
}

TEST(Soak, TenLevelsInARowWrapToLevelOneWithOneNoticeEachAndNoGrowth) {
  const auto dir = FreshDir("soak");
  AutopilotRun r = RunAutopilot(dir, 10, 3600);
  ASSERT_EQ(r.status, 0) << r.summary();
  for (const std::string& e : r.errors) ADD_FAILURE() << "error logged: " << e;

  std::vector<int> expected;
  for (int level = 1; level <= 10; ++level) expected.push_back(level);
  EXPECT_EQ(r.Levels("level_started"), expected) << r.Story();
  EXPECT_EQ(r.Levels("level_completed"), expected);
  EXPECT_EQ(r.CountEvents("level_failed"), 0);

  // Through the boot scene: the SDK is initialised a second time, after the tenth level.
  ASSERT_EQ(r.CountEvents("sdk_initialised"), 2);
  size_t completedTenth = 0, secondBoot = 0;
  int boots = 0;
  for (size_t i = 0; i < r.events.size(); ++i) {
    if (r.events[i].find("\"level_completed\"") != std::string::npos) completedTenth = i;
    if (r.events[i].find("\"sdk_initialised\"") != std::string::npos && ++boots == 2) secondBoot = i;
  }
  EXPECT_GT(secondBoot, completedTenth);
  EXPECT_EQ(r.CountLines("now at LEVEL 1 with money 0"), 1);
  EXPECT_NE(r.summary().find(" level=1 money=0 status=waiting "), std::string::npos) << r.summary();

  std::vector<long long> rss;
  for (const std::string& l : r.lines)
    if (l.find(" finished: ") != std::string::npos) rss.push_back(RssKb(l));
  ASSERT_EQ(rss.size(), 10u);
  ASSERT_GT(rss.front(), 0);
  EXPECT_LE(rss.back(), rss.front() * 11 / 10) << "after level 1: " << rss.front() << " kB, after level 10: "
                                                << rss.back() << " kB";
}

}  // namespace
}  // namespace sb::test
