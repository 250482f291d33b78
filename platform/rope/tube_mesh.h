// A smooth tube along a polyline, for drawing a rope. The centre line passes through every
// point (a centripetal Catmull-Rom spline, which never loops or overshoots where points bunch
// up), and the rings follow rotation-minimising frames, so the tube does not twist.
//
// Texture coordinates: u runs once around the tube, v from 0 at the first point to 1 at the
// last, in proportion to arc length, so a material's texture scale sets how many times the
// texture repeats along the whole tube.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb {

struct TubeSettings {
  float radius = 0.06f;
  int sides = 8;            // vertices around a ring (at least 3)
  int subdivisions = 3;     // rings per input segment (at least 1)
  Vector2 uvScale{1, 1};    // multiplies both texture coordinates
};

// Rebuilds `mesh` (vertices, normals, uv, triangles, bounds) and marks it changed. Points closer
// together than a hundredth of the radius are merged. Fewer than two distinct points give an
// empty mesh.
void BuildTube(const std::vector<Vector3>& points, const TubeSettings& settings, Mesh& mesh);

// The smoothed centre line BuildTube uses: the input points with `subdivisions - 1` spline
// points between each pair.
std::vector<Vector3> SmoothCentreLine(const std::vector<Vector3>& points, int subdivisions,
                                      float mergeDistance);

}  // namespace sb
