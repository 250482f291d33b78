/*
 * Turns a platform mesh into a simpler one by way of an indexed form and a half-edge form.
 * Contraction runs in normalised coordinates, so one normaliser object must serve both before and
 * after it. Each early return leaves the outcome with an error text and no mesh.
 */
#include "platform/geometry/simplify_mesh.h"

#include <utility>

#include "platform/geometry/indexed_mesh.h"
#include "platform/geometry/normalizer.h"
#include "platform/geometry/quadric_simplifier.h"

namespace sb::geometry {

SimplifyOutcome SimplifyMesh(const Mesh& source, const SimplifySettings& settings) {
  SimplifyOutcome out;
  // Checked before any work, since the style is not used until step 6; an enum cast from an
  // integer can match none of the three.
  if (settings.sharing != VertexSharing::Hard && settings.sharing != VertexSharing::Soft &&
      settings.sharing != VertexSharing::HardSoft) {
    out.error = "unknown vertex sharing style " + std::to_string(static_cast<int>(settings.sharing));
    return out;
  }
  IndexedMesh indexed = IndexedMesh::FromMesh(source);               // 1
  for (const Vector3& v : indexed.vertices)
    if (!v.IsFinite()) {
      out.error = "the mesh has a non-finite vertex";  // before the normaliser sees it
      return out;
    }
  PointNormalizer normalizer(indexed.vertices);                       // 2
  normalizer.Normalize(indexed.vertices);                             // 3
  std::optional<HalfEdgeMesh> he = HalfEdgeMesh::Build(indexed, settings.pairing, &out.error);  // 4
  if (!he) return out;
  // maxError keeps its infinite default, so cost does not end the run early.
  QemOptions qem;                                                     // 5
  qem.maxContractions = settings.maxContractions;
  qem.normalizeTriangles = true;
  out.contractions = SimplifyQuadric(*he, qem).contractions;
  // Step 8 recalculates the normals, so step 6 leaves them out.
  IndexedMesh simplified = he->ToIndexedMesh(settings.indexedName, settings.sharing, /*withNormals=*/false);  // 6
  normalizer.Denormalize(simplified.vertices);                        // 7
  out.mesh = ToMesh(std::move(simplified), /*generateNormals=*/true, settings.meshName);  // 8
  return out;
}

}  // namespace sb::geometry
