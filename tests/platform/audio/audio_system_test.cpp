// The audio system in the loop: frame-exact output on the simulated clock, a shatter heard at
// the frame it happens, sound off as silence, and the WAV file it writes.
#include "platform/audio/audio_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio/synth.h"

#include "platform/audio/wav_file.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/destruction/destruction.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

class AudioSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterDestructionComponents();
    Sound::SetEnabled(true);
  }
  void TearDown() override { Sound::SetEnabled(true); }

  // Runs `frames` frames of a scene with one crate on the ground, demolished during frame
  // demolishFrame (0: never), and returns the run's WAV.
  WavData Run(int frames, int demolishFrame, const std::string& name) {
    WavData wav;
    {
      Engine engine;
      PhysicsWorld world;
      engine.AddSystem(&world);
      AudioSystem audio(engine);
      engine.AddSystem(&audio);
      std::string error;
      EXPECT_TRUE(audio.OpenWav(dir_ / name, &error)) << error;
      GameObject* ground = engine.scene().CreateObject("Ground");
      ground->transform()->SetPosition({0, -0.5f, 0});
      ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
      GameObject* crate = engine.scene().CreateObject("Crate");
      crate->transform()->SetPosition({0, 0.5f, 0});
      crate->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube({1, 1, 1});
      crate->AddComponent<MeshRenderer>();
      crate->AddComponent<BoxCollider>();
      crate->AddComponent<Rigidbody>()->mass = 10;
      crate->AddComponent<Destruction>()->pieces = 8;
      for (int f = 1; f <= frames; ++f) {
        // Between frames f-1 and f counts as frame f: the cue's sound starts with frame f's samples.
        if (f == demolishFrame) {
          EXPECT_TRUE(crate->GetComponent<Destruction>()->Demolish());
        }
        engine.RunFrame();
      }
      EXPECT_TRUE(audio.CloseWav(&error)) << error;
      engine.RemoveSystem(&audio);
      engine.RemoveSystem(&world);
    }
    std::string error;
    EXPECT_TRUE(ReadWav(dir_ / name, &wav, &error)) << error;
    return wav;
  }

  test::TempDir tmp_{"sb_audio"};
  std::filesystem::path dir_ = tmp_.path();
};

TEST_F(AudioSystemTest, EachSimulatedFrameWritesExactly800Samples) {
  WavData wav = Run(37, 0, "quiet.wav");
  EXPECT_EQ(wav.sampleRate, 48000);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.samples.size(), 37u * 800u);
}

TEST_F(AudioSystemTest, AShatterIsHeardFromTheFrameItHappensAndNotBefore) {
  constexpr int kFrame = 30;
  WavData without = Run(60, 0, "without.wav");
  WavData with = Run(60, kFrame, "with.wav");
  ASSERT_EQ(with.samples.size(), without.samples.size());
  // The runs differ only by the shatter: before its frame the samples are the same (the music),
  // from its first sample on the difference carries the shatter's energy.
  const size_t start = (kFrame - 1) * 800;
  size_t firstDifference = with.samples.size();
  for (size_t i = 0; i < with.samples.size(); ++i)
    if (with.samples[i] != without.samples[i]) {
      firstDifference = i;
      break;
    }
  EXPECT_GE(firstDifference, start);
  EXPECT_LT(firstDifference, start + 48) << "heard within a millisecond of its frame";
  double energy = 0;
  for (size_t i = start; i < start + 9600; ++i) {
    const double d = (with.samples[i] - without.samples[i]) / 32768.0;
    energy += d * d;
  }
  EXPECT_GT(std::sqrt(energy / 9600), 0.05) << "the 200 ms after the shatter hold its sound";
}

TEST_F(AudioSystemTest, SoundOffWritesSilenceOfTheRunsLength) {
  Sound::SetEnabled(false);
  WavData wav = Run(40, 10, "off.wav");
  ASSERT_EQ(wav.samples.size(), 40u * 800u);
  for (int16_t s : wav.samples) ASSERT_EQ(s, 0);
}

// A cue played at a frame (before it runs), or a loop held on or off from that frame on.
struct CueAt {
  int frame;
  SoundCue cue;
  enum Kind { kPlay, kHoldOn, kHoldOff } kind = kPlay;
};
struct CueSchedule {
  const char* name;
  int frames;
  std::vector<CueAt> cues;
};

class LateCues : public ::testing::TestWithParam<CueSchedule> {
 protected:
  void SetUp() override { Sound::SetEnabled(true); }
  test::TempDir tmp_{"sb_audio_late"};
};

