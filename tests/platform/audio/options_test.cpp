// --audio-out on the command line: a .wav file name, or one clear error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/app_options.h"

namespace sb {
namespace {

struct OptionCase {
  const char* name;
  std::vector<const char*> args;
  bool ok;
  std::string audioOut;  // when ok
  std::string error;     // a part of the error when not
};

// Test listings and failure messages name the case.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class AudioOutOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(AudioOutOption, TakesAWavFileNameOrGivesOneClearError) {
  const OptionCase& c = GetParam();
  std::vector<const char*> argv{"splashbreak"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  AppOptions o;
  std::string error;
  EXPECT_EQ(ParseAppOptions(static_cast<int>(argv.size()), argv.data(), &o, &error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(o.audioOut, c.audioOut);
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioOutOption,
    ::testing::Values(OptionCase{"Headless", {"--headless", "--audio-out", "run.wav"}, true, "run.wav", ""},
                      OptionCase{"Missing", {}, true, "", ""},
                      OptionCase{"NoValue", {"--audio-out"}, false, "", "--audio-out needs a value"},
                      OptionCase{"NotWav", {"--audio-out", "run.mp3"}, false, "", "takes a .wav file name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioOutOption, UsageListsIt) { EXPECT_NE(AppUsage("splashbreak").find("--audio-out FILE.wav"), std::string::npos); }

}  // namespace
}  // namespace sb
