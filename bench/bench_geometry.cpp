// Collider simplification: our whole pipeline (steps 1-8 of the geometry facility) against
// OpenMesh's decimater, meshoptimizer and (when the build found it) CGAL's edge collapse with
// Garland-Heckbert plane quadrics, on the same meshes, for 100 contractions and for a reduction to
// half the triangles (each side's fastest of ten rounds run in turn, see HalvingOf); the
// references aim for our triangle count. Our rows name every reference (bench/run sets each
// figure beside theirs). Every run reports, as shares of the bounding-box diagonal, the mean and
// largest distance of the source vertices from its result (mean_dev, max_dev) and the symmetric
// distance between the two surfaces, sampled at the vertices and seven points of every triangle
// in both directions (sym_mean: the mean of both directions' means; sym_max: the larger maximum).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authoring/collider/collider_simplification.h"
#include "platform/geometry/surface_distance.h"
#include "tests/fixtures/mesh_fixtures.h"
#include "tests/fixtures/reference_simplifiers.h"
#if defined(SB_BENCH_CGAL)
#include "bench/cgal_reference.h"
#endif

namespace {

using namespace sb;

struct Subject {
  const char* name;
  MeshPtr mesh;
};

const Subject& Closed() {
  static Subject s{"closed", fixtures::BumpyTorus(250, 100)};  // 50,000 triangles
  return s;
}
const Subject& Scan() {
  static Subject s{"scan", fixtures::NoisyScan(159)};  // 49,928 triangles
  return s;
}
// A scanned-looking closed object: the torus with a radial roughness of 1% of its size.
const Subject& RoughScan() {
  static Subject s{"roughscan", fixtures::BumpyTorus(250, 100, 0.08f, 0.01f)};  // 50,000 triangles
  return s;
}

// The source's surface, built once per subject.
const geometry::SurfaceDistance& SourceSurface(const Subject& s) {
  static std::map<std::string, std::unique_ptr<geometry::SurfaceDistance>> cache;
  auto& slot = cache[s.name];
  if (!slot) slot = std::make_unique<geometry::SurfaceDistance>(s.mesh->vertices, s.mesh->triangles);
  return *slot;
}

geometry::DistanceStats Symmetric(const Subject& s, const Mesh& result) {
  geometry::SurfaceDistance surface(result.vertices, result.triangles);
  geometry::DistanceStats away = geometry::SurfaceToSurface(result.vertices, result.triangles, SourceSurface(s));
  geometry::DistanceStats uncovered = geometry::SurfaceToSurface(s.mesh->vertices, s.mesh->triangles, surface);
  double diag = s.mesh->bounds.Size().Magnitude();
  return {(away.mean + uncovered.mean) / 2 / diag, std::max(away.max, uncovered.max) / diag};
}

geometry::DistanceStats Deviation(const Mesh& source, const Mesh& result) {
  geometry::SurfaceDistance surface(result.vertices, result.triangles);
  geometry::DistanceStats d = geometry::PointsToSurface(source.vertices, surface);
  double diag = source.bounds.Size().Magnitude();
  return {d.mean / diag, d.max / diag};
}

// Our triangle count after the half reduction, which the references then aim for.
int HalfTarget(const Subject& s) {
  static std::map<std::string, int> cache;
  auto it = cache.find(s.name);
  if (it != cache.end()) return it->second;
  MeshProperties mp{0, s.mesh->TriangleCount() / 4 / 25.0f, 1};
  int t = SimplifyCollider(*s.mesh, mp).mesh->TriangleCount();
  return cache[s.name] = t;
}

// The figures beside a row's time: what came out and how far it is from the source.
void Report(benchmark::State& state, const Subject& s, const std::string& key, const Mesh& result) {
  geometry::DistanceStats d = Deviation(*s.mesh, result);
  state.SetItemsProcessed(state.iterations() * s.mesh->TriangleCount());
  state.counters["tris_out"] = result.TriangleCount();
  state.counters["mean_dev_diag"] = d.mean;
  state.counters["max_dev_diag"] = d.max;
  geometry::DistanceStats sym = Symmetric(s, result);
  state.counters["sym_mean_diag"] = sym.mean;
  state.counters["sym_max_diag"] = sym.max;
  if (key.ends_with("/ours")) {
    std::string base = key.substr(0, key.rfind('/'));
    std::string refs = "vs " + base + "/meshopt, vs " + base + "/openmesh";
#if defined(SB_BENCH_CGAL)
    refs += ", vs " + base + "/cgal";
#endif
    state.SetLabel(refs);
  }
}

struct Simplifier {
  std::string side;  // "ours", "meshopt", ...
  std::function<MeshPtr()> run;
};

// Every simplifier of the comparison on subject s, for 100 contractions or for halving.
std::vector<Simplifier> SimplifiersOf(const Subject& s, bool half) {
  const int target = half ? HalfTarget(s) : s.mesh->TriangleCount() - 200;
  std::vector<Simplifier> out;
  out.push_back({"openmesh", [&s, half, target] {
                   return half ? reference::OpenMeshDecimate(*s.mesh, 0, target) : reference::OpenMeshDecimate(*s.mesh, 100, 0);
                 }});
  out.push_back({"meshopt", [&s, target] { return reference::MeshoptSimplify(*s.mesh, target); }});
#if defined(SB_BENCH_CGAL)
  out.push_back({"cgal", [&s, target] { return reference::CgalSimplify(*s.mesh, target); }});
#endif
  // Precise pairing, soft edges: one shared vertex per position, like the references' output.
  const MeshProperties mp{0, half ? s.mesh->TriangleCount() / 4 / 25.0f : 4.0f, 1};
  out.push_back({"ours", [&s, mp] { return SimplifyCollider(*s.mesh, mp).mesh; }});
  return out;
}

// Halving runs every simplifier in turn, kRounds times, and each row reports its fastest round:
// a busy spell of a shared machine spoils only the rounds it falls on, and load falls on every
// side of a ratio alike (a mean over back-to-back runs of one side moved the ratio 1.3-2.9x).
constexpr int kRounds = 10;
struct Halving {
  std::map<std::string, double> fastest;  // seconds, by side
  std::map<std::string, MeshPtr> result;
};
const Halving& HalvingOf(const Subject& s) {
  static std::map<std::string, Halving> cache;
  auto it = cache.find(s.name);
  if (it != cache.end()) return it->second;
  Halving& h = cache[s.name];
  const std::vector<Simplifier> sides = SimplifiersOf(s, true);
  for (int round = 0; round < kRounds; ++round)
    for (const Simplifier& side : sides) {
      const auto t0 = std::chrono::steady_clock::now();
      MeshPtr m = side.run();
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      auto [f, fresh] = h.fastest.try_emplace(side.side, secs);
      if (!fresh) f->second = std::min(f->second, secs);
      h.result[side.side] = std::move(m);
    }
  return h;
}

void Register(const Subject& (*subject)()) {
  const std::string n = subject().name;
  for (const Simplifier& side : SimplifiersOf(subject(), false)) {
    const std::string key = n + "/100/" + side.side;
    benchmark::RegisterBenchmark(key.c_str(), [=](benchmark::State& st) {
      const Subject& s = subject();
      std::function<MeshPtr()> run;
      for (Simplifier& k : SimplifiersOf(s, false))
        if (k.side == side.side) run = k.run;
      MeshPtr result;
      for (auto _ : st) {
        result = run();
        benchmark::DoNotOptimize(result.get());
      }
      Report(st, s, key, *result);
    })->Unit(benchmark::kMillisecond);
  }
  for (const Simplifier& side : SimplifiersOf(subject(), false)) {
    const std::string key = n + "/half/" + side.side;
    const std::string which = side.side;
    benchmark::RegisterBenchmark(key.c_str(), [=](benchmark::State& st) {
      const Subject& s = subject();
      const Halving& h = HalvingOf(s);
      for (auto _ : st) st.SetIterationTime(h.fastest.at(which));
      st.counters["rounds"] = kRounds;
      Report(st, s, key, *h.result.at(which));
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register(+[]() -> const Subject& { return Closed(); });
  Register(+[]() -> const Subject& { return Scan(); });
  Register(+[]() -> const Subject& { return RoughScan(); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
