// Collider simplification: our whole pipeline (steps 1-8 of the geometry facility) against
// OpenMesh's decimater and meshoptimizer on the same meshes, for 100 contractions and for a
// reduction to half the triangles. Each reference runs first; our runs then report their time as
// a ratio to it, and every run reports the mean and largest distance of the source vertices from
// its result as a share of the bounding-box diagonal. A summary table goes to stderr.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "authoring/collider/collider_simplification.h"
#include "platform/geometry/surface_distance.h"
#include "tests/platform/geometry/mesh_fixtures.h"
#include "tests/platform/geometry/reference_simplifiers.h"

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

struct Row {
  double ms = 0;
  int triangles = 0;
  double mean = 0, max = 0;
};
std::map<std::string, Row> g_rows;  // "closed/100/ours" -> figures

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
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    result = run();
    benchmark::DoNotOptimize(result.get());
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
              std::max<int64_t>(1, state.iterations());
  geometry::DistanceStats d = Deviation(*s.mesh, *result);
  Row row{ms, result->TriangleCount(), d.mean, d.max};
  g_rows[key] = row;
  state.SetItemsProcessed(state.iterations() * s.mesh->TriangleCount());
  state.counters["tris_out"] = row.triangles;
  state.counters["mean_dev"] = d.mean;
  state.counters["max_dev"] = d.max;
  std::string base = key.substr(0, key.rfind('/'));
  for (const char* ref : {"openmesh", "meshopt"}) {
    auto it = g_rows.find(base + "/" + ref);
    if (key.ends_with("/ours") && it != g_rows.end()) state.counters[std::string("x_") + ref] = ms / it->second.ms;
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::fprintf(stderr, "\nbench_geometry: collider simplification, whole pipeline (deviation = share of bbox diagonal)\n");
  std::fprintf(stderr, "%-14s %-9s %10s %9s %12s %12s %10s %10s\n", "case", "who", "ms", "tris", "mean dev",
               "max dev", "x openmesh", "x meshopt");
  for (const auto& [key, row] : g_rows) {
    std::string base = key.substr(0, key.rfind('/')), who = key.substr(key.rfind('/') + 1);
    auto ratio = [&](const char* ref) {
      auto it = g_rows.find(base + "/" + ref);
      return it == g_rows.end() ? 0.0 : row.ms / it->second.ms;
    };
    std::fprintf(stderr, "%-14s %-9s %10.2f %9d %12.3e %12.3e %10.3f %10.3f\n", base.c_str(), who.c_str(), row.ms,
                 row.triangles, row.mean, row.max, ratio("openmesh"), ratio("meshopt"));
  }
  return 0;
}
