// Sound: the start-up synthesis of every clip, and one frame's mix (800 samples at 48 kHz) of a
// busy moment: music, the spray loop, a shatter every tenth frame and a coin every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/synth.h"

namespace {

constexpr int kRate = 48000;

void BM_SynthesizeEveryClip(benchmark::State& state) {
  size_t samples = 0;
  for (auto _ : state) {
    samples = 0;
    for (int i = 0; i < sb::kSoundCueCount; ++i)
      samples += sb::SynthesizeCue(static_cast<sb::SoundCue>(i), kRate).samples.size();
    samples += sb::SynthesizeMusic(kRate).samples.size();
    benchmark::DoNotOptimize(samples);
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_SynthesizeEveryClip)->Unit(benchmark::kMillisecond);

void BM_MixOneBusyFrame(benchmark::State& state) {
  sb::Mixer m(kRate);
  const int music = m.AddClip(sb::SynthesizeMusic(kRate));
  const int spray = m.AddClip(sb::SynthesizeCue(sb::SoundCue::Spray, kRate));
  const int shatter = m.AddClip(sb::SynthesizeCue(sb::SoundCue::Shatter, kRate));
  const int coin = m.AddClip(sb::SynthesizeCue(sb::SoundCue::Coin, kRate));
  m.Play(music);
  m.Hold(spray, true);
  std::vector<int16_t> block(800);
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 10 == 0) m.Play(shatter);
    m.Play(coin);
    m.Render(block.data(), 800);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["voices"] = m.activeVoices();
}
BENCHMARK(BM_MixOneBusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
