// Collision shapes from collider descriptions, with the checks that keep bad meshes out of the world.
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The hull's thickness: its smallest width across any of its faces. A margin measured against
// the bounds instead can exceed the thickness of a sliver lying diagonally in its bounds; the
// shape is then mostly rounded margin and rocks on it without end.
float HullThickness(const std::vector<btVector3>& points) {
  btConvexHullComputer hull;
  hull.compute(&points[0].x(), sizeof(btVector3), static_cast<int>(points.size()), 0, 0);
  btScalar thinnest = BT_LARGE_FLOAT;
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* e = &hull.edges[hull.faces[f]];
    const btVector3& a = hull.vertices[e->getSourceVertex()];
    const btVector3& b = hull.vertices[e->getTargetVertex()];
    const btVector3& c = hull.vertices[e->getNextEdgeOfFace()->getTargetVertex()];
    btVector3 n = (b - a).cross(c - a);
    if (n.length2() <= btScalar(0)) continue;
    n.normalize();
    btScalar lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
    for (const btVector3& p : points) lo = std::min(lo, n.dot(p)), hi = std::max(hi, n.dot(p));
    thinnest = std::min(thinnest, hi - lo);
  }
  if (thinnest == BT_LARGE_FLOAT) {  // no faces: fall back on the bounds
    btVector3 mn = points[0], mx = points[0];
    for (const btVector3& p : points) mn.setMin(p), mx.setMax(p);
    btVector3 ext = mx - mn;
    thinnest = ext[ext.minAxis()];
  }
  return static_cast<float>(thinnest);
}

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

// A hull shape whose cached local bounds can be read and restored.
struct HullShape final : btConvexHullShape {
  using btConvexHullShape::btConvexHullShape;
  using btPolyhedralConvexAabbCachingShape::getCachedLocalAabb;
  using btPolyhedralConvexAabbCachingShape::setCachedLocalAabb;
};

// The hull of pts (at most limit points) exactly as a shape built from it ends up: Bullet
// reconstructs hull vertices from its own fixed-point grid, so each pass moves them a little and
// may merge nearly coplanar ones; a shape built from one pass is not the same shape. The margin
// follows the final hull's thickness, and the cached bounds are taken with it (a shape caches
// them on construction with the default 0.04, which is larger than small fragments).
HullPoints ComputeHull(const std::vector<btVector3>& pts, int limit) {
  btConvexHullComputer hull;
  hull.compute(&pts[0].x(), sizeof(btVector3), static_cast<int>(pts.size()), 0, 0);
  std::vector<btVector3> hp(hull.vertices.size());
  for (int i = 0; i < hull.vertices.size(); ++i) hp[i] = hull.vertices[i];
  if (hp.size() < 4) hp = pts;
  hp = ReduceHullPoints(hp, limit);
  HullShape shape(&hp[0].x(), static_cast<int>(hp.size()), sizeof(btVector3));
  shape.optimizeConvexHull();
  HullPoints out;
  out.points.assign(shape.getUnscaledPoints(), shape.getUnscaledPoints() + shape.getNumPoints());
  if (out.points.empty()) return out;
  out.margin = MarginFor(HullThickness(out.points));
  shape.setMargin(out.margin);
  shape.recalcLocalAabb();
  shape.getCachedLocalAabb(out.aabbMin, out.aabbMax);
  return out;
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

// ---------------- hull cache ----------------

HullCache& HullCache::Get() {
  static HullCache cache;
  return cache;
}

uint64_t HullCache::Hash(const std::vector<btVector3>& points, int limit) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(points.size()) << 20) ^ static_cast<uint32_t>(limit);
  auto mix = [&h](float f) {
    f += 0.0f;  // -0 and +0 compare equal, so they must hash alike
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  for (const btVector3& p : points) mix(p.x()), mix(p.y()), mix(p.z());
  return h;
}

