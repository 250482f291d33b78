/*
 * Measures a point set's bounding box once, in the constructor, then applies that shift and
 * uniform scale in either direction. The vector overloads work in place through the single-point
 * ones, so both give the same floats.
 */
#include "platform/geometry/normalizer.h"

#include <algorithm>

namespace sb::geometry {

namespace {
// Like std::fmin / std::fmax (a NaN loses to a number), without the library call.
inline float Lower(float m, float v) { return (v < m || m != m) ? v : m; }
inline float Higher(float m, float v) { return (v > m || m != m) ? v : m; }
}  // namespace

PointNormalizer::PointNormalizer(std::span<const Vector3> points) {
  if (points.empty()) return;
  Vector3 mn = points[0], mx = points[0];
  for (const Vector3& p : points) {
    mn = {Lower(mn.x, p.x), Lower(mn.y, p.y), Lower(mn.z, p.z)};
    mx = {Higher(mx.x, p.x), Higher(mx.y, p.y), Higher(mx.z, p.z)};
  }
  min_ = mn;
  float e = std::max({mx.x - mn.x, mx.y - mn.y, mx.z - mn.z});
  // One extent serves all three axes, which keeps proportions: a box of 4 by 2 by 1 becomes 1 by
  // 0.5 by 0.25. A difference that overflows to infinity also falls back to 1.
  extent_ = (e > 0 && std::isfinite(e)) ? e : 1.0f;
}

Vector3 PointNormalizer::Normalize(Vector3 p) const {
  double e = extent_;
  return {static_cast<float>((double(p.x) - min_.x) / e), static_cast<float>((double(p.y) - min_.y) / e),
          static_cast<float>((double(p.z) - min_.z) / e)};
}

Vector3 PointNormalizer::Denormalize(Vector3 p) const {
  double e = extent_;
  return {static_cast<float>(double(p.x) * e + min_.x), static_cast<float>(double(p.y) * e + min_.y),
          static_cast<float>(double(p.z) * e + min_.z)};
}

void PointNormalizer::Normalize(std::vector<Vector3>& points) const {
  for (Vector3& p : points) p = Normalize(p);
}

void PointNormalizer::Denormalize(std::vector<Vector3>& points) const {
  for (Vector3& p : points) p = Denormalize(p);
}

}  // namespace sb::geometry
