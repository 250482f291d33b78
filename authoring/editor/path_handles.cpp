/*
 * Turns pointer input into edits of a Bezier path and draws the path as lines. PickHandle chooses
 * an index, HandleDrag::Begin fixes the plane and start positions, Update moves the points, and
 * End or Cancel closes the drag. Each Update measures from the start positions, so rounding errors
 * don't add up over a long drag.
 */
#include "authoring/editor/path_handles.h"

#include <cmath>
#include <limits>

namespace sb {

// Anchors sit at multiples of 3: a path of 7 points has anchors 0, 3 and 6.
std::vector<PathHandle> PathHandles(const Bezier& path) {
  std::vector<PathHandle> out;
  out.reserve(path.points.size());
  for (int i = 0; i < path.NumPoints(); ++i) out.push_back({i, i % 3 == 0, path.points[i]});
  return out;
}

int PickHandle(const Bezier& path, const std::function<Vector3(Vector3)>& project, Vector2 pointer,
               float radiusPixels) {
  int best = -1;
  float bestDist = std::numeric_limits<float>::infinity(), bestDepth = 0;
  for (int i = 0; i < path.NumPoints(); ++i) {
    Vector3 s = project(path.points[i]);
    if (!s.IsFinite() || s.z <= 0) continue;
    float d = (Vector2(s.x, s.y) - pointer).Magnitude();
    if (d > radiusPixels) continue;
    // Distances within 0.001 pixel count as a tie. Two handles 4 pixels away at depths 10 and 6
    // give the one at depth 6, whatever their order.
    if (d < bestDist - 1e-3f || (std::fabs(d - bestDist) <= 1e-3f && s.z < bestDepth)) {
      best = i;
      bestDist = d;
      bestDepth = s.z;
    }
  }
  return best;
}

// From (0, 10, 0) looking along (0, -1, 0) at the plane y = 0, denom is -1 and t is 10. A zero
// normal fails as parallel. Use *hit only on true, since it is written before the last check.
bool IntersectPlane(const Ray& ray, Vector3 planePoint, Vector3 planeNormal, Vector3* hit) {
  Vector3 n = planeNormal.Normalized();
  float denom = Vector3::Dot(ray.direction, n);
  if (std::fabs(denom) < 1e-6f) return false;
  float t = Vector3::Dot(planePoint - ray.origin, n) / denom;
  if (!std::isfinite(t) || t < 0) return false;
  *hit = ray.origin + ray.direction * t;
  return hit->IsFinite();
}

bool HandleDrag::Begin(const Bezier& path, int index, const Ray& ray, Vector3 viewForward, DragPlane plane) {
  // Any earlier drag ends here, and index_ is set again only at the end, so a failed Begin leaves
  // the drag inactive.
  index_ = -1;
  if (index < 0 || index >= path.NumPoints()) return false;
  Vector3 p = path.points[index];
  Vector3 normal = plane == DragPlane::Horizontal ? Vector3::Up() : viewForward;
  if (normal.Normalized() == Vector3::Zero()) return false;
  Vector3 hit;
  if (!IntersectPlane(ray, p, normal, &hit)) return false;
  planePoint_ = p;
  planeNormal_ = normal;
  grabOffset_ = p - hit;
  carried_ = {index};
  // In a path of 7 points, anchor 3 carries {3, 2, 4} and anchor 0 carries {0, 1}, having no point
  // before it.
  if (index % 3 == 0) {
    if (index - 1 >= 0) carried_.push_back(index - 1);
    if (index + 1 < path.NumPoints()) carried_.push_back(index + 1);
  }
  startPositions_.clear();
  for (int i : carried_) startPositions_.push_back(path.points[i]);
  moved_ = false;
  index_ = index;
  return true;
}

bool HandleDrag::Update(Bezier& path, const Ray& ray) {
  if (!active()) return false;
  // The path may have been changed under the drag (an undo, a new path): stop quietly.
  for (int i : carried_)
    if (i >= path.NumPoints()) {
      index_ = -1;
      return false;
    }
  Vector3 hit;
  if (!IntersectPlane(ray, planePoint_, planeNormal_, &hit)) return false;
  // Entry 0 is the grabbed point. If it starts at x = 5 and was grabbed at 4.8, the offset is 0.2;
  // a hit at 7.8 then gives a delta of 3 for all carried points.
  Vector3 delta = hit + grabOffset_ - startPositions_[0];
  bool any = false;
  for (size_t k = 0; k < carried_.size(); ++k) {
    Vector3 to = startPositions_[k] + delta;
    if (path.points[carried_[k]] == to) continue;
    path.MovePoint(carried_[k], to);
    any = true;
  }
  moved_ = moved_ || any;
  return any;
}

bool HandleDrag::End() {
  // Read before index_ is cleared, because active() depends on it.
  bool moved = active() && moved_;
  index_ = -1;
  return moved;
}

// Points that no longer exist in the path are skipped.
void HandleDrag::Cancel(Bezier& path) {
  if (!active()) return;
  for (size_t k = 0; k < carried_.size(); ++k)
    if (carried_[k] < path.NumPoints()) path.MovePoint(carried_[k], startPositions_[k]);
  index_ = -1;
}

void AppendPathOverlay(const Bezier& path, int selectedHandle, int hoveredHandle, float handleSize,
                       std::vector<OverlayLine>& out) {
  std::string why;
  if (!path.IsWellFormed(&why)) return;
  const Color curve(1.0f, 0.85f, 0.2f, 1), arm(0.6f, 0.6f, 0.65f, 1), anchor(0.2f, 0.6f, 1, 1),
      control(0.4f, 1, 0.5f, 1), selected(1, 0.5f, 0, 1), hovered(1, 1, 1, 1);
  constexpr int kSamples = 32;
  for (int s = 0; s < path.NumSegments(); ++s) {
    auto p = path.GetPointsInSegment(s);
    Vector3 prev = p[0];
    for (int k = 1; k <= kSamples; ++k) {
      Vector3 q = Bezier::GetPoint(p, static_cast<float>(k) / kSamples);
      out.push_back({prev, q, curve});
      prev = q;
    }
    out.push_back({p[0], p[1], arm});
    out.push_back({p[3], p[2], arm});
  }
  for (int i = 0; i < path.NumPoints(); ++i) {
    Vector3 c = path.points[i];
    Color col = i == selectedHandle ? selected : i == hoveredHandle ? hovered : (i % 3 == 0 ? anchor : control);
    // A handleSize of 1 gives anchors arms of 0.5 each way and control points 0.35.
    float h = (i % 3 == 0 ? handleSize : handleSize * 0.7f) * 0.5f;
    out.push_back({c - Vector3(h, 0, 0), c + Vector3(h, 0, 0), col});
    out.push_back({c - Vector3(0, h, 0), c + Vector3(0, h, 0), col});
    out.push_back({c - Vector3(0, 0, h), c + Vector3(0, 0, h), col});
  }
}

}  // namespace sb
