// The hull cache behind convex mesh shapes: a shape built from it is the computed one bit for
// bit; entries are found by the scaled points and the point limit, never by mesh identity; the
// cache stays within its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

std::shared_ptr<Mesh> Cloud(int n, uint32_t seed, Vector3 offset = {}) {
  auto m = std::make_shared<Mesh>();
  m->name = "cloud";
  uint32_t s = seed * 2654435761u + 1;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1 << 24) - 0.5f;
  };
  for (int i = 0; i < n; ++i) m->vertices.push_back(Vector3{next(), next() * 0.6f, next() * 1.4f} + offset);
  return m;
}

BuiltShape Convex(const Mesh& m, Vector3 scale, int limit) {
  ColliderShape d;
  d.kind = ColliderShape::Kind::Mesh;
  d.mesh = &m;
  d.meshVersion = m.Version();
  d.convex = true;
  d.hullPointLimit = limit;
  return BuildShape(d, scale, true, "test");
}

const btConvexHullShape& Hull(const BuiltShape& b) { return *static_cast<const btConvexHullShape*>(b.shape.get()); }

// Everything the simulation reads from a hull shape.
void ExpectSameShape(const BuiltShape& a, const BuiltShape& b, const std::string& what) {
  ASSERT_TRUE(a && b) << what;
  const btConvexHullShape& ha = Hull(a);
  const btConvexHullShape& hb = Hull(b);
  ASSERT_EQ(ha.getNumPoints(), hb.getNumPoints()) << what;
  EXPECT_EQ(std::memcmp(ha.getUnscaledPoints(), hb.getUnscaledPoints(), sizeof(btVector3) * ha.getNumPoints()), 0)
      << what << ": points or their order differ";
  EXPECT_EQ(ha.getMargin(), hb.getMargin()) << what;
  btVector3 a0, a1, b0, b1;
  ha.getAabb(btTransform::getIdentity(), a0, a1);
  hb.getAabb(btTransform::getIdentity(), b0, b1);
  EXPECT_TRUE(a0 == b0 && a1 == b1) << what << ": bounds differ";
  btVector3 ia, ib;
  ha.calculateLocalInertia(2.0f, ia);
  hb.calculateLocalInertia(2.0f, ib);
  EXPECT_TRUE(ia == ib) << what << ": inertia differs";
}

struct CacheCase {
  const char* name;
  std::shared_ptr<Mesh> mesh;
  Vector3 scale;
  int limit;
};

TEST(HullCacheTest, ShapeFromTheCacheIsTheComputedShapeBitForBit) {
  const CacheCase cases[] = {
      {"cube", Mesh::Cube({1, 2, 0.5f}), {1, 1, 1}, 0},
      {"scaled cube", Mesh::Cube(), {0.3f, 0.7f, 2.0f}, 12},
      {"sphere reduced to 12", Mesh::Sphere(0.5f, 16, 12), {1, 1, 1}, 12},
      {"small cloud", Cloud(40, 3), {0.05f, 0.05f, 0.05f}, 12},
      {"cloud unreduced", Cloud(200, 7), {1.5f, 1, 1}, 0},
  };
  for (const CacheCase& c : cases) {
    HullCache::Get().Clear();
    const int64_t computed = HullCache::Get().computed();
    const int64_t hits = HullCache::Get().hits();
    BuiltShape first = Convex(*c.mesh, c.scale, c.limit);
    BuiltShape second = Convex(*c.mesh, c.scale, c.limit);
    EXPECT_EQ(HullCache::Get().computed(), computed + 1) << c.name;
    EXPECT_EQ(HullCache::Get().hits(), hits + 1) << c.name;
    ExpectSameShape(first, second, c.name);
    if (c.limit > 0) {
      EXPECT_LE(Hull(second).getNumPoints(), c.limit) << c.name;
    }
  }
}