// The cues are made as they are needed or a while after the start, yet every run sounds exactly
// as a mixer holding every clip from its first sample: the same clips, ids and calls.
TEST_P(LateCues, SoundTheSameAsEveryClipMadeAtTheStart) {
  const CueSchedule& c = GetParam();
  const auto apply = [&](int frame, auto&& play, auto&& hold) {
    for (const CueAt& a : c.cues)
      if (a.frame == frame) {
        if (a.kind == CueAt::kPlay) play(a.cue);
        else hold(a.cue, a.kind == CueAt::kHoldOn);
      }
  };
  std::vector<int16_t> reference;
  {
    Mixer m(AudioSystem::kDefaultRate);
    int ids[kSoundCueCount];
    for (int i = 0; i < kSoundCueCount; ++i) ids[i] = m.AddClip(SynthesizeCue(static_cast<SoundCue>(i), m.sampleRate()));
    m.Play(m.AddClip(SynthesizeMusic(m.sampleRate())));
    std::vector<int16_t> block(800);
    for (int f = 1; f <= c.frames; ++f) {
      apply(f, [&](SoundCue q) { m.Play(ids[static_cast<int>(q)]); },
            [&](SoundCue q, bool on) { m.Hold(ids[static_cast<int>(q)], on); });
      m.Render(block.data(), 800);
      reference.insert(reference.end(), block.begin(), block.end());
    }
  }
  const std::filesystem::path file = tmp_.path() / "late.wav";
  {
    Engine engine;
    AudioSystem audio(engine);
    engine.AddSystem(&audio);
    std::string error;
    ASSERT_TRUE(audio.OpenWav(file, &error)) << error;
    for (int f = 1; f <= c.frames; ++f) {
      apply(f, [](SoundCue q) { Sound::Play(q); }, [](SoundCue q, bool on) { Sound::Hold(q, on); });
      engine.RunFrame();
    }
    EXPECT_TRUE(audio.CloseWav(&error)) << error;
    engine.RemoveSystem(&audio);
  }
  WavData wav;
  std::string error;
  ASSERT_TRUE(ReadWav(file, &wav, &error)) << error;
  ASSERT_EQ(wav.samples.size(), reference.size());
  for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(wav.samples[i], reference[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, LateCues,
    ::testing::Values(
        // Every cue wanted on the first frame, before any is made ahead.
        CueSchedule{"AllOnTheFirstFrame", 90,
                    {{1, SoundCue::Spray, CueAt::kHoldOn}, {1, SoundCue::Shatter}, {1, SoundCue::Coin},
                     {1, SoundCue::Purchase}, {1, SoundCue::ZoneFill}, {1, SoundCue::ZoneOpen}, {1, SoundCue::Gift},
                     {1, SoundCue::LowWater}, {1, SoundCue::OutOfWater}, {1, SoundCue::Finish}}},
        // Some wanted before they would be made ahead, some while that goes on (the purchase at
        // 34 is half made ahead by then, the zone opening at 45 waits behind the zone fill), some
        // after; jittered, stepped and rate-limited cues keep their sequence across all ways.
        CueSchedule{"BeforeDuringAndAfterMakingAhead", 200,
                    {{3, SoundCue::Shatter}, {3, SoundCue::Spray, CueAt::kHoldOff}, {5, SoundCue::Coin},
                     {6, SoundCue::Coin}, {12, SoundCue::Spray, CueAt::kHoldOn}, {29, SoundCue::Gift},
                     {31, SoundCue::Finish}, {33, SoundCue::Shatter}, {34, SoundCue::Purchase},
                     {35, SoundCue::Spray, CueAt::kHoldOff}, {45, SoundCue::ZoneOpen}, {50, SoundCue::OutOfWater},
                     {60, SoundCue::Shatter}, {60, SoundCue::Coin}, {61, SoundCue::Coin}, {120, SoundCue::Finish},
                     {121, SoundCue::LowWater}, {150, SoundCue::ZoneFill}}},
        // Nothing played until every cue was made ahead.
        CueSchedule{"AllAfterMakingAhead", 300,
                    {{250, SoundCue::Shatter}, {250, SoundCue::Gift}, {260, SoundCue::Spray, CueAt::kHoldOn},
                     {270, SoundCue::Finish}, {280, SoundCue::Spray, CueAt::kHoldOff}}}),
    [](const ::testing::TestParamInfo<CueSchedule>& i) { return std::string(i.param.name); });

TEST(AudioSystemStart, MakesOnlyTheMusicThenEachCueWhenNeededOrAPartAFrameLater) {
  Sound::SetEnabled(true);
  Engine engine;
  AudioSystem audio(engine);
  engine.AddSystem(&audio);
  const auto madeCount = [&] {
    int n = 0;
    for (int i = 0; i < kSoundCueCount; ++i) n += audio.made(static_cast<SoundCue>(i));
    return n;
  };
  EXPECT_EQ(madeCount(), 0);
  EXPECT_TRUE(audio.mixer().holding(kSoundCueCount)) << "the music plays from the start";
  Sound::Play(SoundCue::Finish);
  EXPECT_TRUE(audio.made(SoundCue::Finish)) << "made when first played";
  Sound::Hold(SoundCue::Spray, false);
  EXPECT_FALSE(audio.made(SoundCue::Spray)) << "letting go of a loop never held makes nothing";
  Sound::Hold(SoundCue::Spray, true);
  EXPECT_TRUE(audio.made(SoundCue::Spray));
  for (int64_t f = 1; f < AudioSystem::kMakeAheadFrom; ++f) engine.RunFrame();
  EXPECT_EQ(madeCount(), 2) << "nothing made ahead before its frame";

  // The rest, a part a frame: done exactly when the parts add up to their length.
  size_t rest = 0;
  for (int i = 0; i < kSoundCueCount; ++i)
    if (!audio.made(static_cast<SoundCue>(i))) rest += CueSynth(static_cast<SoundCue>(i), AudioSystem::kDefaultRate).toMake();
  const size_t frames = (rest + AudioSystem::kMakeAheadSamples - 1) / AudioSystem::kMakeAheadSamples;
  ASSERT_GT(frames, 10u) << "the cues take many frames' parts";
  for (size_t f = 1; f < frames; ++f) engine.RunFrame();
  EXPECT_LT(madeCount(), kSoundCueCount) << "made faster than a part a frame";
  engine.RunFrame();
  EXPECT_EQ(madeCount(), kSoundCueCount) << "all made after " << frames << " frames of parts";
  engine.RemoveSystem(&audio);
}

}  // namespace
}  // namespace sb
