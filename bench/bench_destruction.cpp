// Destruction: fracturing a crate mesh (uncached), the frame on which a 30-fragment crate is
// demolished with its fracture cached, and a scripted demolition of 20 crates in a yard, which
// reports the peak physics step and the live fragment count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/destruction/destruction.h"
#include "platform/destruction/fracture.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Times the physics world's FixedStep: added before the world it starts the clock, after it
// stops it.
struct StepClock final : sb::EngineSystem {
  Clock::time_point* start;
  double* lastMs;
  bool isStart;
  StepClock(Clock::time_point* s, double* l, bool first) : start(s), lastMs(l), isStart(first) {}
  void FixedStep(float) override {
    if (isStart) *start = Clock::now();
    else *lastMs = Ms(*start, Clock::now());
  }
};

struct Yard {
  std::unique_ptr<sb::Engine> engine;
  sb::PhysicsWorld world;
  Clock::time_point stepStart;
  double stepMs = 0;
  StepClock before{&stepStart, &stepMs, true};
  StepClock after{&stepStart, &stepMs, false};
  std::shared_ptr<sb::Mesh> crateMesh = sb::Mesh::Cube({1, 1, 1});

  Yard() {
    sb::RegisterPhysicsComponents();
    sb::RegisterRenderComponents();
    sb::RegisterDestructionComponents();
    engine = std::make_unique<sb::Engine>();
    engine->AddSystem(&before);
    engine->AddSystem(&world);
    engine->AddSystem(&after);
    sb::GameObject* g = engine->scene().CreateObject("Ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<sb::BoxCollider>()->size = {80, 1, 80};
    sb::FragmentBudget::Get().Reset();
  }
  ~Yard() {
    engine->RemoveSystem(&after);
    engine->RemoveSystem(&world);
    engine->RemoveSystem(&before);
    engine.reset();
  }
  sb::Destruction* Crate(sb::Vector3 at, int pieces) {
    sb::GameObject* c = engine->scene().CreateObject("Crate");
    c->transform()->SetPosition(at);
    c->AddComponent<sb::MeshFilter>()->sharedMesh = crateMesh;
    c->AddComponent<sb::MeshRenderer>();
    c->AddComponent<sb::BoxCollider>();
    c->AddComponent<sb::Rigidbody>()->mass = 10;
    sb::Destruction* d = c->AddComponent<sb::Destruction>();
    d->pieces = pieces;
    return d;
  }
};

void BM_FractureUncached(benchmark::State& state) {
  auto mesh = sb::Mesh::Cube({1, 1, 1});
  sb::FractureSettings s;
  s.pieces = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sb::FractureMesh(*mesh, s));
}
BENCHMARK(BM_FractureUncached)->Arg(30)->Unit(benchmark::kMillisecond);

// The demolition call and the frame that follows it (the new bodies' first physics step), with
// the fracture cached and earlier fragments at rest.
void BM_DemolitionFrame(benchmark::State& state) {
  Yard yard;
  yard.Crate({-20, 0.5f, 0}, 30)->Demolish();  // warms the cache
  std::vector<double> frame, call, quiet;
  int64_t hulls = 0;  // collision hulls computed on demolition frames: none while cached
  float x = -30;
  for (auto _ : state) {
    state.PauseTiming();
    sb::Destruction* d = yard.Crate({x, 0.5f, 3}, 30);
    x += 3;
    if (x > 30) x = -30;
    yard.engine->RunFrames(150);  // everything earlier settles and sleeps
    auto q0 = Clock::now();
    yard.engine->RunFrame();
    quiet.push_back(Ms(q0, Clock::now()));
    const int64_t hullsBefore = sb::PhysicsWorld::hullsComputed();
    state.ResumeTiming();
    auto t0 = Clock::now();
    d->Demolish();
    auto t1 = Clock::now();
    yard.engine->RunFrame();
    auto t2 = Clock::now();
    hulls += sb::PhysicsWorld::hullsComputed() - hullsBefore;
    call.push_back(Ms(t0, t1));
    frame.push_back(Ms(t0, t2));
  }
  std::sort(frame.begin(), frame.end());
  std::sort(call.begin(), call.end());
  std::sort(quiet.begin(), quiet.end());
  // The same scene's frame without a demolition, for comparison.
  state.counters["quiet_frame_median_ms"] = quiet[quiet.size() / 2];
  state.counters["frame_median_ms"] = frame[frame.size() / 2];
  state.counters["frame_max_ms"] = frame.back();
  state.counters["demolish_call_median_ms"] = call[call.size() / 2];
  state.counters["hulls_computed"] = static_cast<double>(hulls);
}
BENCHMARK(BM_DemolitionFrame)->Iterations(20)->Unit(benchmark::kMillisecond);

// Twenty crates in a yard demolished one after another every 0.25 s, then 6 s of settling.
void BM_TwentyCrates(benchmark::State& state) {
  for (auto _ : state) {
    Yard yard;
    std::vector<sb::Destruction*> crates;
    for (int i = 0; i < 20; ++i) crates.push_back(yard.Crate({(i % 5) * 1.6f - 3.2f, 0.5f, (i / 5) * 1.6f - 2.4f}, 30));
    yard.engine->RunFrames(5);
    double peak = 0, peakFrame = 0;
    int peakLive = 0;
    for (int frame = 0; frame < 20 * 15 + 360; ++frame) {
      auto t0 = Clock::now();
      if (frame % 15 == 0 && frame / 15 < 20) crates[frame / 15]->Demolish();
      yard.stepMs = 0;
      yard.engine->RunFrame();
      peakFrame = std::max(peakFrame, Ms(t0, Clock::now()));
      peak = std::max(peak, yard.stepMs);
      peakLive = std::max(peakLive, sb::FragmentBudget::Get().liveCount());
    }
    state.SetIterationTime(peak / 1000.0);
    state.counters["peak_step_ms"] = peak;
    state.counters["peak_frame_ms"] = peakFrame;
    state.counters["live_fragments_max"] = peakLive;
    state.counters["live_fragments_end"] = sb::FragmentBudget::Get().liveCount();
    state.counters["awake_end"] = yard.world.awakeBodyCount();
    state.counters["frozen"] = sb::FragmentBudget::Get().frozenCount();
  }
}
BENCHMARK(BM_TwentyCrates)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
