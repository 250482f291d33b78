// Collider shapes: resting heights per shape, mesh colliders (replace, clear, bad meshes, hull
// point cap), static colliders that move with their object.
#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "tests/platform/physics/physics_fixture.h"

namespace sb::test {
namespace {

using CollidersTest = PhysicsTest;

// add runs once the object stands at height 3 and before it gets a Rigidbody, so a case may change
// the transform as well as add the collider.
struct RestCase {
  const char* name;
  std::function<void(GameObject*)> add;
  float restY;  // centre height when resting on y = 0, from the shape's geometry
};

// Test listings and failure messages name the case.
void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class RestingHeight : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

// The body is dropped and given 4 s (200 steps of 0.02 s). The longest fall, 3.5 for
// BoxWithCentre, takes under a second, so the rest is time to settle.
TEST_P(RestingHeight, EachShapeRestsOnItsLowestPoint) {
  Ground();
  GameObject* o = engine.scene().CreateObject("o");
  o->transform()->SetPosition({0, 3, 0});
  GetParam().add(o);
  auto* rb = o->AddComponent<Rigidbody>();
  // Without this the tall capsule could tip over and rest on its side, far below the expected 1.5.
  rb->constraints = kFreezeRotation;
  Steps(200);
  EXPECT_NEAR(o->transform()->position().y, GetParam().restY, 0.04f);
}

// The lambda at the end turns the case name into part of the test name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RestingHeight,
    ::testing::Values(
        RestCase{"Sphere", [](GameObject* o) { o->AddComponent<SphereCollider>()->radius = 0.3f; }, 0.3f},
        RestCase{"Capsule", [](GameObject* o) { o->AddComponent<CapsuleCollider>()->height = 3; }, 1.5f},
        RestCase{"BoxWithCentre",
                 [](GameObject* o) {
                   auto* b = o->AddComponent<BoxCollider>();
                   // The box spans 0.5 to 1.5 above the object's origin, so with its bottom on the
                   // ground the origin lies at -0.5.
                   b->center = {0, 1, 0};
                   b->size = {1, 1, 1};
                 },
                 -0.5f},
        RestCase{"ScaledBox",
                 [](GameObject* o) {
                   // The collider keeps its default size, so the doubled y scale alone makes the
                   // half height 1.
                   o->transform()->SetLocalScale({1, 2, 1});
                   o->AddComponent<BoxCollider>();
                 },
                 1.0f},
        RestCase{"ConvexMesh",
                 [](GameObject* o) {
                   auto* m = o->AddComponent<MeshCollider>();
                   // Set before the mesh is handed over, because SetSharedMesh builds the shape at
                   // once from the fields as they are then.
                   m->convex = true;
                   m->SetSharedMesh(Mesh::Cube({2, 1, 2}));
                 },
                 0.5f},
        RestCase{"HullCappedAtTwelvePoints",
                 [](GameObject* o) {
                   auto* m = o->AddComponent<MeshCollider>();
                   m->convex = true;
                   // The sphere mesh has far more than 12 points. Its lowest one must survive the
                   // reduction, or the body would rest lower than 0.5.
                   m->hullPointLimit = 12;
                   m->SetSharedMesh(Mesh::Sphere(0.5f, 16, 12));  // the axis extremes are kept
                 },
                 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is validated here, so empty lists and wrong indices reach the collider as given.
std::shared_ptr<Mesh> MeshOf(std::vector<Vector3> v, std::vector<int> t, std::string name) {
  auto m = std::make_shared<Mesh>();
  m->name = std::move(name);
  m->vertices = std::move(v);
  m->triangles = std::move(t);
  return m;
}

// convex selects whether the mesh is built as a hull or as a triangle mesh. The same data can be
// good for one and bad for the other.
struct BadMesh {
  const char* name;
  std::shared_ptr<Mesh> mesh;
  bool convex;
};

// Test listings and failure messages name the case.
void PrintTo(const BadMesh& c, std::ostream* os) { *os << c.name; }

class BadMeshes : public PhysicsTest, public ::testing::WithParamInterface<BadMesh> {};

// The checks are EXPECT, not ASSERT, so a failure still reaches the last line, which turns the
// echo to stderr back on for later tests.
TEST_P(BadMeshes, LogOneErrorKeepNoColliderAndRecoverWithAGoodMesh) {
  Log::SetEchoToStderr(false);
  Ground();
  GameObject* o = engine.scene().CreateObject("bad");
  o->transform()->SetPosition({0, 3, 0});
  auto* mc = o->AddComponent<MeshCollider>();
  mc->convex = GetParam().convex;
  // Counting starts after the ground is built, so only errors from this collider's mesh onward are
  // seen.
  LogCapture capture;
  mc->SetSharedMesh(GetParam().mesh);
  EXPECT_EQ(capture.CountLevel(LogLevel::Error), 1);
  EXPECT_FALSE(mc->HasShape());
  auto* rb = o->AddComponent<Rigidbody>();
  // In 0.4 s a free body falls about 0.8, to roughly 2.2, so the height check below shows that a
  // body without a shape still moves under gravity.
  Steps(20);
  EXPECT_EQ(capture.CountLevel(LogLevel::Error), 1) << "the same bad mesh is not reported every step";
  EXPECT_LT(o->transform()->position().y, 3.0f);  // no shape: it falls through everything

  // Both are reset, since the body has gained almost 4 m/s by now and would otherwise start the
  // second drop with that speed.
  rb->SetPosition({0, 3, 0});
  rb->SetVelocity({});
  // Some cases set this to false; the recovery uses a hull in every case.
  mc->convex = true;
  mc->SetSharedMesh(Mesh::Cube());
  EXPECT_TRUE(mc->HasShape());
  Steps(150);
  EXPECT_NEAR(o->transform()->position().y, 0.5f, 0.05f);
  Log::SetEchoToStderr(true);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// FlatHull has proper triangles but all its points lie in y = 0, so the hull has no volume.
// ZeroAreaTriangles puts three points on one line. IndexOutOfRange names vertex 7 of a mesh with
// three. The empty mesh is tried both as triangles and as a hull.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMeshes,
    ::testing::Values(BadMesh{"Empty", MeshOf({}, {}, "empty"), false},
                      BadMesh{"EmptyConvex", MeshOf({}, {}, "empty"), true},
                      BadMesh{"NoTriangles", MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, "points"), false},
                      BadMesh{"FlatHull", MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 1, 3, 2}, "flat"), true},
                      BadMesh{"ZeroAreaTriangles", MeshOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, "line"), false},
                      BadMesh{"IndexOutOfRange", MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7}, "broken"), false},
                      BadMesh{"NonFinite", MeshOf({{0, 0, 0}, {1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}}, {0, 1, 2, 0, 2, 3}, "nan"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollidersTest, ReplacingAndClearingTheSharedMeshAtRunTime) {
  // A static mesh floor under a box; clearing the floor mesh lets the box fall, a new one catches it.
  GameObject* floor = engine.scene().CreateObject("floor");
  auto* mc = floor->AddComponent<MeshCollider>();
  mc->SetSharedMesh(Mesh::Plane(10, 2));
  GameObject* box = Box("box", {0, 1, 0}, {1, 1, 1}, true);
  Steps(60);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.05f);
  mc->SetSharedMesh(nullptr);
  EXPECT_FALSE(mc->HasShape());
  // In 0.6 s the box falls about 1.8, from 0.5 to near -1.3. A contact kept from the old shape
  // would hold it at 0.5.
  Steps(30);
  EXPECT_LT(box->transform()->position().y, -0.5f);
  // The floor has to go below the falling box before it gets a mesh again, or there would be
  // nothing to land on. The box then rests at -10 + 0.5 = -9.5.
  floor->transform()->SetPosition({0, -10, 0});
  mc->sharedMesh = Mesh::Plane(10, 2);  // picked up at the next step
  Steps(120);
  EXPECT_NEAR(box->transform()->position().y, -9.5f, 0.05f);
}

