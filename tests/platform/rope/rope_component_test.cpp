#include "platform/rope/rope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"
#include "platform/rope/rope_physics.h"

namespace sb {
namespace {

class RopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterRopeComponents();
    engine_ = std::make_unique<Engine>();
    engine_->AddSystem(&world_);
  }
  void TearDown() override {
    engine_->RemoveSystem(&world_);
    engine_.reset();
  }
  Scene& scene() { return engine_->scene(); }
  GameObject* Block(const char* name, Vector3 at, Vector3 size) {
    GameObject* o = scene().CreateObject(name);
    o->transform()->SetPosition(at);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
  }
  // A hose from a tank to a nozzle, both plain objects the test moves.
  Rope* Hose(Vector3 tankAt, Vector3 nozzleAt, float length) {
    tank_ = scene().CreateObject("Tank");
    tank_->transform()->SetPosition(tankAt);
    nozzle_ = scene().CreateObject("Nozzle");
    nozzle_->transform()->SetPosition(nozzleAt);
    GameObject* hose = scene().CreateObject("Hose");
    Rope* r = hose->AddComponent<Rope>();
    r->startAttachment = tank_;
    r->endAttachment = nozzle_;
    r->restLength = length;
    hose->AddComponent<RopeCursor>();
    return r;
  }

  std::unique_ptr<Engine> engine_;
  PhysicsWorld world_;
  GameObject* tank_ = nullptr;
  GameObject* nozzle_ = nullptr;
};

TEST_F(RopeTest, CursorChangesTheRestLengthAtOnce) {
  Block("Ground", {0, -0.5f, 0}, {40, 1, 40});
  Rope* rope = Hose({0, 1.2f, 0}, {1, 1, 0}, 7.64f);
  engine_->RunFrames(10);
  RopeCursor* cursor = rope->gameObject()->GetComponent<RopeCursor>();
  EXPECT_FLOAT_EQ(cursor->RestLength(), 7.64f);
  // As the upgrade does it: current rest length plus 4.5, read back right after the call.
  for (int purchase = 1; purchase <= 7; ++purchase) {
    float before = rope->RestLength();
    ASSERT_TRUE(cursor->Call("ChangeLength", CallArg::Float(before + 4.5f)));
    EXPECT_FLOAT_EQ(rope->RestLength(), before + 4.5f);
    engine_->RunFrames(3);
  }
  EXPECT_NEAR(rope->RestLength(), 7.64f + 31.5f, 1e-4f);
  // Back to a shorter stored length (the length gift's end) while the carrier walks.
  for (int i = 0; i < 30; ++i) {
    tank_->transform()->Translate({0.1f, 0, 0});
    nozzle_->transform()->Translate({0.1f, 0, 0});
    if (i == 10) cursor->ChangeLength(7.64f);
    engine_->RunFrames(1);
  }
  EXPECT_FLOAT_EQ(rope->RestLength(), 7.64f);
  for (const Vector3& p : rope->solver().Positions()) {
    EXPECT_TRUE(p.IsFinite());
    EXPECT_GT(p.y, 0.0f);  // on the ground, not through it
  }
}

TEST_F(RopeTest, HoseDrapedOverTheGroundDoesNotStretch) {
  Block("Ground", {0, -0.5f, 0}, {40, 1, 40});
  Rope* rope = Hose({0, 1.2f, 0}, {2, 1.0f, 0}, 10);
  engine_->RunFrames(300);
  EXPECT_LT(rope->solver().CurrentLength() / rope->RestLength(), 1.02f);
  float lowest = 10;
  for (const Vector3& p : rope->solver().Positions()) lowest = std::min(lowest, p.y);
  EXPECT_NEAR(lowest, rope->radius, 0.01f);  // lies on the ground
}

TEST_F(RopeTest, NoParticlePassesThroughAWallWhenTheEndIsDraggedIntoIt) {
  Block("Ground", {0, -0.5f, 0}, {40, 1, 40});
  // A thin wall: 0.1 thick, its near face at x = 2.95.
  Block("Wall", {3, 1.5f, 0}, {0.1f, 3, 6});
  Rope* rope = Hose({0, 1.2f, 0}, {1, 1.0f, 0}, 6);
  engine_->RunFrames(60);
  // Walk the nozzle into the wall at 5 m/s and hold it there, then sweep it along the wall.
  Vector3 end{1, 1.0f, 0};
  for (int frame = 0; frame < 240; ++frame) {
    if (end.x < 3.0f) end.x = std::min(3.0f, end.x + 5.0f / 60);
    else if (frame > 120) end.z = std::min(2.0f, end.z + 3.0f / 60);
    nozzle_->transform()->SetPosition(end);
    engine_->RunFrames(1);
    const auto& p = rope->solver().Positions();
    for (size_t i = 0; i + 1 < p.size(); ++i)  // the pinned end itself follows the nozzle
      ASSERT_LE(p[i].x, 2.95f + 1e-3f) << "particle " << i << " frame " << frame;
  }
}

