// Convex polyhedra in double precision for fracturing: the 3D convex hull of a point set,
// clipping by half-spaces, volume and centroid. Faces are convex polygons wound so that
// cross(v1 - v0, v2 - v0) points out of the solid.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace sb::convex {

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec() = default;
  Vec(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit Vec(Vector3 v) : x(v.x), y(v.y), z(v.z) {}
  Vector3 ToFloat() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec Cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const;
  Vec Normalized() const;
};

// The half-space n . x <= d (n unit length).
struct Plane {
  Vec n;
  double d = 0;
  double Distance(const Vec& p) const { return n.Dot(p) - d; }
};

struct Polyhedron {
  std::vector<Vec> vertices;
  std::vector<std::vector<int>> faces;

  bool Empty() const { return faces.size() < 4; }
  double Volume() const;
  Vec Centroid() const;  // of the solid, not of the vertices
  // Keeps the part where plane.Distance <= 0. eps: distances within it count as on the plane.
  // Returns false when nothing is left.
  bool Clip(const Plane& plane, double eps);
  // Drops vertices no face uses.
  void Compact();
  // Outward face planes.
  std::vector<Plane> Planes() const;
};

// Convex hull of the points. Fails (with a reason) when they are fewer than four distinct ones
// or span no volume (flat, a line, a point) at the relative tolerance, or are not finite.
bool Hull(const std::vector<Vector3>& points, Polyhedron* out, std::string* error);

// At most `limit` of the points whose hull keeps as much of the volume as a greedy choice can:
// the widest tetrahedron first, then each time the point farthest outside the hull so far.
// The result spans a subset of the input hull, so it never reaches outside it.
std::vector<Vec> ReducePoints(const std::vector<Vec>& points, int limit);

}  // namespace sb::convex
