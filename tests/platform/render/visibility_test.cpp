/*
 * Checks how rendered objects are told that they enter or leave the cameras' view, and tests a
 * box-against-frustum check, the main camera lookup and screen maths on their own. The fixture
 * puts one camera at the origin looking along +z, adds cubes that log their callbacks into one
 * shared list, and runs engine frames so that visibility is worked out. A change to a transform,
 * camera or mesh shows in the log only after a later RunFrames call. Comparing the whole list
 * checks order and the absence of extra events, not just that an event came. The last three tests
 * run no frames and call the functions directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/render/render_components.h"
#include "platform/render/renderer.h"

namespace sb {
namespace {

// Records the visibility callbacks its object receives.
class VisibilityProbe : public Component {
  SB_COMPONENT(VisibilityProbe)
 public:
  // Borrowed list, shared by the probes of one test. Set it before running a frame, because the
  // callbacks dereference it without a null check.
  std::vector<std::string>* events = nullptr;
  void OnBecameVisible() override { events->push_back(gameObject()->name + " visible"); }
  void OnBecameInvisible() override { events->push_back(gameObject()->name + " invisible"); }
};

// Switches its own object off when it leaves every camera's view, as the game's culler does.
class CullWhenInvisible : public Component {
  SB_COMPONENT(CullWhenInvisible)
 public:
  void OnBecameInvisible() override { gameObject()->SetActive(false); }
};

class VisibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the aspect ratio at 390 / 844, about 0.46; the edge test computes its half width from
    // the same two numbers, so change them together.
    Screen::Set(390, 844);
    RegisterRenderComponents();
    engine_.AddSystem(&renderer_);
    camera_ = engine_.scene().CreateObject("Camera");
    camera_->AddComponent<Camera>();
    // At the origin looking along +z.
  }
  GameObject* AddCube(const std::string& name, Vector3 at) {
    GameObject* o = engine_.scene().CreateObject(name);
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
    o->AddComponent<MeshRenderer>();
    o->AddComponent<VisibilityProbe>()->events = &events_;
    o->transform()->SetPosition(at);
    return o;
  }

  Engine engine_;
  Renderer renderer_;
  GameObject* camera_ = nullptr;
  std::vector<std::string> events_;
};

// Callbacks follow changes, not states: three frames with A in view log one event, and Behind,
// never yet seen, gets no initial invisible call. Moving both across the camera then logs one
// event for each, A's first.
TEST_F(VisibilityTest, EnteringAndLeavingTheViewCallsBackOnceEach) {
  GameObject* a = AddCube("A", {0, 0, 10});
  GameObject* behind = AddCube("Behind", {0, 0, -10});
  engine_.RunFrames(3);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible"}));
  EXPECT_TRUE(a->GetComponent<MeshRenderer>()->isVisible());
  EXPECT_FALSE(behind->GetComponent<MeshRenderer>()->isVisible());

  a->transform()->SetPosition({0, 0, -20});
  behind->transform()->SetPosition({0, 0, 20});
  engine_.RunFrames(2);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible", "A invisible", "Behind visible"}));
}

TEST_F(VisibilityTest, BoundsTouchingTheEdgeCountAsVisible) {
  // The cube's centre is just outside the right edge of a 60-degree view, its near half inside.
  float halfWidth = std::tan(30 * kDeg2Rad) * 10 * (390.0f / 844.0f);
  // halfWidth is about 5.77 * 0.462 = 2.67. Edge is centred at 3.07, so its left face at 2.57 is
  // inside the view. Out has its left face at 2.97, which is outside even at the cube's far side,
  // z = 10.5, where the half width is about 2.80.
  AddCube("Edge", {halfWidth + 0.4f, 0, 10});
  AddCube("Out", {halfWidth + 0.8f, 0, 10});
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"Edge visible"}));
}

TEST_F(VisibilityTest, InvisibleOnlyWhenNoCameraSeesIt) {
  GameObject* second = engine_.scene().CreateObject("Camera2");
  second->AddComponent<Camera>();
  second->transform()->SetPosition({0, 0, 40});
  second->transform()->SetEulerAngles({0, 180, 0});  // looking back along -z
  GameObject* a = AddCube("A", {0, 0, 10});
  // Both cameras see z = 10. At z = -5 only the second does, from 45 away, and at z = 30 both do
  // again, so some camera sees the cube in each frame and the log keeps its single entry.
  engine_.RunFrames(1);
  // Out of the first camera's view, still in the second's.
  a->transform()->SetPosition({0, 0, -5});
  engine_.RunFrames(1);
  a->transform()->SetPosition({0, 0, 30});
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible"}));
  // Now z = -5, which raised nothing before, is out of view of the only camera still enabled.
  second->GetComponent<Camera>()->SetEnabled(false);
  a->transform()->SetPosition({0, 0, -5});
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible", "A invisible"}));
}

TEST_F(VisibilityTest, DisabledRendererBecomesInvisibleAndVisibleAgain) {
  GameObject* a = AddCube("A", {0, 0, 10});
  engine_.RunFrames(1);
  // Only the renderer is switched off. The object stays active, so its probe still receives the
  // invisible call.
  a->GetComponent<MeshRenderer>()->SetEnabled(false);
  engine_.RunFrames(1);
  a->GetComponent<MeshRenderer>()->SetEnabled(true);
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible", "A invisible", "A visible"}));
}

TEST_F(VisibilityTest, DeactivatedObjectIsSilentAndReportsVisibleWhenBack) {
  GameObject* a = AddCube("A", {0, 0, 10});
  engine_.RunFrames(1);
  // Unlike disabling the renderer, this logs no invisible call, yet reactivation logs a second
  // visible one. Listeners therefore cannot count on the two callbacks coming in pairs.
  a->SetActive(false);
  engine_.RunFrames(2);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible"}));
  a->SetActive(true);
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible", "A visible"}));
}

TEST_F(VisibilityTest, NoCameraMeansNothingIsVisible) {
  camera_->SetActive(false);
  AddCube("A", {0, 0, 10});
  engine_.RunFrames(2);
  EXPECT_TRUE(events_.empty());
}

TEST_F(VisibilityTest, RendererWithoutMeshIsNeverVisible) {
  GameObject* o = engine_.scene().CreateObject("Empty");
  // The filter is left without a mesh. The object sits at z = 10, in plain view, so the missing
  // mesh is the only thing that keeps it from being reported.
  o->AddComponent<MeshFilter>();
  o->AddComponent<MeshRenderer>();
  o->AddComponent<VisibilityProbe>()->events = &events_;
  o->transform()->SetPosition({0, 0, 10});
  engine_.RunFrames(1);
  EXPECT_TRUE(events_.empty());
}

TEST_F(VisibilityTest, CallbackMayDeactivateItsObject) {
  GameObject* a = AddCube("A", {0, 0, 10});
  a->AddComponent<CullWhenInvisible>();
  GameObject* b = AddCube("B", {1, 0, 10});
  engine_.RunFrames(1);
  a->transform()->SetPosition({0, 0, -10});
  b->transform()->SetPosition({1, 0, -10});
  // A switches itself off inside its own callback, while B's is still to come. The renderer must
  // get through that change and still report B in the same frame.
  engine_.RunFrames(1);
  EXPECT_FALSE(a->activeInHierarchy());
  EXPECT_TRUE(b->activeInHierarchy());
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible", "B visible", "A invisible", "B invisible"}));
  engine_.RunFrames(2);  // nothing more for the culled object
  EXPECT_EQ(events_.size(), 4u);
}

TEST_F(VisibilityTest, ScaledAndMovedParentsMoveTheBounds) {
  GameObject* parent = engine_.scene().CreateObject("Parent");
  parent->transform()->SetPosition({0, 0, -30});
  GameObject* a = AddCube("A", {0, 0, 0});
  // Passing false keeps A's local position of zero, so A jumps to the parent's place at z = -30,
  // behind the camera. After that only the parent moves, so the bounds must follow the world
  // transform, not A's own.
  a->transform()->SetParent(parent->transform(), false);
  engine_.RunFrames(1);
  EXPECT_TRUE(events_.empty());
  parent->transform()->SetPosition({0, 0, 30});
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible"}));
}

TEST_F(VisibilityTest, MeshEditedInPlaceUpdatesBounds) {
  GameObject* a = AddCube("A", {0, 0, -10});
  engine_.RunFrames(1);
  // Neither the transform nor the mesh pointer changes here, so bounds cached on those alone would
  // go stale. The vertices move by 20, which takes the cube from z = -10 to z = 10 once the mesh
  // bounds are recalculated.
  Mesh& m = *a->GetComponent<MeshFilter>()->sharedMesh;
  for (auto& v : m.vertices) v.z += 20;  // now in front of the camera
  m.RecalculateBounds();
  engine_.RunFrames(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"A visible"}));
}

TEST(FrustumTest, BoxesAgainstAPerspectiveView) {
  // Near is 0.3, far is 100 and the aspect is 1, so at z = 10 the view reaches about 5.77 to each
  // side. The big box from the left spans x = -35 to -5 and just gets in; the box before the near
  // plane ends at z = 0.2.
  Matrix4x4 vp = Matrix4x4::Perspective(60, 1, 0.3f, 100) * Matrix4x4::View({0, 0, 0}, Quaternion::Identity());
  struct Case {
    Vector3 center, extents;
    bool inside;
  } cases[] = {
      {{0, 0, 10}, {0.5f, 0.5f, 0.5f}, true},
      {{0, 0, -10}, {0.5f, 0.5f, 0.5f}, false},   // behind
      {{0, 0, 150}, {0.5f, 0.5f, 0.5f}, false},   // past the far plane
      {{0, 0, 99.8f}, {0.5f, 0.5f, 0.5f}, true},  // straddles the far plane
      {{0, 0, 0.1f}, {0.1f, 0.1f, 0.1f}, false},  // before the near plane
      {{20, 0, 10}, {1, 1, 1}, false},             // far right
      {{-20, 0, 10}, {15, 1, 1}, true},            // big box reaching in from the left
      {{0, 30, 10}, {1, 1, 1}, false},             // above
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoundsInFrustum({c.center, c.extents}, vp), c.inside) << ToString(c.center);
}

TEST(CameraTest, MainCameraPrefersTheTaggedOne) {
  Engine engine;
  RegisterRenderComponents();
  GameObject* a = engine.scene().CreateObject("A");
  Camera* ca = a->AddComponent<Camera>();
  GameObject* b = engine.scene().CreateObject("B");
  Camera* cb = b->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), ca);
  // The tag is set after both cameras exist, so the lookup has to notice a later change of tag.
  b->tag = "MainCamera";
  EXPECT_EQ(Camera::main(), cb);
  // A tagged camera that is disabled no longer counts, and the choice falls back to the untagged
  // one.
  cb->SetEnabled(false);
  EXPECT_EQ(Camera::main(), ca);
}

TEST(CameraTest, ScreenPointRoundTrip) {
  Engine engine;
  Screen::Set(390, 844);
  GameObject* o = engine.scene().CreateObject("Cam");
  Camera* c = o->AddComponent<Camera>();
  o->transform()->SetPosition({1, 2, -3});
  o->transform()->SetEulerAngles({20, 10, 0});
  Vector3 p{2, 0, 8};
  Vector3 s = c->WorldToScreenPoint(p);
  Vector3 origin, dir;
  c->ScreenPointToRay({s.x, s.y}, &origin, &dir);
  // p lies on the ray.
  Vector3 toP = p - origin;
  float along = Vector3::Dot(toP, dir);
  // Dot gives the distance along the ray only if dir has unit length, so this also fails for an
  // unnormalised direction. The check below rules out a ray that points away from p.
  EXPECT_LT((origin + dir * along - p).Magnitude(), 1e-3f);
  EXPECT_GT(along, 0);
}

}  // namespace
}  // namespace sb
