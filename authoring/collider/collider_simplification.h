// The collider optimizer's settings and its simplification run, without the scene object around
// them, so the component, the command-line tool and the benchmarks share one code path.
#pragma once

#include <cstdint>
#include <string>

#include "platform/render/mesh.h"

namespace sb {

struct MeshProperties {
  // 0 precise pairing, 1 fast pairing, 2 no pairing (see platform/geometry/half_edge_mesh.h).
  int32_t connectingMode = 0;
  // Edges to contract: optimizationFactor x 25, truncated toward zero.
  float optimizationFactor = 0;
  // 0 hard edges, 1 soft edges, 2 hard and soft edges.
  int32_t meshStyle = 0;
};

// optimizationFactor x 25 in single precision, truncated toward zero; values beyond the int
// range saturate. Only meaningful for a finite, non-negative factor.
int ContractionsForFactor(float optimizationFactor);

// Empty when the settings are usable; otherwise one line saying which field is wrong and why.
std::string MeshPropertiesProblem(const MeshProperties& mp);

struct ColliderSimplification {
  // The simplified collision mesh named "Simplified Collider", or null when the initial mesh is
  // to be used: no contraction requested, or bad input (then warning says why).
  MeshPtr mesh;
  int contractions = 0;
  std::string warning;
};

// Runs the geometry facility's eight steps on initMesh (never modified). A negative or
// non-finite factor, an unknown mode or style, and a mesh that cannot be simplified (empty,
// non-finite, bad indices, only degenerate triangles) give a warning and no mesh, as does a result
// without triangles (the simplifier keeps the last faces of every part, so this is a safeguard).
ColliderSimplification SimplifyCollider(const Mesh& initMesh, const MeshProperties& mp);

}  // namespace sb
