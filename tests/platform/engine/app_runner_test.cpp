#include "platform/engine/app_runner.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

struct Case {
  const char* name;
  double seconds;      // -1: no --seconds
  bool autopilot;
  int levels;
  int expectStatus;
  int64_t expectFrames;  // the first frame is at time 0, so S seconds end after 60 S + 1 frames
  const char* expectLine;  // in stderr; empty: stderr has no cap line
};

// A run ends where it was asked to; a headless run asked for nothing stops at its cap, says so,
// and does not report success. The game itself is left out (no hooks): only the runner's stop.
TEST(RunApp, AHeadlessRunThatReachesItsCapSaysSoAndExitsWithOne) {
  const Case cases[] = {
      {"no stop condition", -1, false, 1, 1, 36001, "stopped at its cap of 600 s of game time"},
      {"--seconds ends it on purpose", 5, false, 1, 0, 301, ""},
      {"the autopilot gets 900 s a level", -1, true, 2, 1, 108001, "stopped at its cap of 1800 s of game time"},
      {"--seconds beats the autopilot's cap", 2, true, 10, 0, 121, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("sb-run-cap");
    AppOptions o;
    o.headless = true;
    o.dataDir = dir.File("data");
    o.seconds = c.seconds;
    o.autopilot = c.autopilot;
    o.autopilotLevels = c.levels;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunApp(o, GameHooks{});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.expectStatus) << err;
    EXPECT_EQ(out.rfind("frames=" + std::to_string(c.expectFrames) + " ", 0), 0u) << out;
    if (*c.expectLine)
      EXPECT_NE(err.find(c.expectLine), std::string::npos) << err;
    else
      EXPECT_EQ(err.find("cap"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace sb