TEST_F(CollidersTest, EditedMeshIsPickedUpWhenItsVersionChanges) {
  GameObject* floor = engine.scene().CreateObject("floor");
  auto mesh = Mesh::Plane(10, 1);
  floor->AddComponent<MeshCollider>()->SetSharedMesh(mesh);
  GameObject* box = Box("box", {0, 3, 0}, {1, 1, 1}, true);
  // The collider holds this same mesh object, so the edit changes no pointer. The floor rises to y
  // = 1 and the box should rest at 1.5.
  for (Vector3& v : mesh->vertices) v.y += 1;
  // Needed after an edit in place: the version is what tells the collider that its shape is out of
  // date.
  mesh->MarkChanged();
  Steps(100);
  EXPECT_NEAR(box->transform()->position().y, 1.5f, 0.05f);
}

TEST_F(CollidersTest, MovingAStaticCollidersObjectMovesTheCollider) {
  GameObject* shelf = Box("shelf", {0, 0, 0}, {2, 0.2f, 2});
  Steps(1);
  RaycastHit hit;
  // ASSERT, because hit is read next and means nothing after a miss.
  ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
  EXPECT_NEAR(hit.point.y, 0.1f, 1e-3f);
  // The shelf has no Rigidbody, so the move is made through the transform alone. Its top goes from
  // 0.1 to 2.1, and the box dropped later rests half its size higher, at 2.6.
  shelf->transform()->SetPosition({0, 2, 0});
  Steps(1);
  ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
  EXPECT_NEAR(hit.point.y, 2.1f, 1e-3f);
  // A dynamic body dropped on it rests at the new height.
  GameObject* box = Box("box", {0, 4, 0}, {1, 1, 1}, true);
  Steps(100);
  EXPECT_NEAR(box->transform()->position().y, 2.6f, 0.05f);
}

TEST_F(CollidersTest, DisabledCollidersLeaveTheWorld) {
  Ground();
  GameObject* box = Box("box", {0, 0.5f, 0}, {1, 1, 1}, true);
  // The box starts exactly on the ground, so these steps let the contact form before the ground is
  // taken away.
  Steps(10);
  GameObject* ground = GameObject::Find("ground");
  ground->GetComponent<Collider>()->SetEnabled(false);
  Steps(30);
  EXPECT_LT(box->transform()->position().y, 0.0f);
}

}  // namespace
}  // namespace sb::test
