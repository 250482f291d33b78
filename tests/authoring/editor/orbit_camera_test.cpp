/*
 * Checks the orbit camera's arithmetic by looking through a real Camera. Project copies the orbit
 * pose onto that camera and returns screen pixels, so the tests speak of what a user would see.
 * The screen is fixed at 800x600, and the pixel numbers below depend on it.
 */
#include "authoring/editor/orbit_camera.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/render/render_components.h"

namespace sb {
namespace {

class OrbitCameraTest : public ::testing::Test {
 protected:
  OrbitCameraTest() {
    RegisterRenderComponents();
    Screen::Set(800, 600, 1);
    cam = engine.scene().CreateObject("View")->AddComponent<Camera>();
  }
  // Screen pixels of a world point through the orbit camera's pose (origin bottom-left).
  Vector3 Project(const OrbitCamera& o, Vector3 w) {
    cam->fieldOfView = o.fieldOfView;
    cam->transform()->SetPositionAndRotation(o.Position(), o.Rotation());
    return cam->WorldToScreenPoint(w);
  }
  Engine engine;
  Camera* cam;
};

TEST_F(OrbitCameraTest, TheTargetIsInTheMiddleOfTheViewAtTheDistance) {
  OrbitCamera o;
  o.target = Vector3(3, 1, -2);
  for (float yaw : {0.0f, 90.0f, 210.0f})
    for (float pitch : {-60.0f, 0.0f, 45.0f}) {
      o.yaw = yaw;
      o.pitch = pitch;
      Vector3 s = Project(o, o.target);
      EXPECT_NEAR(s.x, 400, 0.5f);
      EXPECT_NEAR(s.y, 300, 0.5f);
      EXPECT_NEAR(s.z, o.distance, 1e-3f);
    }
}

TEST_F(OrbitCameraTest, PanningMovesThePointAtTheTargetWithThePointer) {
  for (Vector2 d : {Vector2(50, 0), Vector2(0, 40), Vector2(-30, 25)}) {
    OrbitCamera o;
    o.target = Vector3(1, 0, 1);
    Vector3 point = o.target;
    Vector3 before = Project(o, point);
    // The 600 is the height of the view in pixels and must match the screen set above, or a pixel
    // of drag would not be a pixel on screen.
    o.Pan(d.x, d.y, 600);
    Vector3 after = Project(o, point);
    // Screen y of the camera grows upward; the pointer's grows downward.
    EXPECT_NEAR(after.x - before.x, d.x, 0.5f);
    EXPECT_NEAR(after.y - before.y, -d.y, 0.5f);
  }
}

TEST_F(OrbitCameraTest, OrbitingKeepsTheDistanceAndNeverTurnsOverTheTop) {
  OrbitCamera o;
  o.target = Vector3(0, 2, 0);
  o.Orbit(200, 10000);
  // Pitch stops one degree short of straight up or down, however far the drag goes.
  EXPECT_FLOAT_EQ(o.pitch, 89);
  EXPECT_NEAR(Vector3::Distance(o.Position(), o.target), o.distance, 1e-3f);
  o.Orbit(0, -20000);
  EXPECT_FLOAT_EQ(o.pitch, -89);
  EXPECT_LT(o.Position().y, o.target.y);  // looking up from below the target
}

TEST_F(OrbitCameraTest, ZoomingStaysWithinItsLimits) {
  OrbitCamera o;
  float d = o.distance;
  o.Zoom(1);
  EXPECT_LT(o.distance, d);
  o.Zoom(-2);
  EXPECT_GT(o.distance, d);
  o.Zoom(1000);
  EXPECT_FLOAT_EQ(o.distance, OrbitCamera::kMinDistance);
  o.Zoom(-100000);
  EXPECT_FLOAT_EQ(o.distance, OrbitCamera::kMaxDistance);
}

TEST_F(OrbitCameraTest, FramingABoxShowsAllOfIt) {
  OrbitCamera o;
  o.yaw = 30;
  o.pitch = 35;
  Bounds box = Bounds::FromMinMax(Vector3(-40, 0, 10), Vector3(60, 12, 30));
  o.Frame(box);
  Vector3 mn = box.Min(), mx = box.Max();
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick the corner: i = 5 takes the largest x, the smallest y and the
    // largest z.
    Vector3 c(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z);
    Vector3 s = Project(o, c);
    // Depth is checked too, because a point behind the camera can still give pixel values inside
    // the screen.
    EXPECT_GT(s.z, 0);
    EXPECT_GE(s.x, 0);
    EXPECT_LE(s.x, 800);
    EXPECT_GE(s.y, 0);
    EXPECT_LE(s.y, 600);
  }
}

}  // namespace
}  // namespace sb
