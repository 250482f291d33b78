// Maps a point set into the unit cube and back: p' = (p - minimum) / largestExtent, where
// minimum is the bounding-box minimum and largestExtent the box's largest side. Working in this
// frame makes the simplifier's tolerances independent of the model's units.
#pragma once

#include <span>
#include <vector>

#include "platform/core/math.h"

namespace sb::geometry {

class PointNormalizer {
 public:
  // An empty set, or one whose points all coincide, gets extent 1 (a pure translation), so
  // both directions stay finite.
  explicit PointNormalizer(std::span<const Vector3> points);

  Vector3 Minimum() const { return min_; }
  float LargestExtent() const { return extent_; }

  // Arithmetic in double, rounded once to float. Denormalize is the exact inverse formula;
  // Denormalize(Normalize(p)) differs from p only by the rounding of the normalised float,
  // at most about largestExtent * 2^-24 per axis.
  Vector3 Normalize(Vector3 p) const;
  Vector3 Denormalize(Vector3 p) const;
  void Normalize(std::vector<Vector3>& points) const;
  void Denormalize(std::vector<Vector3>& points) const;

 private:
  Vector3 min_;
  float extent_ = 1;
};

}  // namespace sb::geometry
