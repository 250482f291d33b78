// The fragment payout against the physics step it runs in.
//   BM_FragmentShower   25 crates shattered into 500 fragments over ground prepared with 20
//                       payout instances (a 5 x 4 tile area under AddScriptChildren), 150 physics
//                       steps until the pile settles. The time is the physics steps alone (the
//                       world's FixedStep: simulation, contact events, handlers). payout_share_pct
//                       is the part of it spent in the payout handlers, timed inside the contact
//                       phase by stopwatch components around each tile's ParticleDestroy (their
//                       own clock reads count as payout time, so the figure is an upper bound).
//                       memoryStore:0 uses a real file store, as the game does; memoryStore:1 an
//                       in-memory one, which shows how much of the payout is the store's write.
//   BM_PaidListContains / BM_LinearPaidSearch   one lookup in a paid list of N entries, and the
//                       plain linear search it replaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "breakables/activation.h"
#include "breakables/breakables_components.h"
#include "breakables/fragments.h"
#include "flow/progress_keys.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/destruction/destruction.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/render_components.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

using Clock = std::chrono::steady_clock;

double g_payoutSeconds = 0;
Clock::time_point g_payoutStart;

// Placed before and after ParticleDestroy on a tile: contact callbacks go to a tile's components
// in order, so the span between them is the payout's own handling.
class PayoutStopwatchBegin final : public Component {
  SB_COMPONENT(PayoutStopwatchBegin)
 public:
  void OnCollisionEnter(const Collision&) override { g_payoutStart = Clock::now(); }
};
class PayoutStopwatchEnd final : public Component {
  SB_COMPONENT(PayoutStopwatchEnd)
 public:
  void OnCollisionEnter(const Collision&) override {
    g_payoutSeconds += std::chrono::duration<double>(Clock::now() - g_payoutStart).count();
  }
};

// Times the physics world's FixedStep: one of these is added before the world, one after.
class StepStopwatch final : public EngineSystem {
 public:
  StepStopwatch(bool begin, Clock::time_point* start, double* total) : begin_(begin), start_(start), total_(total) {}
  void FixedStep(float) override {
    if (begin_)
      *start_ = Clock::now();
    else
      *total_ += std::chrono::duration<double>(Clock::now() - *start_).count();
  }

 private:
  bool begin_;
  Clock::time_point* start_;
  double* total_;
};


