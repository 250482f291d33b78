// The mixer and the synthesised sounds: every cue sounds, never clips, starts and ends without a
// step; rate limits, held loops, the master switch and the limiter.
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/audio/synth.h"

namespace sb {
namespace {

constexpr int kRate = 48000;

std::vector<int16_t> Render(Mixer& m, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * kRate));
  m.Render(out.data(), static_cast<int>(out.size()));
  return out;
}
double Rms(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
}
int Peak(const std::vector<int16_t>& s) {
  int p = 0;
  for (int16_t x : s) p = std::max(p, std::abs(static_cast<int>(x)));
  return p;
}

struct CueCase {
  SoundCue cue;
  double minRms;  // over the clip's length, after its mixing gain
};

// Test listings and failure messages name the cue.
void PrintTo(const CueCase& c, std::ostream* os) { *os << SoundCueName(c.cue); }

class EveryCue : public ::testing::TestWithParam<CueCase> {};

TEST_P(EveryCue, SoundsAloneWithoutClippingAndEndsInSilence) {
  const CueCase c = GetParam();
  AudioClip clip = SynthesizeCue(c.cue, kRate);
  ASSERT_FALSE(clip.samples.empty());
  const double seconds = static_cast<double>(clip.samples.size()) / kRate;
  EXPECT_LE(seconds, 2.5) << "effects stay short";
  // A one-shot starts and ends at rest: no step to click (a loop's voice fades in and out).
  if (!clip.loop) {
    EXPECT_LT(std::fabs(clip.samples.front()), 0.01f);
    EXPECT_LT(std::fabs(clip.samples.back()), 0.01f);
  }
  const bool loops = clip.loop;

  Mixer m(kRate);
  const int id = m.AddClip(std::move(clip));
  if (loops) {
    m.Hold(id, true);
  } else {
    ASSERT_TRUE(m.Play(id));
  }
  // Long enough for a clip played a few semitones low.
  std::vector<int16_t> out = Render(m, seconds * 1.2);
  EXPECT_GT(Rms(out), c.minRms) << SoundCueName(c.cue);
  EXPECT_LT(Peak(out), 32767) << SoundCueName(c.cue) << " reaches full scale";
  EXPECT_LT(std::abs(out[0]), 400) << "the first sample is near silence";
  if (loops) m.Hold(id, false);
  std::vector<int16_t> after = Render(m, 0.1);
  EXPECT_EQ(Peak(std::vector<int16_t>(after.begin() + kRate / 20, after.end())), 0)
      << SoundCueName(c.cue) << " still sounds after its end";
  EXPECT_EQ(m.activeVoices(), 0);
}

