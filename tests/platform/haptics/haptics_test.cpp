/*
 * Checks that the static Haptics calls reach the backends alive at that moment, each pulse stamped
 * with the engine's frame number. A backend attaches when constructed and detaches at the end of
 * its scope, so the inner block decides who hears a pulse.
 */
#include "platform/haptics/haptics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/core/engine.h"
#include "platform/haptics/sdl_rumble.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

TEST(Haptics, EveryAttachedBackendGetsEachPulseWithTheFrame) {
  Engine engine;
  test::TempDir tmp("sb-haptics");
  const fs::path dir = tmp.path();
  {
    RecordingHaptics rec;
    LogHaptics log(dir / "haptics.jsonl");
    engine.RunFrames(77);
    // 77 frames have run, so this pulse is stamped 77; one more RunFrame makes the next two 78.
    Haptics::Light();
    engine.RunFrame();
    Haptics::Medium();
    Haptics::Failure();
    ASSERT_EQ(rec.entries().size(), 3u);
    EXPECT_EQ(rec.entries()[0].pulse, HapticPulse::Light);
    EXPECT_EQ(rec.entries()[0].frame, 77);
    EXPECT_EQ(rec.entries()[2].pulse, HapticPulse::Failure);
    EXPECT_EQ(rec.entries()[2].frame, 78);
  }
  Haptics::Light();  // both backends detached: goes nowhere, and nothing dangles
  // Read after the block has closed, so a pulse that still reached the log would show as a fourth
  // line.
  std::ifstream in(dir / "haptics.jsonl");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"pulse":"Light","frame":77})", R"({"pulse":"Medium","frame":78})",
                                             R"({"pulse":"Failure","frame":78})"}));
}

TEST(Haptics, RumbleWithoutAControllerDoesNothing) {
  // Set before the rumble backend is constructed, so SDL needs no real display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SdlRumbleHaptics rumble;
  RecordingHaptics rec;
  if (rumble.hasController()) GTEST_SKIP() << "a controller is attached to this machine";
  Haptics::Failure();
  EXPECT_EQ(rec.Count(HapticPulse::Failure), 1);  // the other backends still get it
}

}  // namespace
}  // namespace sb
