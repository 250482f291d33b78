// The hose: one solver step of a 40-particle rope (8 substeps), alone on the ground plane and
// against a physics world with ground and walls; and the tube rebuild the renderer runs per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/rope/rope_physics.h"
#include "platform/rope/rope_solver.h"
#include "platform/rope/tube_mesh.h"

namespace {

constexpr float kDt = 0.02f;

// 19.5 units at 0.5 a segment: 40 particles.
sb::RopeSolver FortyParticles() {
  sb::RopeSolver r;
  r.Reset({0, 1.2f, 0}, {2, 1.0f, 0}, 19.5f, true);
  return r;
}

// The carrier walks to and fro so the rope keeps moving.
void Walk(sb::RopeSolver& r, int step) {
  float x = 2.0f * std::sin(step * 0.03f);
  r.SetStartTarget({x, 1.2f, 0});
  r.SetEndTarget({x + 2, 1.0f, 0});
}

void BM_RopeStepGround(benchmark::State& state) {
  sb::RopeSolver r = FortyParticles();
  int step = 0;
  for (auto _ : state) {
    Walk(r, step++);
    r.Step(kDt);
  }
  state.counters["particles"] = r.ParticleCount();
}
BENCHMARK(BM_RopeStepGround)->Unit(benchmark::kMicrosecond);

void BM_RopeStepPhysics(benchmark::State& state) {
  sb::RegisterPhysicsComponents();
  sb::Engine engine;
  sb::PhysicsWorld world;
  engine.AddSystem(&world);
  auto block = [&](sb::Vector3 at, sb::Vector3 size) {
    sb::GameObject* o = engine.scene().CreateObject("block");
    o->transform()->SetPosition(at);
    o->AddComponent<sb::BoxCollider>()->size = size;
  };
  block({0, -0.5f, 0}, {40, 1, 40});
  block({4, 1.5f, 0}, {0.2f, 3, 6});
  block({-4, 1.5f, 0}, {0.2f, 3, 6});
  block({0, 1.5f, 4}, {8, 3, 0.2f});
  engine.RunFrames(1);
  sb::RopeSolver r = FortyParticles();
  r.settings.hasGround = false;
  sb::PhysicsRopeCollision collision(&world);
  int step = 0;
  for (auto _ : state) {
    Walk(r, step++);
    r.Step(kDt, &collision);
  }
  state.counters["particles"] = r.ParticleCount();
  engine.RemoveSystem(&world);
}
BENCHMARK(BM_RopeStepPhysics)->Unit(benchmark::kMicrosecond);

void BM_TubeRebuild(benchmark::State& state) {
  sb::RopeSolver r = FortyParticles();
  for (int i = 0; i < 100; ++i) r.Step(kDt);
  sb::Mesh mesh;
  sb::TubeSettings s;
  for (auto _ : state) {
    sb::BuildTube(r.Positions(), s, mesh);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.counters["vertices"] = mesh.VertexCount();
}
BENCHMARK(BM_TubeRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