void BM_FragmentShower(benchmark::State& state) {
  Log::SetEchoToStderr(false);
  RegisterBreakablesComponents();
  test::TempDir storeDir("sb_bench_breakables");
  if (state.range(0) == 0)
    PlayerPrefs::Open(storeDir.path());
  else
    PlayerPrefs::UseInMemory();
  double physicsTotal = 0, payoutTotal = 0;
  int64_t steps = 0, paid = 0, fragmentsMade = 0;
  for (auto _ : state) {
    PlayerPrefs::SetInt(keys::TotalMoney, 0);
    FragmentBudget::Get().Reset();
    FragmentBudget::Get().maxLive = 500;  // every fragment of the shower stays dynamic
    EngineConfig config;
    config.frameTime = 0.02;  // one physics step per frame
    Engine engine(config);
    Clock::time_point stepStart;
    double physics = 0;
    StepStopwatch begin(true, &stepStart, &physics), end(false, &stepStart, &physics);
    PhysicsWorld world;
    engine.AddSystem(&begin);
    engine.AddSystem(&world);
    engine.AddSystem(&end);
    Scene& s = engine.scene();

    GameObject* ground = s.CreateObject("Ground");
    ground->AddComponent<AddScriptChildren>();
    std::vector<GameObject*> tiles;
    for (int i = 0; i < 20; ++i) {
      GameObject* tile = s.CreateObject("Tile " + std::to_string(i), ground->transform());
      tile->transform()->SetPosition({4.0f * (i % 5) - 8, -0.5f, 4.0f * (i / 5) - 6});
      tile->AddComponent<BoxCollider>()->size = {4, 1, 4};
      tile->AddComponent<PayoutStopwatchBegin>();
      tiles.push_back(tile);
    }
    std::vector<Destruction*> crates;
    auto cube = Mesh::Cube();
    for (int i = 0; i < 25; ++i) {
      GameObject* c = s.CreateObject("Crate");
      c->transform()->SetPosition({3.2f * (i % 5) - 6.4f, 2.0f + 0.5f * (i % 3), 3.0f * (i / 5) - 6});
      c->AddComponent<MeshFilter>()->sharedMesh = cube;
      c->AddComponent<MeshRenderer>();
      c->AddComponent<BoxCollider>();
      Destruction* d = c->AddComponent<Destruction>();
      d->pieces = 20;
      d->seed = 1 + i % 4;
      crates.push_back(d);
    }
    engine.RunFrames(1);  // starts: the ground hands out its payouts
    for (GameObject* tile : tiles) tile->AddComponent<PayoutStopwatchEnd>();
    for (Destruction* d : crates) {
      d->Demolish();
      fragmentsMade += static_cast<int64_t>(d->fragments().size());
    }
    g_payoutSeconds = 0;
    physics = 0;
    engine.RunFrames(150);
    steps += 150;
    physicsTotal += physics;
    payoutTotal += g_payoutSeconds;
    paid += PlayerPrefs::GetInt(keys::TotalMoney);
    state.SetIterationTime(physics);
    engine.RemoveSystem(&end);
    engine.RemoveSystem(&world);
    engine.RemoveSystem(&begin);
  }
  PlayerPrefs::Close();
  state.counters["fragments"] = static_cast<double>(fragmentsMade) / state.iterations();
  state.counters["payouts"] = static_cast<double>(paid) / state.iterations();
  state.counters["step_ms"] = physicsTotal / steps * 1e3;
  state.counters["payout_us_per_step"] = payoutTotal / steps * 1e6;
  state.counters["payout_share_pct"] = payoutTotal / physicsTotal * 100;
}
BENCHMARK(BM_FragmentShower)->ArgName("memoryStore")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

struct LookupScene {
  std::unique_ptr<Engine> engine;
  std::vector<GameObject*> paid;
  std::vector<GameObject*> others;
};

LookupScene MakeLookupScene(int n) {
  LookupScene l;
  l.engine = std::make_unique<Engine>();
  for (int i = 0; i < n; ++i) l.paid.push_back(l.engine->scene().CreateObject("Fragment"));
  for (int i = 0; i < 64; ++i) l.others.push_back(l.engine->scene().CreateObject("Fresh"));
  return l;
}

// Half the lookups hit (an already paid fragment striking again), half miss (a new fragment).
void BM_PaidListContains(benchmark::State& state) {
  LookupScene l = MakeLookupScene(static_cast<int>(state.range(0)));
  PaidList list;
  for (GameObject* o : l.paid) list.Add(o);
  std::mt19937 rng(7);
  size_t i = 0;
  for (auto _ : state) {
    const GameObject* probe = (i & 1) ? l.paid[rng() % l.paid.size()] : l.others[i % l.others.size()];
    benchmark::DoNotOptimize(list.Contains(probe));
    ++i;
  }
}
BENCHMARK(BM_PaidListContains)->Arg(100)->Arg(1000)->Arg(10000);

void BM_LinearPaidSearch(benchmark::State& state) {
  LookupScene l = MakeLookupScene(static_cast<int>(state.range(0)));
  std::vector<Ref<GameObject>> list(l.paid.begin(), l.paid.end());
  std::mt19937 rng(7);
  size_t i = 0;
  for (auto _ : state) {
    const GameObject* probe = (i & 1) ? l.paid[rng() % l.paid.size()] : l.others[i % l.others.size()];
    bool found = std::any_of(list.begin(), list.end(), [probe](const Ref<GameObject>& r) { return r.Get() == probe; });
    benchmark::DoNotOptimize(found);
    ++i;
  }
}
BENCHMARK(BM_LinearPaidSearch)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace sb

BENCHMARK_MAIN();
