/*
 * Turns a polyline into a tube mesh with open ends. BuildTube has SmoothCentreLine drop unusable
 * points and add spline points, then gives each point of that line a tangent, a normal carried on
 * from the previous ring, and an arc length for v. The vertices are written ring by ring and the
 * triangles find them by index arithmetic, so the vertex order and that arithmetic must change
 * together. Nothing is kept between calls except what goes into the mesh.
 */
#include "platform/rope/tube_mesh.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {

// Centripetal Catmull-Rom point between p1 and p2 at u in [0, 1] (Barry-Goldman pyramid).
Vector3 CentripetalPoint(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float u) {
  // Knots are spaced by the square root of the distance. The floor keeps the spacing at 0.001 or
  // more, so mix does not divide by zero when two points coincide.
  auto knot = [](float ti, Vector3 a, Vector3 b) {
    return ti + std::sqrt(std::max(Vector3::Distance(a, b), 1e-6f));
  };
  float t0 = 0, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
  float t = t1 + (t2 - t1) * u;
  auto mix = [](Vector3 a, Vector3 b, float ta, float tb, float tt) {
    return a * ((tb - tt) / (tb - ta)) + b * ((tt - ta) / (tb - ta));
  };
  Vector3 a1 = mix(p0, p1, t0, t1, t), a2 = mix(p1, p2, t1, t2, t), a3 = mix(p2, p3, t2, t3, t);
  Vector3 b1 = mix(a1, a2, t0, t2, t), b2 = mix(a2, a3, t1, t3, t);
  return mix(b1, b2, t1, t2, t);
}

Vector3 AnyPerpendicular(Vector3 t) {
  // Crossing Up with a nearly vertical t would give a vector close to zero, so Right takes over
  // from 0.9 on. This expects t to have unit length.
  Vector3 axis = std::fabs(t.y) < 0.9f ? Vector3::Up() : Vector3::Right();
  return Vector3::Cross(axis, t).Normalized();
}

}  // namespace

std::vector<Vector3> SmoothCentreLine(const std::vector<Vector3>& points, int subdivisions,
                                      float mergeDistance) {
  std::vector<Vector3> p;
  p.reserve(points.size());
  for (const Vector3& q : points) {
    if (!q.IsFinite()) continue;
    // Compares with the last point kept, not the last one read, so a run of tiny steps still
    // yields a point once it has drifted far enough.
    if (p.empty() || Vector3::Distance(p.back(), q) > mergeDistance) p.push_back(q);
  }
  if (p.size() < 2) return p;
  subdivisions = std::max(subdivisions, 1);
  std::vector<Vector3> out;
  // Four kept points with 3 subdivisions give 3 * 3 + 1 = 10 points.
  out.reserve((p.size() - 1) * subdivisions + 1);
  const size_t n = p.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    Vector3 p1 = p[i], p2 = p[i + 1];
    // The ends lack an outer neighbour, so one is mirrored: p1 at x = 0 and p2 at x = 1 put p0 at
    // x = -1.
    Vector3 p0 = i > 0 ? p[i - 1] : p1 * 2.0f - p2;
    Vector3 p3 = i + 2 < n ? p[i + 2] : p2 * 2.0f - p1;
    out.push_back(p1);
    for (int k = 1; k < subdivisions; ++k)
      out.push_back(CentripetalPoint(p0, p1, p2, p3, static_cast<float>(k) / subdivisions));
  }
  out.push_back(p.back());
  return out;
}

