// Collision shapes from collider descriptions, with the checks that keep bad meshes out of the world.
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

constexpr float kMinExtent = 1e-3f;

float MaxAbs(Vector3 s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }

bool Finite(Vector3 v) { return v.IsFinite(); }

// Margins: Bullet's default 0.04 is large next to small fragments; keep it under a tenth of the
// smallest extent so hulls do not grow visibly.
float MarginFor(float minExtent) { return std::clamp(0.1f * minExtent, 0.001f, 0.04f); }

// Four points spanning a volume, or false when the set is flat (or a line, or a point).
bool SpansVolume(const std::vector<btVector3>& p, float eps) {
  if (p.size() < 4) return false;
  const btVector3& a = p[0];
  size_t ib = 0;
  btScalar best = 0;
  for (size_t i = 1; i < p.size(); ++i)
    if (btScalar d = (p[i] - a).length2(); d > best) best = d, ib = i;
  if (best <= eps * eps) return false;
  btVector3 ab = (p[ib] - a).normalized();
  size_t ic = 0;
  best = 0;
  for (size_t i = 1; i < p.size(); ++i)
    if (btScalar d = ab.cross(p[i] - a).length2(); d > best) best = d, ic = i;
  if (best <= eps * eps) return false;
  btVector3 n = ab.cross(p[ic] - a).normalized();
  for (const btVector3& q : p)
    if (std::fabs(n.dot(q - a)) > eps) return true;
  return false;
}

}  // namespace

std::vector<btVector3> ReduceHullPoints(const std::vector<btVector3>& pts, int limit) {
  if (limit <= 0 || static_cast<int>(pts.size()) <= limit) return pts;
  std::vector<btVector3> out;
  std::vector<btScalar> dist(pts.size(), BT_LARGE_FLOAT);
  auto take = [&](size_t i) {
    out.push_back(pts[i]);
    for (size_t j = 0; j < pts.size(); ++j) dist[j] = std::min(dist[j], (pts[j] - pts[i]).length2());
  };
  // The extremes along each axis first, so the reduced hull keeps the full bounds.
  for (int axis = 0; axis < 3 && static_cast<int>(out.size()) < limit; ++axis) {
    size_t lo = 0, hi = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
      if (pts[i][axis] < pts[lo][axis]) lo = i;
      if (pts[i][axis] > pts[hi][axis]) hi = i;
    }
    if (dist[lo] > 0 && static_cast<int>(out.size()) < limit) take(lo);
    if (dist[hi] > 0 && static_cast<int>(out.size()) < limit) take(hi);
  }
  while (static_cast<int>(out.size()) < limit) {
    size_t far = 0;
    for (size_t j = 1; j < pts.size(); ++j)
      if (dist[j] > dist[far]) far = j;
    if (dist[far] <= 0) break;
    take(far);
  }
  return out;
}

BuiltShape BuildShape(const ColliderShape& d, Vector3 scale, bool forceConvex, const std::string& owner, bool quiet) {
  BuiltShape out;
  auto fail = [&](const std::string& why) {
    if (!quiet) Log::Error("collider on \"" + owner + "\": " + why + "; it has no collision shape");
    return BuiltShape{};
  };
  if (!Finite(scale) || !Finite(d.center)) return fail("non-finite scale or centre");
  Vector3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};

  switch (d.kind) {
    case ColliderShape::Kind::Box: {
      if (!Finite(d.size)) return fail("non-finite box size");
      btVector3 half(std::max(std::fabs(d.size.x * s.x) * 0.5f, kMinExtent),
                     std::max(std::fabs(d.size.y * s.y) * 0.5f, kMinExtent),
                     std::max(std::fabs(d.size.z * s.z) * 0.5f, kMinExtent));
      auto box = std::make_unique<btBoxShape>(half);
      box->setMargin(MarginFor(2 * half[half.minAxis()]));
      out.shape = std::move(box);
      break;
    }
    case ColliderShape::Kind::Sphere: {
      if (!std::isfinite(d.radius)) return fail("non-finite sphere radius");
      out.shape = std::make_unique<btSphereShape>(std::max(std::fabs(d.radius) * MaxAbs(s), kMinExtent));
      break;
    }
    case ColliderShape::Kind::Capsule: {
      if (!std::isfinite(d.radius) || !std::isfinite(d.height)) return fail("non-finite capsule size");
      int axis = std::clamp(d.direction, 0, 2);
      float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
      float r = std::max(std::fabs(d.radius) * across, kMinExtent);
      float cyl = std::max(std::fabs(d.height) * s[axis] - 2 * r, 0.0f);
      if (axis == 0) out.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (axis == 1) out.shape = std::make_unique<btCapsuleShape>(r, cyl);
      else out.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      break;
    }
    case ColliderShape::Kind::Mesh: {
      const Mesh* m = d.mesh;
      if (!m) return {};  // cleared: no shape, and nothing wrong
      std::string what = "mesh \"" + m->name + "\"";
      if (m->vertices.empty()) return fail(what + " is empty");
      for (const Vector3& v : m->vertices)
        if (!Finite(v)) return fail(what + " has a non-finite vertex");
      std::vector<btVector3> pts;
      pts.reserve(m->vertices.size());
      for (const Vector3& v : m->vertices) pts.push_back(ToBt(Vector3::Scale(v, s)));
      btVector3 mn = pts[0], mx = pts[0];
      for (const btVector3& p : pts) mn.setMin(p), mx.setMax(p);
      float size = (mx - mn).length();
      float eps = std::max(1e-6f, size * 1e-5f);

      if (d.convex || forceConvex) {
        if (!SpansVolume(pts, eps)) return fail(what + " is degenerate (its points enclose no volume)");
        btConvexHullComputer hull;
        hull.compute(&pts[0].x(), sizeof(btVector3), static_cast<int>(pts.size()), 0, 0);
        std::vector<btVector3> hp(hull.vertices.size());
        for (int i = 0; i < hull.vertices.size(); ++i) hp[i] = hull.vertices[i];
        if (hp.size() < 4) hp = pts;
        hp = ReduceHullPoints(hp, d.hullPointLimit);
        auto shape = std::make_unique<btConvexHullShape>(&hp[0].x(), static_cast<int>(hp.size()), sizeof(btVector3));
        btVector3 ext = mx - mn;
        shape->setMargin(MarginFor(ext[ext.minAxis()]));
        shape->optimizeConvexHull();
        out.shape = std::move(shape);
      } else {
        std::string why;
        if (m->triangles.empty()) return fail(what + " has no triangles");
        if (!m->IsValid(&why)) return fail(what + " is invalid: " + why);
        auto tris = std::make_unique<btTriangleMesh>();
        const float minArea2 = eps * eps * eps * eps;
        for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
          const btVector3& a = pts[m->triangles[i]];
          const btVector3& b = pts[m->triangles[i + 1]];
          const btVector3& c = pts[m->triangles[i + 2]];
          if ((b - a).cross(c - a).length2() <= minArea2) continue;  // zero-area triangles only hurt
          tris->addTriangle(a, b, c, false);
        }
        if (tris->getNumTriangles() == 0) return fail(what + " is degenerate (every triangle has zero area)");
        out.shape = std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
        out.triangles = std::move(tris);
      }
      break;
    }
  }
  return out;
}

}  // namespace sb