TEST_F(RopeTest, FastSwingDoesNotTunnelThroughAThinPlate) {
  // The free end falls onto a 5 cm plate from high up; it must come to rest on it.
  Block("Plate", {0, 0, 0}, {40, 0.05f, 40});
  GameObject* tank = scene().CreateObject("Tank");
  tank->transform()->SetPosition({0, 8, 0});
  GameObject* hose = scene().CreateObject("Hose");
  Rope* rope = hose->AddComponent<Rope>();
  rope->startAttachment = tank;
  rope->restLength = 12;
  hose->transform()->SetLocalEulerAngles({0, 90, 0});  // laid out along +x
  engine_->RunFrames(240);
  for (const Vector3& p : rope->solver().Positions()) EXPECT_GT(p.y, 0.025f);
}

// A particle entering a turned box near one of its corners stops on the face it entered by: the
// box counts wherever its turned corners reach, not only within its unturned size.
TEST_F(RopeTest, AParticleEnteringATurnedBoxByACornerStopsOnItsFace) {
  const Vector3 center{5, 1, -3}, half{1, 0.5f, 2};
  const float radius = 0.05f;
  const Vector3 turns[] = {{0, 0, 0}, {0, 30, 0}, {0, 45, 0}, {0, 80, 0}, {40, 0, 0}, {30, 60, 20}};
  for (const Vector3& euler : turns) {
    GameObject* box = Block("Box", center, {2 * half.x, 2 * half.y, 2 * half.z});
    box->transform()->SetEulerAngles(euler);
    const Quaternion q = box->transform()->rotation();
    engine_->RunFrames(1);
    // In the box's frame: from outside its +x face to just inside it, by the far corner.
    const Vector3 from = center + q * Vector3{1.5f, 0.45f, 1.9f};
    Vector3 to = center + q * Vector3{0.95f, 0.45f, 1.9f};
    PhysicsRopeCollision collision(&world_);
    ASSERT_TRUE(collision.Prepare(Bounds::FromMinMax(Vector3::Min(from, to), Vector3::Max(from, to))));
    Vector3 normal;
    EXPECT_TRUE(collision.Resolve(from, to, radius, normal)) << euler.x << " " << euler.y << " " << euler.z;
    const Vector3 local = q.Inverse() * (to - center);
    EXPECT_NEAR(local.x, half.x + radius, 1e-3f) << euler.x << " " << euler.y << " " << euler.z;
    EXPECT_NEAR(local.y, 0.45f, 1e-3f);
    EXPECT_NEAR(local.z, 1.9f, 1e-3f);
    EXPECT_NEAR(Vector3::Dot(normal, q * Vector3{1, 0, 0}), 1, 1e-4f);
    Destroy(box);
    engine_->RunFrames(1);
  }
}

TEST_F(RopeTest, EndCanFollowTheRope) {
  Block("Ground", {0, -0.5f, 0}, {40, 1, 40});
  Rope* rope = Hose({0, 2, 0}, {3, 2, 0}, 4);
  rope->endFollowsRope = true;
  engine_->RunFrames(120);
  Vector3 tip = rope->solver().Positions().back();
  EXPECT_LT(Vector3::Distance(nozzle_->transform()->position(), tip), 1e-4f);
  EXPECT_LT(tip.y, 1.0f);  // the nozzle dropped with the hose
}

TEST_F(RopeTest, RendererDrawsATubeAlongTheHoseAndFollowsIt) {
  Rope* rope = Hose({0, 2, 0}, {3, 2, 0}, 5);
  rope->gameObject()->AddComponent<MeshRenderer>();
  RopeRenderer* r = rope->gameObject()->AddComponent<RopeRenderer>();
  engine_->RunFrames(2);
  MeshFilter* filter = rope->gameObject()->GetComponent<MeshFilter>();
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->sharedMesh, r->mesh());
  const Mesh& m = *r->mesh();
  ASSERT_GT(m.VertexCount(), 0);
  // Every vertex lies one radius from the hose's centre line, which runs through the particles.
  const auto& p = rope->solver().Positions();
  for (const Vector3& v : m.vertices) {
    float nearest = 1e9f;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      Vector3 a = p[i], b = p[i + 1], ab = b - a;
      float t = mathf::Clamp01(Vector3::Dot(v - a, ab) / std::max(ab.SqrMagnitude(), 1e-12f));
      nearest = std::min(nearest, Vector3::Distance(v, a + ab * t));
    }
    EXPECT_NEAR(nearest, rope->radius, 0.02f);
  }
  EXPECT_FLOAT_EQ(m.uv.front().y, 0);
  EXPECT_FLOAT_EQ(m.uv.back().y, 1);
  uint64_t version = m.Version();
  tank_->transform()->Translate({0, 1, 0});
  engine_->RunFrames(1);
  EXPECT_GT(r->mesh()->Version(), version);
}

}  // namespace
}  // namespace sb
