// Sound: the synthesis of every clip, the music alone (the only clip made at start-up), the cues
// made ahead a part a frame as the audio system makes them (the time is all of them, mean_part_us
// a frame's part on average, worst_part_us the dearest part: each part's fastest of the rounds,
// so that a preempted round does not count), and one frame's mix (800 samples at 48 kHz) of a busy
// moment: music, the spray loop, a shatter every tenth frame and a coin every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_system.h"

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

void BM_SynthesizeMusic(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sb::SynthesizeMusic(kRate).samples.data());
}
BENCHMARK(BM_SynthesizeMusic)->Unit(benchmark::kMillisecond);

void BM_MakeCuesAheadAPartAFrame(benchmark::State& state) {
  std::vector<double> fastest;  // by part, over the rounds
  double all = 0;
  for (auto _ : state) {
    double round = 0;
    size_t roundParts = 0;
    for (int i = 0; i < sb::kSoundCueCount; ++i) {
      sb::CueSynth synth(static_cast<sb::SoundCue>(i), kRate);
      for (bool done = false; !done;) {
        const auto t0 = std::chrono::steady_clock::now();
        done = synth.Make(sb::AudioSystem::kMakeAheadSamples);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (fastest.size() <= roundParts) fastest.push_back(us);
        fastest[roundParts] = std::min(fastest[roundParts], us);
        round += us;
        ++roundParts;
      }
      benchmark::DoNotOptimize(synth.Take().samples.data());
    }
    state.SetIterationTime(round / 1e6);
    all += round;
  }
  state.counters["mean_part_us"] = all / static_cast<double>(state.iterations()) / static_cast<double>(fastest.size());
  state.counters["worst_part_us"] = fastest.empty() ? 0 : *std::max_element(fastest.begin(), fastest.end());
  state.counters["parts"] = static_cast<double>(fastest.size());
}
BENCHMARK(BM_MakeCuesAheadAPartAFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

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
