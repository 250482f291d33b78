#include "platform/rope/rope_physics.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace sb {

namespace {

bool Overlaps(const Bounds& a, const Bounds& b) {
  Vector3 amin = a.Min(), amax = a.Max(), bmin = b.Min(), bmax = b.Max();
  return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
         amax.z >= bmin.z;
}

}  // namespace

bool PhysicsRopeCollision::Prepare(const Bounds& swept) {
  boxes_.clear();
  others_.clear();
  if (!world_) return false;
  float reach = swept.extents.Magnitude();
  for (Collider* c : world_->OverlapSphere(swept.center, reach, layerMask_, false)) {
    Rigidbody* rb = c->attachedRigidbody();
    if (rb && !rb->isKinematic) continue;
    if (!Overlaps(c->bounds(), swept)) continue;
    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
      Transform* t = c->transform();
      Vector3 s = t->lossyScale();
      Box b;
      b.rotation = t->rotation();
      b.inverse = b.rotation.Inverse();
      b.center = t->TransformPoint(box->center);
      b.half = {std::fabs(box->size.x * s.x) * 0.5f, std::fabs(box->size.y * s.y) * 0.5f,
                std::fabs(box->size.z * s.z) * 0.5f};
      const Vector3 ax = b.rotation * Vector3{b.half.x, 0, 0}, ay = b.rotation * Vector3{0, b.half.y, 0},
                    az = b.rotation * Vector3{0, 0, b.half.z};
      b.reach = {std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                 std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
      boxes_.push_back(b);
    } else {
      others_.push_back(c->bounds());
    }
  }
  return !boxes_.empty() || !others_.empty();
}

// In the box's frame the sphere's centre must stay out of the box grown by the radius. A path
// from outside that enters it (or crosses it entirely) stops on the face it entered by and keeps
// its motion along that face.
bool PhysicsRopeCollision::ResolveBox(const Box& b, Vector3 from, Vector3& to, float radius,
                                      Vector3& normal) const {
  Vector3 h = b.half + Vector3::One() * radius;
  Vector3 lf = b.inverse * (from - b.center);
  Vector3 lt = b.inverse * (to - b.center);
  auto inside = [&](Vector3 p) {
    return std::fabs(p.x) < h.x && std::fabs(p.y) < h.y && std::fabs(p.z) < h.z;
  };
  int axis = -1;
  float side = 0;
  if (inside(lf)) {
    if (!inside(lt)) return false;
    // Started inside (the box moved onto the particle): leave by the nearest face.
    float best = 1e30f;
    for (int a = 0; a < 3; ++a) {
      float depth = h[a] - std::fabs(lt[a]);
      if (depth < best) best = depth, axis = a, side = lt[a] >= 0 ? 1.0f : -1.0f;
    }
  } else {
    // Slab test of the segment lf -> lt.
    float enter = 0, exit = 1;
    int enterAxis = -1;
    float enterSide = 0;
    Vector3 d = lt - lf;
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(d[a]) < 1e-12f) {
        if (std::fabs(lf[a]) >= h[a]) return false;
        continue;
      }
      float t0 = (-h[a] - lf[a]) / d[a], t1 = (h[a] - lf[a]) / d[a];
      float s = -1;
      if (t0 > t1) std::swap(t0, t1), s = 1;
      if (t0 > enter) enter = t0, enterAxis = a, enterSide = s;
      exit = std::min(exit, t1);
      if (enter > exit) return false;
    }
    if (enterAxis < 0) return false;
    axis = enterAxis;
    side = enterSide;
  }
  lt[axis] = side * h[axis];
  to = b.center + b.rotation * lt;
  Vector3 n;
  n[axis] = side;
  normal = b.rotation * n;
  return true;
}

bool PhysicsRopeCollision::Resolve(Vector3 from, Vector3& to, float radius, Vector3& normal) {
  bool changed = false;
  // Two passes settle corners where a push out of one box lands in its neighbour.
  for (int pass = 0; pass < 2; ++pass) {
    bool any = false;
    for (const Box& b : boxes_) {
      // Most boxes near the rope are far from any one particle's path: a world-axis box test
      // (with room to spare for the rounding of the exact test) leaves them out.
      const float slack = 0.01f + 1e-5f * (std::fabs(b.center.x) + std::fabs(b.center.y) + std::fabs(b.center.z));
      bool apart = false;
      for (int a = 0; a < 3 && !apart; ++a) {
        const float lo = std::min(from[a], to[a]) - radius, hi = std::max(from[a], to[a]) + radius;
        apart = lo > b.center[a] + b.reach[a] + slack || hi < b.center[a] - b.reach[a] - slack;
      }
      if (!apart) any |= ResolveBox(b, from, to, radius, normal);
    }
    changed |= any;
    if (!any) break;
  }
  if (!others_.empty() && world_) {
    Bounds path = Bounds::FromMinMax(Vector3::Min(from, to), Vector3::Max(from, to));
    path.extents += Vector3::One() * radius;
    bool near = false;
    for (const Bounds& o : others_) near |= Overlaps(o, path);
    if (near) {
      Vector3 d = to - from;
      float len = d.Magnitude();
      RaycastHit hit;
      if (len > 1e-6f && world_->SphereCast(from, radius, d / len, len, layerMask_, &hit, false)) {
        Rigidbody* rb = hit.rigidbody();
        if (!rb || rb->isKinematic) {
          to = from + d * (std::max(hit.distance - 1e-3f, 0.0f) / len);
          normal = hit.normal;
          changed = true;
        }
      }
      Vector3 push = world_->SpherePushOut(to, radius, layerMask_);
      if (push.SqrMagnitude() > 0) {
        to += push;
        normal = push.Normalized();
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace sb
