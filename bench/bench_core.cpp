// Frame cost of the object model and the tween facility.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"

using namespace sb;

namespace {
class Spinner : public Component {
  SB_COMPONENT(Spinner)
 public:
  float angle = 0;
  void Update() override {
    // Scaling by the frame's delta makes the turn 90 degrees per second of engine time: a 0.02 s
    // frame adds 1.8 degrees.
    angle += 90.0f * Time::deltaTime();
    transform()->SetLocalRotation(Quaternion::Euler(0, angle, 0));
  }
};
}  // namespace

// One frame with 1,000 objects, each with an Update component.
static void BM_FrameWith1000UpdatingObjects(benchmark::State& state) {
  Engine engine;
  for (int i = 0; i < 1000; ++i) engine.scene().CreateObject("o")->AddComponent<Spinner>();
  // Runs before the timed loop, so one-off work in the new objects' first frames stays out of the
  // result.
  engine.RunFrames(2);
  for (auto _ : state) engine.RunFrame();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameWith1000UpdatingObjects)->Unit(benchmark::kMicrosecond);

// One frame advancing 1,000 running tweens.
static void BM_FrameWith1000Tweens(benchmark::State& state) {
  Engine engine;
  for (int i = 0; i < 1000; ++i) {
    Transform* t = engine.scene().CreateObject("o")->transform();
    // Looping keeps all 1,000 tweens active for however many iterations the library picks; tweens
    // that ended would leave later frames with nothing to advance.
    tween::LocalMoveY(t, 1.0f, 1.0f).SetLoops(-1, LoopType::Yoyo);
  }
  engine.RunFrames(2);
  for (auto _ : state) engine.RunFrame();
  // Counts one item per tween per frame, so the reported rate is tween advances per second.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameWith1000Tweens)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
