// Frame cost of the full gameplay level, headless, with the autopilot playing it through the real
// input, at three moments of the run: the start (just after the play button), the busiest moment
// (the most live fragments of the run) and the finish (the building coming down, the finish
// panel). A first pass plays the level without pictures to find those moments; the measured pass
// plays the same run (the clock is simulated, so it is the same run) with offscreen rendering.
//   sim_ms     one engine frame: input, autopilot, physics steps, game code, visibility
//   submit_ms  building and submitting the frame to GL (CPU, our side plus the driver's)
//   raster_ms  waiting for llvmpipe to finish drawing it (software rasterisation here)
//   fragments  live fragments under the fragment holders; rss_mb resident memory then
// The manual time of an iteration is sim_ms + submit_ms, the figure the frame budget is about.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "flow/game_entry.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/destruction/destruction.h"
#include "platform/engine/platform_services.h"
#include "platform/render/gl.h"
#include "platform/render/graphics_backend.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int LiveFragments(Engine& engine) {
  int n = 0;
  engine.scene().ForEachObject([&](GameObject& o) {
    if (o.name == "Storage_Fragments") n += o.transform()->childCount();
  });
  return n;
}

bool ButtonShown(Engine& engine, const char* name) {
  UiSystem* ui = engine.FindSystem<UiSystem>();
  if (!ui) return false;
  for (Button* b : ui->ActiveButtons())
    if (b->gameObject()->name == name) return true;
  return false;
}

// One headless game with the autopilot, as RunApp sets it up.
struct Game {
  PlatformServices services;  // outlives the engine
  std::unique_ptr<Engine> engine;
  GameHooks hooks = MakeGameHooks();
  test::TempDir tmp;
  fs::path dir = tmp.path();

  explicit Game(bool pictures) : tmp(pictures ? "sb_bench_level_gl" : "sb_bench_level") {
    FragmentBudget::Get().Reset();  // process-wide: both passes start from the same state
    EngineConfig config;
    config.simulatedClock = true;
    engine = std::make_unique<Engine>(config);
    RegisterGameComponents();
    RunContext run;
    run.options.headless = true;
    run.options.autopilot = true;
    run.options.autopilotLevels = 0;  // keeps playing; the benchmark decides when to stop
    if (pictures) run.options.screenshots.push_back({-1, (dir / "unused.png").string()});
    run.dataDir = dir;
    std::string error;
    if (!InstallPlatformServices(*engine, run, &services, &error) || !hooks.start(*engine, run, services, &error))
      Log::Error("bench_level: " + error);
  }
  ~Game() {
    if (hooks.stop) hooks.stop();
    engine.reset();
    services.Release();
  }
  GraphicsBackend* gfx() { return engine->FindSystem<GraphicsBackend>(); }
};

struct Moments {
  int64_t start = -1, busiest = -1, finish = -1;
  int busiestFragments = 0;
};

// The first pass: where the run starts, peaks and ends.
const Moments& Find() {
  static Moments m = [] {
    Moments out;
    Game g(false);
    Engine& e = *g.engine;
    for (int i = 0; i < 30000 && out.finish < 0; ++i) {
      e.RunFrame();
      UiSystem* ui = e.FindSystem<UiSystem>();
      if (out.start < 0 && ui && ui->ActiveJoystick()) out.start = e.frameCount();  // play has begun
      int f = LiveFragments(e);
      if (f > out.busiestFragments) {
        out.busiestFragments = f;
        out.busiest = e.frameCount();
      }
      if (ButtonShown(e, "NextLevel")) out.finish = e.frameCount();
    }
    return out;
  }();
  return m;
}

// The measured pass, shared by the three benchmarks, which run in this order.
Game& Measured() {
  static Game* g = [] {
    Log::SetEchoToStderr(false);
    return new Game(true);
  }();
  return *g;
}

void Advance(Game& g, int64_t toFrame) {
  while (g.engine->frameCount() < toFrame && !g.engine->quitRequested()) g.engine->RunFrame();
}

void MeasureFrames(benchmark::State& state, int64_t from) {
  Log::SetEchoToStderr(false);
  [[maybe_unused]] const Moments& m = Find();  // plays the run once to find the moments
  Game& g = Measured();
  GraphicsBackend* gfx = g.gfx();
  if (!gfx || !gfx->hasGL()) {
    state.SkipWithError("no GL context");
    return;
  }
  if (from < 0) {
    state.SkipWithError("the autopilot's run never got there");
    return;
  }
  Advance(g, from);
  double sim = 0, submit = 0, raster = 0;
  int frames = 0, fragments = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    g.engine->RunFrame();
    auto t1 = Clock::now();
    gfx->renderer().DrawFrame();
    auto t2 = Clock::now();
    gl::Finish();
    auto t3 = Clock::now();
    sim += Ms(t1 - t0);
    submit += Ms(t2 - t1);
    raster += Ms(t3 - t2);
    fragments = std::max(fragments, LiveFragments(*g.engine));
    ++frames;
    state.SetIterationTime((Ms(t1 - t0) + Ms(t2 - t1)) / 1000.0);
  }
  state.counters["sim_ms"] = sim / frames;
  state.counters["submit_ms"] = submit / frames;
  state.counters["raster_ms"] = raster / frames;
  state.counters["fragments"] = fragments;
  state.counters["rss_mb"] = Autopilot::ResidentBytes() / (1024.0 * 1024.0);
  state.counters["frame"] = static_cast<double>(from);
}

constexpr int kWindow = 120;  // frames measured at each moment (2 s of play)

void BM_LevelStart(benchmark::State& state) { MeasureFrames(state, Find().start + 30); }
void BM_LevelBusiest(benchmark::State& state) {
  const Moments& m = Find();
  MeasureFrames(state, m.busiest < 0 ? -1 : std::max(m.start, m.busiest - kWindow / 2));
}
void BM_LevelFinish(benchmark::State& state) {
  const Moments& m = Find();
  MeasureFrames(state, m.finish < 0 ? -1 : m.finish - kWindow);
}

BENCHMARK(BM_LevelStart)->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelBusiest)->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFinish)->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sb

BENCHMARK_MAIN();
