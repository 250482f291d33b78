/*
 * Turns saved settings into one run of the mesh simplifier and decides whether its result can
 * serve as a collision mesh. SimplifyCollider checks the settings, works out the contraction limit
 * and calls geometry::SimplifyMesh. A null mesh in its answer tells the caller to use the initial
 * mesh, and a warning comes with it only when something went wrong.
 */
#include "authoring/collider/collider_simplification.h"

#include <cmath>
#include <limits>

#include "platform/geometry/simplify_mesh.h"

namespace sb {

int ContractionsForFactor(float optimizationFactor) {
  float edges = optimizationFactor * 25.0f;
  // The range test precedes the cast because converting a float that does not fit an int is
  // undefined. It is written as a negated comparison so that NaN, which compares false, is caught
  // as well.
  if (!(edges < 2147483648.0f)) return std::numeric_limits<int>::max();  // 2^31 and beyond, or NaN
  // A factor of 1.5 gives 37.5 and so 37 contractions.
  return static_cast<int>(edges);  // truncates toward zero
}

std::string MeshPropertiesProblem(const MeshProperties& mp) {
  if (!std::isfinite(mp.optimizationFactor) || mp.optimizationFactor < 0)
    return "optimizationFactor must be a finite number not below 0 (got " + std::to_string(mp.optimizationFactor) + ")";
  if (mp.connectingMode < 0 || mp.connectingMode > 2)
    return "connectingMode must be 0, 1 or 2 (got " + std::to_string(mp.connectingMode) + ")";
  if (mp.meshStyle < 0 || mp.meshStyle > 2)
    return "meshStyle must be 0, 1 or 2 (got " + std::to_string(mp.meshStyle) + ")";
  return "";
}

ColliderSimplification SimplifyCollider(const Mesh& initMesh, const MeshProperties& mp) {
  ColliderSimplification out;
  // Has to run first: a factor of -1 would otherwise become -25 edges and return below without a
  // warning, and the enum casts rely on values from 0 to 2.
  if (std::string problem = MeshPropertiesProblem(mp); !problem.empty()) {
    out.warning = problem + "; the collider keeps the initial mesh";
    return out;
  }
  int edges = ContractionsForFactor(mp.optimizationFactor);
  if (edges <= 0) return out;

  geometry::SimplifySettings settings;
  settings.maxContractions = edges;
  settings.pairing = static_cast<geometry::PairingMode>(mp.connectingMode);
  settings.sharing = static_cast<geometry::VertexSharing>(mp.meshStyle);
  settings.indexedName = "Simplified Mesh";
  settings.meshName = "Simplified Collider";
  geometry::SimplifyOutcome result = geometry::SimplifyMesh(initMesh, settings);
  if (!result.mesh) {
    out.warning = "cannot simplify mesh \"" + initMesh.name + "\": " + result.error +
                  "; the collider keeps the initial mesh";
    return out;
  }
  if (result.mesh->TriangleCount() == 0) {
    // An empty collision mesh gives the physics no shape at all: things fall through.
    out.warning = "simplifying mesh \"" + initMesh.name + "\" left no triangles; the collider keeps the initial mesh";
    return out;
  }
  out.mesh = std::move(result.mesh);
  out.contractions = result.contractions;
  return out;
}

}  // namespace sb
