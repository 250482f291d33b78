// Frame cost of the full gameplay level, headless, with the autopilot playing it through the real
// input, at three moments of the run: the start (just after the play button), the busiest moment
// (the most live fragments of the run) and the finish (the building coming down, the finish
// panel). A first pass plays the level without pictures to find those moments; the measured pass
// plays the same run (the clock is simulated, so it is the same run) with offscreen rendering.
//   sim_ms     one engine frame: input, autopilot, physics steps, game code, visibility
//   submit_ms  building and submitting the frame to GL (CPU, our side plus the driver's)
//   raster_ms  waiting for llvmpipe to finish drawing it (software rasterisation here)
//   cpu_ms     sim + submission in this thread's CPU time (submit_cpu_ms: the submission's part);
//              what the frame waits for llvmpipe's rasterising threads is in submit_ms only
//   fragments  live fragments under the fragment holders; rss_mb resident memory then
// The manual time of an iteration is sim_ms + submit_ms, the figure the frame budget is about.
// BM_CourseBusiest/N and BM_CourseFinish/N measure the busiest moment and the finish of level
// N's course the same way, and BM_CourseLoad/N the load of the gameplay scene with level N's
// course built in (reading and checking the files, building, waking every component), without
// pictures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "flow/progress_keys.h"
#include "game/game_entry.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/destruction/destruction.h"
#include "platform/engine/platform_services.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/gl.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/graphics_backend.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time this thread has used, in ms: the frame's own work, without the time it waits for the
// software driver's rasterising threads.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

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

  // level: the zero-based level index whose course is played.
  explicit Game(bool pictures, int level = 0) : tmp(pictures ? "sb_bench_level_gl" : "sb_bench_level") {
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
    // The boot scene loads the gameplay scene a few frames on; the course follows the stored level.
    if (level > 0) PlayerPrefs::SetInt(keys::CurrentLevel, level);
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

// The first pass: where the run of a level starts, peaks and ends.
Moments FindIn(int level) {
  Moments out;
  Game g(false, level);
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
}

const Moments& Find() {
  static Moments m = FindIn(0);
  return m;
}

// The measured pass, shared by the three benchmarks of level 1, which run in this order. One
// engine at a time: the benchmarks of the other levels end it first.
std::unique_ptr<Game>& MeasuredSlot() {
  static std::unique_ptr<Game> g;
  return g;
}
Game& Measured() {
  if (!MeasuredSlot()) MeasuredSlot() = std::make_unique<Game>(true);
  return *MeasuredSlot();
}

void Advance(Game& g, int64_t toFrame) {
  while (g.engine->frameCount() < toFrame && !g.engine->quitRequested()) g.engine->RunFrame();
}

void MeasureFrames(benchmark::State& state, Game& g, int64_t from) {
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
  // One drawn frame first: the run so far drew nothing, and what a first frame sends (every
  // texture, the shaders) belongs to the start of play, not to this moment.
  gfx->renderer().DrawFrame();
  gl::Finish();
  double sim = 0, submit = 0, raster = 0, cpu = 0, submitCpu = 0;
  int frames = 0, fragments = 0, uploads = 0, updates = 0;
  double bodies = 0, awake = 0, pairs = 0;
  PhysicsWorld* world = g.engine->FindSystem<PhysicsWorld>();
  int64_t textureBytes = 0;
  double build = 0, shadow = 0, lit = 0, overlay = 0, triangles = 0, draws = 0;
  std::vector<double> frameMs;
  for (auto _ : state) {
    const double c0 = ThreadCpuMs();
    auto t0 = Clock::now();
    g.engine->RunFrame();
    auto t1 = Clock::now();
    const double c1 = ThreadCpuMs();
    gfx->renderer().DrawFrame();
    auto t2 = Clock::now();
    const double c2 = ThreadCpuMs();
    cpu += c2 - c0;
    submitCpu += c2 - c1;
    gl::Finish();
    auto t3 = Clock::now();
    sim += Ms(t1 - t0);
    submit += Ms(t2 - t1);
    raster += Ms(t3 - t2);
    const RenderStats& rs = gfx->renderer().stats();
    build += rs.buildMs;
    shadow += rs.shadowMs;
    lit += rs.litMs;
    overlay += rs.overlayMs;
    triangles += rs.triangles;
    draws += rs.drawCalls;
    uploads += rs.textureUploads;
    updates += rs.textureUpdates;
    textureBytes += rs.textureBytes;
    fragments = std::max(fragments, LiveFragments(*g.engine));
    if (world) {
      bodies += world->bodyCount();
      awake += world->awakeBodyCount();
      pairs += world->touchingPairCount();
    }
    ++frames;
    frameMs.push_back(Ms(t1 - t0) + Ms(t2 - t1));
    state.SetIterationTime(frameMs.back() / 1000.0);
  }
  std::sort(frameMs.begin(), frameMs.end());
  auto quantile = [&](double q) { return frameMs[static_cast<size_t>(q * (frameMs.size() - 1) + 0.5)]; };
  state.counters["median_ms"] = quantile(0.5);
  state.counters["p95_ms"] = quantile(0.95);
  state.counters["sim_ms"] = sim / frames;
  state.counters["submit_ms"] = submit / frames;
  state.counters["raster_ms"] = raster / frames;
  // The same frame in this thread's CPU time: all of it, and the submission's part.
  state.counters["cpu_ms"] = cpu / frames;
  state.counters["submit_cpu_ms"] = submitCpu / frames;
  // Where submission goes: gathering and batching, then each pass (GL calls and the driver's
  // vertex work, which llvmpipe does in this thread).
  state.counters["build_ms"] = build / frames;
  state.counters["shadow_ms"] = shadow / frames;
  state.counters["lit_ms"] = lit / frames;
  state.counters["overlay_ms"] = overlay / frames;
  state.counters["triangles"] = triangles / frames;  // gathered for the two passes, per frame
  state.counters["draw_calls"] = draws / frames;
  state.counters["fragments"] = fragments;
  // What the physics step works on, on average over the measured frames: bodies in the world,
  // the awake ones, and the pairs touching after a step.
  state.counters["bodies"] = bodies / frames;
  state.counters["awake_bodies"] = awake / frames;
  state.counters["touching_pairs"] = pairs / frames;
  // Whole textures sent to GL in the measured frames (new or wholly changed), and in-place updates
  // of edited rectangles (new glyphs in an atlas), with the bytes of both.
  state.counters["texture_uploads"] = uploads;
  state.counters["texture_updates"] = updates;
  state.counters["texture_kb"] = textureBytes / 1024.0;
  state.counters["rss_mb"] = Autopilot::ResidentBytes() / (1024.0 * 1024.0);
  state.counters["frame"] = static_cast<double>(from);
  state.SetLabel("median_ms<=6, p95_ms<=8, rss_mb<=300");
}

constexpr int kWindow = 120;  // frames measured at each moment (2 s of play)

// Level 1's three moments: the run is found once, then measured in one game.
void MeasureLevelOne(benchmark::State& state, int64_t (*at)(const Moments&)) {
  Log::SetEchoToStderr(false);
  const Moments& m = Find();  // plays the run once to find the moments
  MeasureFrames(state, Measured(), at(m));
}

void BM_LevelStart(benchmark::State& state) {
  MeasureLevelOne(state, [](const Moments& m) { return m.start < 0 ? int64_t{-1} : m.start + 30; });
}
void BM_LevelBusiest(benchmark::State& state) {
  MeasureLevelOne(state, [](const Moments& m) {
    return m.busiest < 0 ? int64_t{-1} : std::max(m.start, m.busiest - kWindow / 2);
  });
}
void BM_LevelFinish(benchmark::State& state) {
  MeasureLevelOne(state, [](const Moments& m) { return m.finish < 0 ? int64_t{-1} : m.finish - kWindow; });
}

// The busiest moment and the finish of level N (1..10), registered in pairs (BM_CourseBusiest/N,
// BM_CourseFinish/N): one pass finds both moments, and one game with pictures measures them in
// turn (a second game when the finish window starts before the busiest one has ended).
struct CourseRun {
  int level = -1;
  Moments moments;
  std::unique_ptr<Game> game;
};
CourseRun& CourseSlot() {
  static CourseRun run;
  return run;
}
void MeasureCourse(benchmark::State& state, int level, bool finish) {
  Log::SetEchoToStderr(false);
  MeasuredSlot().reset();
  CourseRun& run = CourseSlot();
  if (run.level != level) {
    run.game.reset();
    run.level = level;
    run.moments = FindIn(level);
  }
  const Moments& m = run.moments;
  int64_t from = -1;
  if (!finish && m.busiest >= 0) from = std::max(m.start, m.busiest - kWindow / 2);
  if (finish && m.finish >= 0) from = std::max(m.start, m.finish - kWindow);
  if (!run.game || (from >= 0 && run.game->engine->frameCount() > from)) {
    run.game.reset();
    run.game = std::make_unique<Game>(true, level);
  }
  MeasureFrames(state, *run.game, from);
  state.counters["level"] = level + 1;
  if (finish) run.game.reset();  // one engine at a time
}

// Loading the gameplay scene with level N's course: the load request (files read and checked,
// the scene built) and the frame that swaps it in (every component wakes).
void BM_CourseLoad(benchmark::State& state) {
  Log::SetEchoToStderr(false);
  const int level = static_cast<int>(state.range(0)) - 1;
  MeasuredSlot().reset();
  Game g(false, level);
  for (int i = 0; i < 120; ++i) g.engine->RunFrame();  // past the boot scene
  int objects = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!SceneManager::LoadScene(1)) {
      state.SkipWithError("the gameplay scene was refused");
      return;
    }
    g.engine->RunFrame();
    state.SetIterationTime(Ms(Clock::now() - t0) / 1000.0);
    objects = g.engine->scene().ObjectCount();
  }
  state.counters["objects"] = objects;
  state.counters["rss_mb"] = Autopilot::ResidentBytes() / (1024.0 * 1024.0);
}

BENCHMARK(BM_LevelStart)->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelBusiest)->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFinish)->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseLoad)->DenseRange(1, 10)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The measured game of level 1 outlives the benchmarks that share it; it is ended here, while
// the process-wide state it uses (the store, fonts, the log) is still alive, not by the static
// destructors at exit, whose order would close those first.
void EndMeasuredGame() {
  MeasuredSlot().reset();
  CourseSlot().game.reset();
}

}  // namespace sb

int main(int argc, char** argv) {
  for (int n = 1; n <= 10; ++n)
    for (bool finish : {false, true})
      benchmark::RegisterBenchmark(((finish ? "BM_CourseFinish/" : "BM_CourseBusiest/") + std::to_string(n)).c_str(),
                                   [n, finish](benchmark::State& st) { sb::MeasureCourse(st, n - 1, finish); })
          ->Iterations(sb::kWindow)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  sb::EndMeasuredGame();
  benchmark::Shutdown();
  return 0;
}
