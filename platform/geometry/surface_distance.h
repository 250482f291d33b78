// Distance from points to a triangle surface, through a bounding-volume hierarchy over the
// triangles. Used to measure how far a simplified mesh strays from its source.
#pragma once

#include <span>
#include <vector>

#include "platform/core/math.h"

namespace sb::geometry {

class SurfaceDistance {
 public:
  // Keeps copies; triangles with an index out of range are ignored.
  SurfaceDistance(std::span<const Vector3> vertices, std::span<const int> triangles);

  // Euclidean distance from p to the nearest triangle; +infinity when there is none.
  double Distance(Vector3 p) const;

 private:
  struct Node {
    float mn[3], mx[3];
    int first, count;  // leaf: triangles [first, first + count); inner: count 0, children first, first + 1
  };
  int Build(int begin, int end);

  std::vector<Vector3> v_;
  std::vector<int> tri_;      // three per triangle, in hierarchy order
  std::vector<Node> nodes_;
  std::vector<Vector3> centre_;
};

struct DistanceStats {
  double mean = 0;
  double max = 0;
};

// Mean and largest distance of the points from the surface.
DistanceStats PointsToSurface(std::span<const Vector3> points, const SurfaceDistance& surface);

// Distance of a triangle mesh's surface from another surface, sampled at its vertices and at
// seven points of each triangle (centroid, edge midpoints, and three interior points), so a
// result whose vertices all lie on the target but whose faces cut across it is still measured.
DistanceStats SurfaceToSurface(std::span<const Vector3> vertices, std::span<const int> triangles,
                               const SurfaceDistance& target);

}  // namespace sb::geometry
