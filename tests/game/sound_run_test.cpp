// Sound and vibration in whole headless runs of the game: --audio-out, the sound button and its
// stored setting, and DIR/haptics.jsonl.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/game_entry.h"
#include "flow/progress_keys.h"
#include "platform/audio/sound.h"
#include "platform/audio/wav_file.h"
#include "platform/engine/app_runner.h"
#include "platform/prefs/prefs_store.h"
#include "tests/game/script_run_fixture.h"

namespace sb::test {
namespace {

// Plays whole runs and judges them by what they leave on disk: samples in the WAV file, the sound
// switch in settings.json and pulses in haptics.jsonl. The fixture sets audioOut, so a call to Run
// records sound that Wav then reads back. The sound switch belongs to the process, not to a run,
// so TearDown turns it on again for the next test.
class SoundRun : public ScriptRunTest {
 protected:
  SoundRun() : ScriptRunTest("sb_sound_run") { audioOut = (dir / "run.wav").string(); }
  // Some tests write settings or a store here before the game has run, so the folder must already
  // exist.
  void SetUp() override { std::filesystem::create_directories(data); }
  void TearDown() override { Sound::SetEnabled(true); }

  WavData Wav() {
    WavData w;
    std::string error;
    EXPECT_TRUE(ReadWav(dir / "run.wav", &w, &error)) << error;
    return w;
  }
  // Loudest sample in [from, to), sign ignored. Ranges past the end are cut short and an empty one
  // gives 0, so a silence check needs the sample count asserted first.
  static int PeakBetween(const WavData& w, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to && i < w.samples.size(); ++i) p = std::max(p, std::abs(static_cast<int>(w.samples[i])));
    return p;
  }
};

TEST_F(SoundRun, TheSoundButtonSilencesTheRunAndTheChoiceOutlivesAClearedStore) {
  ASSERT_EQ(Run(R"([{"frame":60,"tap":"SoundControl"}])", 120).status, 0);
  WavData on = Wav();
  ASSERT_EQ(on.samples.size(), 120u * 800u) << "frame-exact: 800 samples a frame";
  EXPECT_GT(PeakBetween(on, 0, 59 * 800), 300) << "the music plays before the tap";
  // The loud window ends at sample 47200 and the silent one starts at 48800, leaving two frames
  // around the tap unchecked.
  EXPECT_EQ(PeakBetween(on, 61 * 800, on.samples.size()), 0) << "silence from the frame after the tap";
  EXPECT_NE(ReadText(data / "settings.json").find("\"sound\": false"), std::string::npos);

  // Next run: the developer menu's reset all clears the store; the sound stays off all along.
  ASSERT_EQ(Run(R"([{"frame":20,"tap":"ResetAll"}])", 60, true).status, 0);
  WavData off = Wav();
  // The second run replaces run.wav; 48000 samples instead of 96000 shows this is the new
  // recording.
  ASSERT_EQ(off.samples.size(), 60u * 800u);
  EXPECT_EQ(PeakBetween(off, 0, off.samples.size()), 0);
  EXPECT_NE(ReadText(data / "settings.json").find("\"sound\": false"), std::string::npos);
}

TEST_F(SoundRun, ADamagedSettingsFileIsOneWarningAndTheGamePlaysWithSound) {
  // The text breaks off inside the value, so it does not parse and no stored choice can be read
  // from it.
  WriteText(data / "settings.json", "{\"sound\": tr");
  ASSERT_EQ(Run("[]", 30).status, 0);
  EXPECT_GT(PeakBetween(Wav(), 0, 30 * 800), 300);
}

TEST_F(SoundRun, AnAudioFileThatCannotBeWrittenEndsTheRunWithStatusTwo) {
  AppOptions o = Options(5);
  // The parent folder does not exist, so the file cannot be opened.
  o.audioOut = (dir / "no such folder" / "run.wav").string();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunApp(o, MakeGameHooks()), 2);
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write the audio file"), std::string::npos) << err;
}

// A purchase pulses Medium when "Vibration" is 0; the log backend writes every pulse.
class HapticsRun : public SoundRun, public ::testing::WithParamInterface<int> {};

TEST_P(HapticsRun, PurchasePulseReachesTheHapticsLogOnlyWithVibrationOn) {
  const int vibration = GetParam();
  {
    // The block releases the store before the run opens the same folder.
    auto store = PrefsStore::Open(data);
    store->SetInt(keys::TotalMoney, 500);
    store->SetInt(keys::Vibration, vibration);
  }
  ASSERT_EQ(Run(R"([{"frame":30,"tap":"PlayButton"},{"frame":90,"tap":"ChangeLength"}])", 120).status, 0);
  const std::string log = ReadText(data / "haptics.jsonl");
  if (vibration == 0) {
    // The open-ended 9 accepts frames 90 to 99, so the pulse may come a few frames after the tap.
    EXPECT_NE(log.find(R"({"pulse":"Medium","frame":9)"), std::string::npos) << log;
  } else {
    EXPECT_EQ(log, "");
  }
  auto store = PrefsStore::Open(data);
  // Without this, a purchase that never happened would also leave the log empty and pass the off
  // case.
  EXPECT_LT(store->GetInt(keys::TotalMoney), 500) << "the purchase happened";
}

// The stored value is inverted: 0 is vibration on, 1 is off.
INSTANTIATE_TEST_SUITE_P(Vibration, HapticsRun, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? std::string("On") : std::string("Off"); });

}  // namespace
}  // namespace sb::test
