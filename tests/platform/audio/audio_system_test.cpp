// The audio system in the loop: frame-exact output on the simulated clock, a shatter heard at
// the frame it happens, sound off as silence, and the WAV file it writes.
#include "platform/audio/audio_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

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

}  // namespace
}  // namespace sb