TEST(HullCacheTest, FoundByPointsAndLimitNotByMesh) {
  HullCache::Get().Clear();
  std::shared_ptr<Mesh> mesh = Cloud(30, 11);
  BuiltShape before = Convex(*mesh, {1, 1, 1}, 12);
  int64_t computed = HullCache::Get().computed();

  // Another mesh with the same points (zeros of either sign) shares the entry.
  auto copy = std::make_shared<Mesh>(*mesh);
  copy->vertices.push_back({0, 0, 0});
  mesh->vertices.push_back({-0.0f, 0, -0.0f});
  mesh->MarkChanged();
  BuiltShape withZero = Convex(*mesh, {1, 1, 1}, 12);
  EXPECT_EQ(HullCache::Get().computed(), ++computed);
  ExpectSameShape(withZero, Convex(*copy, {1, 1, 1}, 12), "same points in another mesh");
  EXPECT_EQ(HullCache::Get().computed(), computed);

  // Edited in place (same mesh, same address): the new points give a new hull.
  mesh->vertices[0] = {3, 0, 0};
  mesh->MarkChanged();
  BuiltShape edited = Convex(*mesh, {1, 1, 1}, 12);
  EXPECT_EQ(HullCache::Get().computed(), ++computed);
  btVector3 mn, mx;
  edited.shape->getAabb(btTransform::getIdentity(), mn, mx);
  EXPECT_GT(mx.x(), 2.9f);
  before.shape->getAabb(btTransform::getIdentity(), mn, mx);
  EXPECT_LT(mx.x(), 1.0f);

  // Another scale or another point limit is another entry.
  BuiltShape scaled = Convex(*mesh, {2, 1, 1}, 12);
  EXPECT_EQ(HullCache::Get().computed(), ++computed);
  scaled.shape->getAabb(btTransform::getIdentity(), mn, mx);
  EXPECT_GT(mx.x(), 5.9f);
  BuiltShape unlimited = Convex(*mesh, {1, 1, 1}, 0);
  EXPECT_EQ(HullCache::Get().computed(), ++computed);
  EXPECT_GT(Hull(unlimited).getNumPoints(), 12);
  EXPECT_LE(Hull(Convex(*mesh, {1, 1, 1}, 12)).getNumPoints(), 12);
  EXPECT_EQ(HullCache::Get().computed(), computed);
}

TEST(HullCacheTest, StaysWithinItsBoundsDroppingTheLeastRecentlyUsed) {
  HullCache::Get().Clear();
  const int n = static_cast<int>(HullCache::kMaxEntries) + 50;
  std::vector<std::shared_ptr<Mesh>> meshes;
  for (int i = 0; i < n; ++i) meshes.push_back(Cloud(6, 100 + i, {i * 0.01f, 0, 0}));
  for (int i = 0; i < n; ++i) {
    Convex(*meshes[i], {1, 1, 1}, 12);
    if (i >= 10) Convex(*meshes[0], {1, 1, 1}, 12);  // kept in use
  }
  EXPECT_EQ(HullCache::Get().size(), HullCache::kMaxEntries);
  int64_t computed = HullCache::Get().computed();
  Convex(*meshes[0], {1, 1, 1}, 12);
  Convex(*meshes[n - 1], {1, 1, 1}, 12);
  EXPECT_EQ(HullCache::Get().computed(), computed);  // both still there
  Convex(*meshes[1], {1, 1, 1}, 12);
  EXPECT_EQ(HullCache::Get().computed(), computed + 1);  // the least recently used went first

  // Large point sets count against the stored-point bound; one too large is built, not kept.
  HullCache::Get().Clear();
  const int big = static_cast<int>(HullCache::kMaxKeyPoints);
  const size_t count = HullCache::kMaxStoredPoints / big + 4;
  for (size_t i = 0; i < count; ++i) {
    Convex(*Cloud(big, static_cast<uint32_t>(i)), {1, 1, 1}, 12);
    ASSERT_LE(HullCache::Get().storedPoints(), HullCache::kMaxStoredPoints);
  }
  const size_t size = HullCache::Get().size();
  EXPECT_LT(size, count);
  EXPECT_GT(size, count / 2);
  std::shared_ptr<Mesh> huge = Cloud(big + 1, 999);
  BuiltShape shape = Convex(*huge, {1, 1, 1}, 12);
  ASSERT_TRUE(shape);
  EXPECT_LE(Hull(shape).getNumPoints(), 12);
  EXPECT_EQ(HullCache::Get().size(), size);
}

}  // namespace
}  // namespace sb
