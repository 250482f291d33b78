// Rendering cost of a gameplay-size scene: 500 renderers (props with 12 materials, a big ground)
// plus 1,000 loose fragments with meshes of their own that move every frame.
//   BM_SubmitFrame      CPU time to build and submit one frame to GL (offscreen, llvmpipe, whose
//                       vertex stage runs in the submitting thread); draw_calls counts the GL
//                       draw calls of a frame, build_ms our own gathering and batching.
//   BM_SubmitFragments/N  the same scene with N moving fragments: how submission grows with them
//                       (the slope from 0 to 4,000 is the figure per_fragment_us of the last row).
//   BM_VisibilityPass   the CPU visibility pass alone (what headless runs pay each frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/gl.h"
#include "platform/render/render_components.h"
#include "platform/window/graphics_backend.h"

namespace sb {
namespace {

struct GameplayScene {
  std::vector<GameObject*> fragments;
  std::vector<MaterialPtr> materials;
};

// A fragment-like mesh: a squashed box with jittered corners (24 vertices, 12 triangles).
MeshPtr FragmentMesh(int i) {
  auto m = Mesh::Cube({0.3f + 0.01f * (i % 7), 0.25f, 0.35f - 0.01f * (i % 5)});
  for (auto& v : m->vertices) v = v * (1.0f + 0.05f * std::sin(i + v.x * 13));
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}

GameplayScene Build(Engine& engine, int fragments = 1000) {
  RegisterRenderComponents();
  GameplayScene g;
  Scene& s = engine.scene();
  GameObject* cam = s.CreateObject("Camera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>();
  cam->transform()->SetPosition({-8, 10, 0});
  cam->transform()->LookAt({4, 0, 0});
  s.CreateObject("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, 30, 0});
  for (int i = 0; i < 12; ++i)
    g.materials.push_back(std::make_shared<Material>(Color(0.2f + 0.05f * i, 0.6f, 0.9f - 0.05f * i)));
  GameObject* ground = s.CreateObject("Ground");
  ground->AddComponent<MeshFilter>()->sharedMesh = Mesh::Plane(200, 60);
  ground->AddComponent<MeshRenderer>()->sharedMaterial = g.materials[0];
  MeshPtr shared[] = {Mesh::Cube(), Mesh::Cylinder(0.5f, 2, 12), Mesh::Sphere(0.5f, 12, 8), Mesh::Capsule()};
  for (int i = 0; i < 499; ++i) {
    GameObject* o = s.CreateObject("Prop");
    o->AddComponent<MeshFilter>()->sharedMesh = shared[i % 4];
    o->AddComponent<MeshRenderer>()->sharedMaterial = g.materials[i % 12];
    o->transform()->SetPosition({(i % 25) * 2.0f - 10, 0.5f, (i / 25) * 2.0f - 20});
  }
  GameObject* holder = s.CreateObject("Storage_Fragments");
  for (int i = 0; i < fragments; ++i) {
    GameObject* f = s.CreateObject("Fragment", holder->transform());
    f->AddComponent<MeshFilter>()->sharedMesh = FragmentMesh(i);
    f->AddComponent<MeshRenderer>()->sharedMaterial = g.materials[1 + i % 3];
    g.fragments.push_back(f);
  }
  return g;
}

void MoveFragments(GameplayScene& g, int frame) {
  for (size_t i = 0; i < g.fragments.size(); ++i) {
    float a = 0.01f * frame + i * 0.37f;
    g.fragments[i]->transform()->SetPositionAndRotation(
        {4 + std::cos(a) * (2 + i % 9), 1 + (i % 5) * 0.4f, std::sin(a) * (2 + i % 11)},
        Quaternion::Euler(frame + i, i * 3.0f, 0));
  }
}

// Submits frames of the scene with `fragments` moving fragments; returns the mean submit time.
double MeasureSubmit(benchmark::State& state, int fragments) {
  Log::SetEchoToStderr(false);
  Engine engine;
  auto gfx = GraphicsBackend::CreateOffscreen(engine, 390, 844);
  if (!gfx->hasGL()) {
    state.SkipWithError("no GL context");
    return 0;
  }
  GameplayScene g = Build(engine, fragments);
  engine.RunFrames(1);
  gfx->renderer().DrawFrame();  // first frame compiles shaders
  gl::Finish();
  int frame = 0;
  double buildMs = 0;
  auto start = std::chrono::steady_clock::now();
  double paused = 0;
  for (auto _ : state) {
    MoveFragments(g, ++frame);
    gfx->renderer().DrawFrame();
    buildMs += gfx->renderer().stats().buildMs;
    state.PauseTiming();
    auto p0 = std::chrono::steady_clock::now();
    gl::Finish();  // the GPU (llvmpipe threads) finishes outside the measured time
    paused += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
    state.ResumeTiming();
  }
  const RenderStats& s = gfx->renderer().stats();
  state.counters["draw_calls"] = s.drawCalls;
  // Our own share (gathering and batching); the rest is the GL driver, software on llvmpipe.
  state.counters["build_ms"] = frame ? buildMs / frame : 0;
  state.counters["visible"] = s.visibleRenderers;
  state.counters["batched"] = s.batchedRenderers;
  state.counters["triangles"] = s.triangles;
  double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return frame ? (total - paused) / frame : 0;
}

void BM_SubmitFrame(benchmark::State& state) { MeasureSubmit(state, 1000); }
BENCHMARK(BM_SubmitFrame)->Unit(benchmark::kMillisecond);

void BM_SubmitFragments(benchmark::State& state) {
  static double atZero = 0;
  const int n = static_cast<int>(state.range(0));
  double ms = MeasureSubmit(state, n);
  if (n == 0) atZero = ms;
  if (n > 0 && atZero > 0) state.counters["per_fragment_us"] = (ms - atZero) * 1000.0 / n;
}
BENCHMARK(BM_SubmitFragments)->Arg(0)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_VisibilityPass(benchmark::State& state) {
  Log::SetEchoToStderr(false);
  Engine engine;
  Renderer renderer;
  GameplayScene g = Build(engine);
  int frame = 0;
  for (auto _ : state) {
    MoveFragments(g, ++frame);
    renderer.UpdateVisibility();
  }
  state.counters["renderers"] = static_cast<double>(MeshRenderer::All().size());
}
BENCHMARK(BM_VisibilityPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sb

BENCHMARK_MAIN();
