// Start-up: from nothing to the first frame of the gameplay level, as a headless run starts (the
// data folder, the engine and its services, the store, the boot scene, the level's course built,
// every component started), with GL (an offscreen context, the frame drawn and finished) and
// without. Each benchmark starts the game kStarts times in this process and reports the median;
// first_ms is the first start, which also pays for loading the GL driver and compiling shaders;
// start_ms the part before the first frame (data folder, engine, services and GL context, store,
// boot scene), frames how many frames it took to reach the level. BM_StartupWithSound is the
// start without GL with the sound on, mixed into a WAV file as --audio-out does (the mix of a
// windowed run, without the device), beside the same start without sound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "game/game_entry.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/engine/app_runner.h"
#include "platform/render/gl.h"
#include "platform/window/graphics_backend.h"
#include "platform/scene/scene_manager.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

constexpr int kStarts = 5;

struct Start {
  double ms = -1;       // to the first frame of the level; negative when it was never reached
  double startMs = 0;   // of which before the first frame
  int frames = 0;
};

Start StartOnce(bool gl, bool sound) {
  Start out;
  test::TempDir dir(gl ? "sb_bench_startup_gl" : "sb_bench_startup");
  AppOptions options;
  options.headless = true;
  options.dataDir = dir.path().string();
  if (sound) options.audioOut = (dir.path() / "run.wav").string();
  // A picture asked for at the end gives the run its offscreen GL context.
  if (gl) options.screenshots.push_back({-1, (dir.path() / "unused.png").string()});
  const auto t0 = std::chrono::steady_clock::now();
  AppRun run(options, MakeGameHooks());
  if (!run.Start()) return out;
  out.startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  bool reached = false;
  for (int i = 0; i < 2000 && !reached; ++i) {
    const bool inLevel = SceneManager::ActiveBuildIndex() == 1;  // the swap happens at a frame's end
    if (!run.Frame()) break;
    ++out.frames;
    reached = inLevel;
  }
  if (reached && gl) {
    GraphicsBackend* gfx = run.engine()->FindSystem<GraphicsBackend>();
    if (!gfx || !gfx->hasGL() || !gfx->renderer().DrawFrame()) return out;
    gl::Finish();
  }
  if (reached) out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  run.Finish();
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Measure(benchmark::State& state, bool gl, bool sound) {
  Log::SetEchoToStderr(false);
  std::vector<double> ms, startMs;
  int frames = 0;
  for (auto _ : state) {
    Start s = StartOnce(gl, sound);
    if (s.ms < 0) {
      state.SkipWithError(gl ? "no GL context, or the level was never reached" : "the level was never reached");
      return;
    }
    ms.push_back(s.ms);
    startMs.push_back(s.startMs);
    frames = s.frames;
    state.SetIterationTime(s.ms / 1000.0);
  }
  state.counters["first_ms"] = ms.front();
  state.counters["median_ms"] = Median(ms);
  state.counters["start_ms"] = Median(startMs);
  state.counters["frames"] = frames;
}

void BM_Startup(benchmark::State& state) {
  const bool gl = state.range(0) != 0;
  Measure(state, gl, false);
  // With GL beside without: what the driver and the drawing add.
  if (gl) state.SetLabel("vs BM_Startup/gl:0");
}
BENCHMARK(BM_Startup)->ArgName("gl")->Arg(0)->Arg(1)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupWithSound(benchmark::State& state) {
  Measure(state, false, true);
  // Beside the same start without sound: what making and mixing the sound adds.
  state.SetLabel("vs BM_Startup/gl:0");
}
BENCHMARK(BM_StartupWithSound)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sb

BENCHMARK_MAIN();
