// Quadric-error-metric edge contraction (Garland and Heckbert) on a HalfEdgeMesh, in place.
//
// Each vertex carries the sum of the plane quadrics of its triangles (plus, where pairing found
// borders, planes through each border edge perpendicular to its triangle, weighted so borders
// stay put). Every edge is costed by the combined quadric at the merged vertex's position: by
// default the better of the two end points, so surviving vertices stay on the source surface
// (this gives the lowest mean deviation from the source); with optimalPlacement the quadric's
// minimum when it is well defined and near the edge, else the best point on the edge (lower
// largest deviation, but every merged vertex leaves the source surface). Each edge has one
// entry; the cheapest (cost, then vertex ids) is contracted first. The cheapest few entries are
// kept in an indexed heap and the rest unordered beside it, so the heap stays small enough for
// the cache; the order is that of one heap over all edges. After a contraction only the edges
// around the merged vertex are re-costed, in place.
//
// A contraction is refused when it would change the topology (the two vertices' common neighbours
// must be exactly the third corners of the triangles on the edge; an inner edge between two
// border vertices is kept), or turn any surviving triangle by more than about 84 degrees or to
// zero area, or take a connected part below its last faces (a closed part keeps at least a
// tetrahedron, an open part at least one triangle), so a result is never empty. A refused edge is
// dropped until a contraction next to it re-costs it.
#pragma once

#include <limits>

#include "platform/geometry/half_edge_mesh.h"

namespace sb::geometry {

struct QemOptions {
  int maxContractions = 0;
  // Stop before the first contraction costing more than this (in squared units of the mesh).
  double maxError = std::numeric_limits<double>::infinity();
  // On: each triangle adds its unit-normal plane weighted by its area, so costs are squared
  // distances summed over the surface. Off: the raw cross-product plane, which lets large
  // triangles dominate (weight four times the squared area).
  bool normalizeTriangles = true;
  bool optimalPlacement = false;
};

struct QemResult {
  int contractions = 0;
  double lastCost = 0;  // cost of the last contraction made
};

QemResult SimplifyQuadric(HalfEdgeMesh& mesh, const QemOptions& options);

}  // namespace sb::geometry