// Made a part at a time (as the audio system makes cues ahead), the clip is the same to the bit
// however the parts are cut: every filter and oscillator carries over from one part to the next.
TEST_P(EveryCue, MadeInPartsIsTheSameClipWhereverThePartsEnd) {
  const AudioClip whole = SynthesizeCue(GetParam().cue, kRate);
  for (size_t part : {size_t{1}, size_t{7}, size_t{2400}, whole.samples.size() - 1}) {
    CueSynth synth(GetParam().cue, kRate);
    const size_t toMake = synth.toMake();
    EXPECT_GE(toMake, whole.samples.size());
    int parts = 1;
    while (!synth.Make(part)) {
      ++parts;
      EXPECT_EQ(synth.made(), std::min(toMake, static_cast<size_t>(parts - 1) * part));
    }
    EXPECT_EQ(parts, static_cast<int>((toMake + part - 1) / part));
    const AudioClip made = synth.Take();
    ASSERT_EQ(made.samples.size(), whole.samples.size());
    EXPECT_TRUE(made.samples == whole.samples) << "parts of " << part << " samples";
    EXPECT_EQ(made.gain, whole.gain);
    EXPECT_EQ(made.loop, whole.loop);
    EXPECT_EQ(made.minInterval, whole.minInterval);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cues, EveryCue,
    ::testing::Values(CueCase{SoundCue::Spray, 0.015}, CueCase{SoundCue::Shatter, 0.03}, CueCase{SoundCue::Coin, 0.02},
                      CueCase{SoundCue::Purchase, 0.03}, CueCase{SoundCue::ZoneFill, 0.02},
                      CueCase{SoundCue::ZoneOpen, 0.03}, CueCase{SoundCue::Gift, 0.03},
                      CueCase{SoundCue::LowWater, 0.03}, CueCase{SoundCue::OutOfWater, 0.03},
                      CueCase{SoundCue::Finish, 0.03}),
    [](const auto& info) { return std::string(SoundCueName(info.param.cue)); });

TEST(Music, LoopsWithoutASeamAndStaysUnderTheEffects) {
  AudioClip music = SynthesizeMusic(kRate);
  ASSERT_TRUE(music.loop);
  const auto& s = music.samples;
  ASSERT_GT(s.size(), static_cast<size_t>(4 * kRate));
  // The jump from the last sample to the first is no larger than the loop's own steps.
  float largest = 0;
  for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
  EXPECT_LE(std::fabs(s.front() - s.back()), largest);

  Mixer m(kRate);
  const int id = m.AddClip(std::move(music));
  m.Play(id);
  const double musicRms = Rms(Render(m, 10.0));
  EXPECT_GT(musicRms, 0.005);
  Mixer fx(kRate);
  fx.Play(fx.AddClip(SynthesizeCue(SoundCue::Purchase, kRate)));
  EXPECT_GT(Rms(Render(fx, 0.3)), 2 * musicRms) << "effects are heard over the music";
}

TEST(Mixer, RateLimitDropsPlaysCloserThanTheClipsInterval) {
  Mixer m(kRate);
  AudioClip c;
  c.samples.assign(kRate / 10, 0.5f);
  c.minInterval = 0.07;
  c.maxVoices = 8;
  const int id = m.AddClip(c);
  EXPECT_TRUE(m.Play(id));
  EXPECT_FALSE(m.Play(id)) << "same moment";
  int accepted = 1;
  // One call a frame for a second: at most one per 0.07 s gets through.
  for (int frame = 0; frame < 60; ++frame) {
    Render(m, 1.0 / 60);
    accepted += m.Play(id) ? 1 : 0;
  }
  EXPECT_GE(accepted, 12);
  EXPECT_LE(accepted, 15);
}

TEST(Mixer, ClipVoiceCapRetiresTheOldestWithoutAStep) {
  Mixer m(kRate);
  AudioClip c;
  c.samples.assign(kRate, 0.3f);
  for (int i = 0; i < 480; ++i) c.samples[i] = 0.3f * static_cast<float>(i) / 480;  // a soft start
  c.maxVoices = 2;
  const int id = m.AddClip(c);
  EXPECT_TRUE(m.Play(id));
  EXPECT_TRUE(m.Play(id));
  std::vector<int16_t> all = Render(m, 0.1);
  EXPECT_TRUE(m.Play(id));  // the first voice makes room
  EXPECT_EQ(m.activeVoices(), 2);
  std::vector<int16_t> after = Render(m, 0.1);
  all.insert(all.end(), after.begin(), after.end());
  int largestStep = 0;
  for (size_t i = 1; i < all.size(); ++i) largestStep = std::max(largestStep, std::abs(all[i] - all[i - 1]));
  EXPECT_LT(largestStep, 300) << "a replaced voice stops on a step";
  EXPECT_NEAR(after.back(), 2 * 0.3 * Mixer::kMasterGain * 32767, 40) << "two voices sound after the change";
}

TEST(Mixer, HeldLoopFadesInAndOutWithoutASteps) {
  Mixer m(kRate);
  AudioClip c;
  c.samples.assign(kRate / 2, 0.5f);  // a constant: any step in the output comes from the mixer
  c.loop = true;
  const int id = m.AddClip(c);
  m.Hold(id, true);
  EXPECT_TRUE(m.holding(id));
  std::vector<int16_t> on = Render(m, 0.05);
  m.Hold(id, false);
  std::vector<int16_t> off = Render(m, 0.05);
  std::vector<int16_t> all = on;
  all.insert(all.end(), off.begin(), off.end());
  int largestStep = 0;
  for (size_t i = 1; i < all.size(); ++i) largestStep = std::max(largestStep, std::abs(all[i] - all[i - 1]));
  EXPECT_LT(largestStep, 100) << "a loop starting or stopping clicks";
  EXPECT_GT(on[on.size() - 1], 32767 * 0.5 * Mixer::kMasterGain * 0.9);
  EXPECT_EQ(off.back(), 0);
  EXPECT_EQ(m.activeVoices(), 0);
  // Holding it again every frame while it sounds keeps one voice.
  for (int i = 0; i < 10; ++i) {
    m.Hold(id, true);
    Render(m, 1.0 / 60);
  }
  EXPECT_EQ(m.activeVoices(), 1);
}

TEST(Mixer, MutedOutputIsExactSilenceAndUnmutingJoinsTheMusicWhereItIs) {
  Mixer m(kRate);
  const int music = m.AddClip(SynthesizeMusic(kRate));
  m.SetMuted(true);
  m.Play(music);
  EXPECT_EQ(Peak(Render(m, 0.5)), 0) << "muted before the first sample: not even a fade is heard";
  m.SetMuted(false);
  std::vector<int16_t> back = Render(m, 0.5);
  EXPECT_LT(std::abs(back[0]), 50) << "unmuting fades in";
  EXPECT_GT(Rms(back), 0.003);
  m.SetMuted(true);
  std::vector<int16_t> fading = Render(m, 0.05);
  EXPECT_EQ(Peak(std::vector<int16_t>(fading.begin() + kRate / 50, fading.end())), 0);
}

TEST(Mixer, LimiterKeepsAPileOfLoudSoundsUnderTheCeiling) {
  Mixer m(kRate);
  std::vector<int> ids;
  for (int i = 0; i < kSoundCueCount; ++i) ids.push_back(m.AddClip(SynthesizeCue(static_cast<SoundCue>(i), kRate)));
  AudioClip loud;
  loud.samples.assign(kRate / 4, 0.0f);
  for (size_t i = 0; i < loud.samples.size(); ++i) loud.samples[i] = static_cast<float>(std::sin(i * 0.05));
  loud.gain = 4.0f;
  loud.maxVoices = 8;
  const int l = m.AddClip(loud);
  for (int k = 0; k < 8; ++k) m.Play(l);
  for (int id : ids) m.Play(id);
  m.Hold(ids[static_cast<int>(SoundCue::Spray)], true);
  std::vector<int16_t> out = Render(m, 1.0);
  EXPECT_LE(Peak(out), static_cast<int>(Mixer::kCeiling * 32767) + 1);
  EXPECT_GT(Rms(out, 0, kRate / 4), 0.3) << "limited, not silenced";
}

// Renders in 800-sample blocks, as the game does (the mixer looks at its voices once a block).
std::vector<int16_t> RenderFrames(Mixer& m, double seconds) {
  std::vector<int16_t> out;
  while (out.size() < static_cast<size_t>(seconds * kRate)) {
    std::vector<int16_t> block(800);
    m.Render(block.data(), 800);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

TEST(Mixer, MusicDipsUnderTheFanfareAndComesBackAfterIt) {
  // A constant bed stands in for the music; the fanfare alone, rendered in a second mixer, is
  // taken out of the mix, which leaves the bed as the mixer played it.
  AudioClip bed;
  bed.samples.assign(kRate, 0.1f);
  bed.loop = true;
  bed.ducked = true;
  Mixer mix(kRate), alone(kRate);
  const int music = mix.AddClip(bed);
  const int fanfare = mix.AddClip(SynthesizeCue(SoundCue::Finish, kRate));
  const int fanfareAlone = alone.AddClip(SynthesizeCue(SoundCue::Finish, kRate));
  mix.Play(music);
  RenderFrames(mix, 0.2);
  RenderFrames(alone, 0.2);
  mix.Play(fanfare);
  alone.Play(fanfareAlone);
  const std::vector<int16_t> a = RenderFrames(mix, 3.0), b = RenderFrames(alone, 3.0);
  auto bedLevel = [&](double from, double to) {
    double sum = 0;
    for (size_t i = static_cast<size_t>(from * kRate); i < static_cast<size_t>(to * kRate); ++i) sum += a[i] - b[i];
    return sum / ((to - from) * kRate);
  };
  const double full = 0.1 * Mixer::kMasterGain * 32767;
  EXPECT_NEAR(bedLevel(0.3, 1.5), full * 0.25, full * 0.05) << "the music under the fanfare";
  EXPECT_NEAR(bedLevel(2.4, 3.0), full, full * 0.05) << "the music after it";
}

TEST(Mixer, SameCallsGiveTheSameSamples) {
  auto run = [] {
    Mixer m(kRate);
    const int shatter = m.AddClip(SynthesizeCue(SoundCue::Shatter, kRate));
    const int coin = m.AddClip(SynthesizeCue(SoundCue::Coin, kRate));
    std::vector<int16_t> all;
    for (int f = 0; f < 30; ++f) {
      if (f % 3 == 0) m.Play(shatter);
      m.Play(coin);
      std::vector<int16_t> block(800);
      m.Render(block.data(), 800);
      all.insert(all.end(), block.begin(), block.end());
    }
    return all;
  };
  EXPECT_EQ(run(), run());
}

TEST(Mixer, CoinsInARunClimbAndAPauseStartsTheRunAgain) {
  // Zero crossings over a coin's first 50 ms measure its pitch.
  auto pitchOf = [](Mixer& m) {
    std::vector<int16_t> s(kRate / 20);
    m.Render(s.data(), static_cast<int>(s.size()));
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings;
  };
  Mixer m(kRate);
  const int coin = m.AddClip(SynthesizeCue(SoundCue::Coin, kRate));
  m.Play(coin);
  const int first = pitchOf(m);
  Render(m, 0.05);
  m.Play(coin);
  const int second = pitchOf(m);
  EXPECT_GT(second, first);
  Render(m, 1.0);
  m.Play(coin);
  EXPECT_NEAR(pitchOf(m), first, 2);
}

}  // namespace
}  // namespace sb
