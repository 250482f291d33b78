// Path tool rebuilds: a 100-segment path with a 1,000-vertex source mesh (about 100 copies,
// 100,000 output vertices), fast against the plain step-by-step reference, and the arc-length
// tables alone.
#include <benchmark/benchmark.h>

#include "authoring/path/path_extrusion.h"
#include "platform/core/log.h"
#include "tests/fixtures/path_reference.h"
#include "tests/fixtures/path_test_util.h"

namespace {

using namespace sb;

constexpr float kMeshLength = 4.0f;

struct Workload {
  Mesh source = pathtest::MakeFence(kMeshLength, 10, 100);
  std::vector<Vector3> path = pathtest::WindingPath(100, kMeshLength * 1.004f);
};

const Workload& Load() {
  static const Workload w;
  return w;
}

void Count(benchmark::State& state, int vertices, int copies) {
  state.SetItemsProcessed(state.iterations() * vertices);
  state.counters["out_vertices"] = vertices;
  state.counters["copies"] = copies;
}

void Setup(PathExtrusion& p) {
  const Workload& w = Load();
  p.CreateNewPath();
  p.bezier.points = w.path;
  p.mesh = std::make_shared<Mesh>(w.source);
}

// UpdateMesh: sample points, frames, the generated mesh and the collider.
void BM_PathRebuild(benchmark::State& state) {
  PathExtrusion p;
  Setup(p);
  p.UpdateNewMesh();
  for (auto _ : state) {
    p.UpdateMesh();
    benchmark::DoNotOptimize(p.generatedMesh->vertices.data());
  }
  Count(state, p.VertCount, p.bezier.NumMeshes);
}
BENCHMARK(BM_PathRebuild)->Unit(benchmark::kMillisecond);

// UpdateNewMesh: reading the source mesh as well; the same work as the reference below.
void BM_PathReadAndRebuild(benchmark::State& state) {
  PathExtrusion p;
  Setup(p);
  for (auto _ : state) {
    p.UpdateNewMesh();
    benchmark::DoNotOptimize(p.generatedMesh->vertices.data());
  }
  Count(state, p.VertCount, p.bezier.NumMeshes);
}
BENCHMARK(BM_PathReadAndRebuild)->Unit(benchmark::kMillisecond);

// The straightforward implementation: fresh lists, linear scans, bit-identical results; with
// argument 1 it also works the frame out per output vertex.
void BM_PathReadAndRebuildReference(benchmark::State& state) {
  const Workload& w = Load();
  const Mesh cube = *Mesh::Cube();
  int vertices = 0, copies = 0;
  for (auto _ : state) {
    ref::Result r = ref::Extrude(w.path, w.source, ExtrusionAxis::Z, Vector3(), cube, state.range(0) != 0);
    vertices = r.mesh.VertexCount();
    copies = r.lengths.numMeshes;
    benchmark::DoNotOptimize(r.mesh.vertices.data());
  }
  Count(state, vertices, copies);
}
BENCHMARK(BM_PathReadAndRebuildReference)->ArgName("framePerVertex")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PathReferenceLengths(benchmark::State& state) {
  Bezier b;
  b.points = Load().path;
  std::vector<float> tables;
  for (auto _ : state) {
    b.ReferenceLengthsInto(tables);
    benchmark::DoNotOptimize(tables.data());
  }
  state.SetItemsProcessed(state.iterations() * b.NumSegments());
}
BENCHMARK(BM_PathReferenceLengths)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
