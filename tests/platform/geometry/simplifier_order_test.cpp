// The contraction order is a contract: stored collider meshes are regenerated from their saved
// settings and must come out the same, so any change to the simplifier's speed must leave every
// result identical. Each case's fingerprint (the live triangles, the positions of their vertices,
// the number of contractions and the last cost) was taken from the simplifier when the order was
// fixed; a differing fingerprint means the order or the placement changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/geometry/half_edge_mesh.h"
#include "platform/geometry/normalizer.h"
#include "platform/geometry/quadric_simplifier.h"
#include "tests/fixtures/mesh_fixtures.h"

namespace sb::geometry {
namespace {

struct Fingerprint {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(T v) { Add(&v, sizeof v); }
};

uint64_t Simplified(const Mesh& m, PairingMode mode, const QemOptions& options, int* contractions) {
  std::string error;
  IndexedMesh im = IndexedMesh::FromMesh(m);
  PointNormalizer(im.vertices).Normalize(im.vertices);
  auto he = HalfEdgeMesh::Build(im, mode, &error);
  EXPECT_TRUE(he) << error;
  if (!he) return 0;
  QemResult r = SimplifyQuadric(*he, options);
  *contractions = r.contractions;
  Fingerprint f;
  f.Add(r.contractions);
  f.Add(r.lastCost);
  for (int face = 0; face < he->FaceSlots(); ++face) {
    if (!he->faceAlive[face]) continue;
    f.Add(face);
    for (int k = 0; k < 3; ++k) {
      int v = he->corner[3 * face + k];
      f.Add(v);
      f.Add(he->positions[v]);
    }
  }
  return f.h;
}

TEST(QuadricSimplifierOrder, ResultsStayIdentical) {
  struct Case {
    const char* mesh;
    MeshPtr source;
    PairingMode mode;
    int contractions;
    bool normalize, optimal;
    uint64_t expected;
    double maxError = std::numeric_limits<double>::infinity();
  };
  const Case cases[] = {
      // Halving the benchmark's meshes (50,000 triangles each), as the collider pipeline does.
      {"big torus", fixtures::BumpyTorus(250, 100), PairingMode::Precise, 12500, true, false, 0xf7a45bd753483f0f},
      {"big scan", fixtures::NoisyScan(159), PairingMode::Precise, 12482, true, false, 0x53f7b0ffd3d46880},
      // Until nothing more can be contracted: every entry is taken, down to the last ones.
      {"big torus, to the end", fixtures::BumpyTorus(250, 100), PairingMode::Precise, 30000, true, false,
       0x2d5a59fffb251391},
      // Flat faces: thousands of edges share a cost, so the vertex ids decide between them.
      {"big cube", fixtures::GridCube(40), PairingMode::Precise, 8000, true, false, 0xd5cad48674074aca},
      {"big cube", fixtures::GridCube(40), PairingMode::None, 9000, true, false, 0x4c32090085e5948c},
      {"big cube", fixtures::GridCube(40), PairingMode::Fast, 8000, false, true, 0xe9528e2198de81c4},
      {"torus", fixtures::BumpyTorus(40, 16, 0.08f, 0.01f), PairingMode::Precise, 640, true, false, 0xf8372c09842b0c94},
      {"torus", fixtures::BumpyTorus(40, 16, 0.08f, 0.01f), PairingMode::Precise, 1200, true, true, 0x88a4bf99532fb49d},
      {"torus", fixtures::BumpyTorus(40, 16, 0.08f, 0.01f), PairingMode::Fast, 1000, false, false, 0x89528e575a854841},
      {"scan", fixtures::NoisyScan(30), PairingMode::Precise, 840, true, false, 0xccbbf1ab61ef9c53},
      {"scan", fixtures::NoisyScan(30), PairingMode::Fast, 700, true, true, 0xbd7e44d1473c4d10},
      {"scan", fixtures::NoisyScan(30), PairingMode::None, 800, true, false, 0xb3c913c497bce6e9},
      {"cube", fixtures::GridCube(6), PairingMode::Precise, 200, true, false, 0xa72a3c35c5e44583},
      {"cube", fixtures::GridCube(6), PairingMode::Fast, 200, true, false, 0x2197478037fcc33a},
      {"cube", fixtures::GridCube(6), PairingMode::None, 150, false, true, 0x8ffda194644a307c},
      {"damaged torus", fixtures::DamagedTorus(), PairingMode::Precise, 150, true, false, 0xafb6b5d66531786a},
      {"damaged torus", fixtures::DamagedTorus(), PairingMode::None, 150, true, false, 0xc5b497b473173870},
      {"scan, error limit", fixtures::NoisyScan(30), PairingMode::Precise, 840, true, false, 0x9ca2a108ebd3e0e0, 2e-7},
  };
  for (const Case& c : cases) {
    int made = 0;
    uint64_t got = Simplified(*c.source, c.mode, {.maxContractions = c.contractions, .maxError = c.maxError,
                                                  .normalizeTriangles = c.normalize, .optimalPlacement = c.optimal}, &made);
    EXPECT_EQ(got, c.expected) << c.mesh << " mode " << static_cast<int>(c.mode) << " normalize " << c.normalize
                               << " optimal " << c.optimal << ": " << made << " contractions, fingerprint 0x" << std::hex
                               << got;
  }
}

}  // namespace
}  // namespace sb::geometry
