// Collider simplification: our whole pipeline (steps 1-8 of the geometry facility) against
// OpenMesh's decimater, meshoptimizer and (when the build found it) CGAL's edge collapse with
// Garland-Heckbert plane quadrics, on the same meshes, for 100 contractions and for a reduction to
// half the triangles; the references aim for our triangle count. Our rows name every reference
// (bench/run sets each figure beside theirs). Every run reports, as shares of the bounding-box
// diagonal, the mean and largest distance of the source vertices from its result (mean_dev,
// max_dev) and the symmetric distance between the two surfaces, sampled at the vertices and seven
// points of every triangle in both directions (sym_mean: the mean of both directions' means;
// sym_max: the larger maximum).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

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

template <class F>
void Measure(benchmark::State& state, const Subject& s, const std::string& key, F run) {
  MeshPtr result;
  for (auto _ : state) {
    result = run();
    benchmark::DoNotOptimize(result.get());
  }
  geometry::DistanceStats d = Deviation(*s.mesh, *result);
  state.SetItemsProcessed(state.iterations() * s.mesh->TriangleCount());
  state.counters["tris_out"] = result->TriangleCount();
  state.counters["mean_dev_diag"] = d.mean;
  state.counters["max_dev_diag"] = d.max;
  geometry::DistanceStats sym = Symmetric(s, *result);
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

void Register(const Subject& (*subject)()) {
  const std::string n = subject().name;
  for (const char* work : {"100", "half"}) {
    const bool half = std::string(work) == "half";
    const std::string base = n + "/" + work;
    benchmark::RegisterBenchmark((base + "/openmesh").c_str(), [=](benchmark::State& st) {
      const Subject& s = subject();
      int target = HalfTarget(s);
      Measure(st, s, base + "/openmesh", [&] {
        return half ? reference::OpenMeshDecimate(*s.mesh, 0, target) : reference::OpenMeshDecimate(*s.mesh, 100, 0);
      });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/meshopt").c_str(), [=](benchmark::State& st) {
      const Subject& s = subject();
      int target = half ? HalfTarget(s) : s.mesh->TriangleCount() - 200;
      Measure(st, s, base + "/meshopt", [&] { return reference::MeshoptSimplify(*s.mesh, target); });
    })->Unit(benchmark::kMillisecond);
#if defined(SB_BENCH_CGAL)
    benchmark::RegisterBenchmark((base + "/cgal").c_str(), [=](benchmark::State& st) {
      const Subject& s = subject();
      int target = half ? HalfTarget(s) : s.mesh->TriangleCount() - 200;
      Measure(st, s, base + "/cgal", [&] { return reference::CgalSimplify(*s.mesh, target); });
    })->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark((base + "/ours").c_str(), [=](benchmark::State& st) {
      const Subject& s = subject();
      // Precise pairing, soft edges: one shared vertex per position, like the references' output.
      MeshProperties mp{0, half ? s.mesh->TriangleCount() / 4 / 25.0f : 4.0f, 1};
      Measure(st, s, base + "/ours", [&] { return SimplifyCollider(*s.mesh, mp).mesh; });
    })->Unit(benchmark::kMillisecond);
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