void BuildTube(const std::vector<Vector3>& points, const TubeSettings& settings, Mesh& mesh) {
  mesh.vertices.clear();
  mesh.normals.clear();
  mesh.uv.clear();
  mesh.colors.clear();
  mesh.triangles.clear();
  const float radius = std::max(settings.radius, 1e-4f);
  const int sides = std::max(settings.sides, 3);
  std::vector<Vector3> c = SmoothCentreLine(points, settings.subdivisions, radius * 0.01f);
  const int rings = static_cast<int>(c.size());
  if (rings < 2) {
    mesh.RecalculateBounds();
    return;
  }

  std::vector<Vector3> tangent(rings);
  for (int i = 0; i < rings; ++i) {
    // Central difference, which the clamped indices turn into a one-sided one at both ends. It is
    // zero where the line doubles back onto the same point, hence the fallback below.
    Vector3 d = c[std::min(i + 1, rings - 1)] - c[std::max(i - 1, 0)];
    tangent[i] = d.Normalized();
    if (tangent[i] == Vector3{}) tangent[i] = i > 0 ? tangent[i - 1] : Vector3::Forward();
  }
  // Rotation-minimising frames by double reflection.
  std::vector<Vector3> normal(rings);
  normal[0] = AnyPerpendicular(tangent[0]);
  for (int i = 0; i + 1 < rings; ++i) {
    // The first reflection carries the frame from this point to the next; the second turns the
    // reflected tangent onto the real next tangent, and the normal follows. Each is skipped when
    // its vector is too short to divide by.
    Vector3 v1 = c[i + 1] - c[i];
    float c1 = Vector3::Dot(v1, v1);
    Vector3 rL = normal[i], tL = tangent[i];
    if (c1 > 1e-12f) {
      rL = rL - v1 * (2.0f / c1 * Vector3::Dot(v1, rL));
      tL = tL - v1 * (2.0f / c1 * Vector3::Dot(v1, tL));
    }
    Vector3 v2 = tangent[i + 1] - tL;
    float c2 = Vector3::Dot(v2, v2);
    Vector3 r = c2 > 1e-12f ? rL - v2 * (2.0f / c2 * Vector3::Dot(v2, rL)) : rL;
    // Re-orthogonalise against rounding drift.
    r = (r - tangent[i + 1] * Vector3::Dot(r, tangent[i + 1])).Normalized();
    normal[i + 1] = r == Vector3{} ? AnyPerpendicular(tangent[i + 1]) : r;
  }

  std::vector<float> along(rings, 0);
  for (int i = 1; i < rings; ++i) along[i] = along[i - 1] + Vector3::Distance(c[i - 1], c[i]);
  const float total = along.back() > 0 ? along.back() : 1;

  const int ringVerts = sides + 1;  // the seam is duplicated for its texture coordinate
  mesh.vertices.reserve(rings * ringVerts);
  mesh.normals.reserve(rings * ringVerts);
  mesh.uv.reserve(rings * ringVerts);
  for (int i = 0; i < rings; ++i) {
    Vector3 n = normal[i], b = Vector3::Cross(tangent[i], n);
    float v = along[i] / total * settings.uvScale.y;
    for (int j = 0; j < ringVerts; ++j) {
      // The modulo gives the seam's second vertex exactly the angle of the first, so no crack
      // opens, while u below uses the plain j and reaches the full uvScale.x.
      float angle = 2.0f * kPi * static_cast<float>(j % sides) / static_cast<float>(sides);
      Vector3 out = n * std::cos(angle) + b * std::sin(angle);
      mesh.vertices.push_back(c[i] + out * radius);
      mesh.normals.push_back(out);
      mesh.uv.push_back({static_cast<float>(j) / sides * settings.uvScale.x, v});
    }
  }
  mesh.triangles.reserve((rings - 1) * sides * 6);
  for (int i = 0; i + 1 < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      // With 8 sides a ring has 9 vertices, so i = 1, j = 2 gives a = 11, b = 12, cc = 20, d = 21.
      int a = i * ringVerts + j, b = a + 1, cc = a + ringVerts, d = cc + 1;
      // Faces outward: cross(b - a, c - a) points away from the centre line.
      mesh.triangles.insert(mesh.triangles.end(), {a, b, cc, b, d, cc});
    }
  }
  mesh.RecalculateBounds();  // also marks the mesh changed
}

}  // namespace sb