const HullPoints* HullCache::Find(const std::vector<btVector3>& points, int limit) {
  if (points.size() <= kMaxKeyPoints) {
    const uint64_t h = Hash(points, limit);
    auto [lo, hi] = index_.equal_range(h);
    for (auto it = lo; it != hi; ++it) {
      Entry& e = *it->second;
      if (e.limit != limit || e.key.size() != points.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < points.size(); ++i)
        same = e.key[i].x() == points[i].x() && e.key[i].y() == points[i].y() && e.key[i].z() == points[i].z();
      if (!same) continue;
      entries_.splice(entries_.begin(), entries_, it->second);
      ++hits_;
      return &e.hull;
    }
  }
  ++misses_;
  return nullptr;
}

const HullPoints* HullCache::Insert(const std::vector<btVector3>& points, int limit, HullPoints hull) {
  ++computed_;
  if (points.size() > kMaxKeyPoints) {
    unkept_ = std::move(hull);
    return &unkept_;
  }
  const uint64_t h = Hash(points, limit);
  entries_.push_front(Entry{h, limit, points, std::move(hull)});
  index_.emplace(h, entries_.begin());
  storedPoints_ += points.size() + entries_.front().hull.points.size();
  while (entries_.size() > 1 && (entries_.size() > kMaxEntries || storedPoints_ > kMaxStoredPoints)) {
    auto last = std::prev(entries_.end());
    auto [lo, hi] = index_.equal_range(last->hash);
    for (auto it = lo; it != hi; ++it)
      if (it->second == last) {
        index_.erase(it);
        break;
      }
    storedPoints_ -= last->key.size() + last->hull.points.size();
    entries_.erase(last);
  }
  return &entries_.front().hull;
}

void HullCache::Clear() {
  index_.clear();
  entries_.clear();
  storedPoints_ = 0;
}

int64_t PhysicsWorld::hullsComputed() { return HullCache::Get().computed(); }

// ---------------- shapes ----------------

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
      // Built only on failure: shapes are built for every fragment of a demolition.
      auto what = [m] {
        std::string w = "mesh \"";
        w += m->name;
        w += '"';
        return w;
      };
      if (m->vertices.empty()) return fail(what() + " is empty");
      for (const Vector3& v : m->vertices)
        if (!Finite(v)) return fail(what() + " has a non-finite vertex");
      std::vector<btVector3> pts;
      pts.reserve(m->vertices.size());
      for (const Vector3& v : m->vertices) pts.push_back(ToBt(Vector3::Scale(v, s)));
      btVector3 mn = pts[0], mx = pts[0];
      for (const btVector3& p : pts) mn.setMin(p), mx.setMax(p);
      float size = (mx - mn).length();
      float eps = std::max(1e-6f, size * 1e-5f);

      if (d.convex || forceConvex) {
        const HullPoints* hull = HullCache::Get().Find(pts, d.hullPointLimit);
        if (!hull) {
          if (!SpansVolume(pts, eps)) return fail(what() + " is degenerate (its points enclose no volume)");
          hull = HullCache::Get().Insert(pts, d.hullPointLimit, ComputeHull(pts, d.hullPointLimit));
        }
        if (hull->points.empty()) return fail(what() + " is degenerate (its points enclose no volume)");
        auto shape = std::make_unique<HullShape>(&hull->points[0].x(), static_cast<int>(hull->points.size()),
                                                 static_cast<int>(sizeof(btVector3)));
        shape->setCachedLocalAabb(hull->aabbMin, hull->aabbMax);
        shape->setMargin(hull->margin);
        out.shape = std::move(shape);
      } else {
        std::string why;
        if (m->triangles.empty()) return fail(what() + " has no triangles");
        if (!m->IsValid(&why)) return fail(what() + " is invalid: " + why);
        auto tris = std::make_unique<btTriangleMesh>();
        const float minArea2 = eps * eps * eps * eps;
        for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
          const btVector3& a = pts[m->triangles[i]];
          const btVector3& b = pts[m->triangles[i + 1]];
          const btVector3& c = pts[m->triangles[i + 2]];
          if ((b - a).cross(c - a).length2() <= minArea2) continue;  // zero-area triangles only hurt
          tris->addTriangle(a, b, c, false);
        }
        if (tris->getNumTriangles() == 0) return fail(what() + " is degenerate (every triangle has zero area)");
        out.shape = std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
        out.triangles = std::move(tris);
      }
      break;
    }
  }
  return out;
}

}  // namespace sb
