/*
 * Checks how path handles in the editor are hit, picked, dragged and drawn. The drag tests open a
 * fixture scene in an editor session, place its camera, and turn screen pixels into pointer rays,
 * so the expected positions come from the same view the drag sees. A drag goes through Begin, then
 * Update with a new ray for each pointer position, then End or Cancel. Moving points leaves the
 * generated mesh alone, so a rebuild is a separate step after End.
 */
#include "authoring/editor/path_handles.h"

#include <gtest/gtest.h>

#include "authoring/editor/editor_session.h"
#include "authoring/editor/path_tool.h"
#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "tests/authoring/editor/editor_test_util.h"

namespace sb {
namespace {

using V = Vector3;

bool Near(V a, V b, float eps = 1e-3f) { return (a - b).Magnitude() <= eps; }

TEST(IntersectPlaneTest, MeetsThePlaneOnlyAheadAndNotAlongIt) {
  struct Case {
    Ray ray;
    V point, normal;
    bool hits;
    V at;
  };
  // The first ray falls from y = 10 onto the plane y = 2. The second runs along +z against a
  // normal of -z and meets z = 3. Both misses must return false, and their hit point is not read.
  const Case cases[] = {
      {{V(0, 10, 0), V(0, -1, 0)}, V(5, 2, 5), V::Up(), true, V(0, 2, 0)},
      {{V(1, 1, -5), V(0, 0, 1)}, V(0, 0, 3), V(0, 0, -1), true, V(1, 1, 3)},
      {{V(0, 10, 0), V(1, 0, 0)}, V(0, 2, 0), V::Up(), false, {}},   // parallel
      {{V(0, 10, 0), V(0, 1, 0)}, V(0, 2, 0), V::Up(), false, {}},   // plane behind
  };
  for (const Case& c : cases) {
    V hit;
    EXPECT_EQ(IntersectPlane(c.ray, c.point, c.normal, &hit), c.hits);
    if (c.hits) {
      EXPECT_TRUE(Near(hit, c.at)) << hit.x << " " << hit.y << " " << hit.z;
    }
  }
}

// Drags against a real view: rays come from the session's camera through screen pixels.
class HandleDragTest : public ::testing::Test {
 protected:
  // The order matters: the types are registered before the scene that uses them is opened, and the
  // "Fence" path can only be found once the scene is loaded. ApplyView comes last because the view
  // fields were set directly.
  HandleDragTest() {
    editortest::RegisterAll();
    Screen::Set(800, 600, 1);
    auto file = assets.Write("scenes/Fixture.json", editortest::FixtureScene());
    EXPECT_TRUE(session.Open(file, nullptr));
    engine.scene().ForEachObject([&](GameObject& o) {
      if (o.name == "Fence") path = o.GetComponent<PathObject>();
    });
    session.view().target = V(-3, 0, 1);
    session.view().distance = 15;
    session.view().pitch = 50;
    session.view().yaw = 20;
    session.ApplyView();
  }
  Vector2 PixelOf(V world) {
    V s = session.WorldToPixels(world);
    return {s.x, s.y};
  }
  Vector3 Forward() { return session.view().Rotation() * V::Forward(); }

  editortest::ScratchAssets assets;
  Engine engine;
  EditorSession session{engine};
  PathObject* path = nullptr;
};

TEST_F(HandleDragTest, PickingFindsTheNearestHandleUnderThePointer) {
  ASSERT_TRUE(path);
  auto project = [&](V w) { return session.WorldToPixels(w); };
  for (int i = 0; i < path->bezier.NumPoints(); ++i) {
    Vector2 p = PixelOf(path->bezier.points[i]);
    // The offset (3, -2) is about 3.6 pixels long, inside the radius of 10. The (40, 40) offset
    // further down is about 57 pixels, so it gives -1.
    EXPECT_EQ(PickHandle(path->bezier, project, p + Vector2(3, -2), 10), i);
  }
  EXPECT_EQ(PickHandle(path->bezier, project, PixelOf(path->bezier.points[0]) + Vector2(40, 40), 10), -1);
  // A handle behind the view is never picked, wherever it would project.
  session.view().target = V(-6, 0, -30);
  session.view().yaw = 180;
  session.view().pitch = 0;
  session.view().distance = 5;
  session.ApplyView();
  // With a radius of a million pixels, distance on the screen cannot be the cause of a miss. Only
  // the test for being behind the view can give -1 here.
  for (int i = 0; i < path->bezier.NumPoints(); ++i)
    EXPECT_EQ(PickHandle(path->bezier, project, PixelOf(path->bezier.points[i]), 1e6f), -1);
}

TEST_F(HandleDragTest, AnAnchorDraggedOnTheHorizontalPlaneFollowsThePointerAndCarriesItsControls) {
  Bezier& b = path->bezier;
  AddPathSegment(*path);  // anchor 3 now has controls on both sides
  const std::vector<V> start = b.points;
  HandleDrag drag;
  // Grab a little off the anchor: the anchor must not jump to the pointer.
  Vector2 grab = PixelOf(b.points[3]) + Vector2(4, 3);
  ASSERT_TRUE(drag.Begin(b, 3, session.PointerRay(grab), Forward(), DragPlane::Horizontal));
  // The same ray as in Begin gives no movement, so Update returns false and the points stay
  // exactly equal.
  EXPECT_FALSE(drag.Update(b, session.PointerRay(grab)));
  EXPECT_EQ(b.points, start);

  Vector2 to = grab + Vector2(60, -25);
  ASSERT_TRUE(drag.Update(b, session.PointerRay(to)));
  V hitStart, hitEnd;
  // The expected movement is the difference between two hits on the horizontal plane through the
  // anchor's starting position. Taking a difference cancels the few pixels between the pointer and
  // the anchor.
  ASSERT_TRUE(IntersectPlane(session.PointerRay(grab), start[3], V::Up(), &hitStart));
  ASSERT_TRUE(IntersectPlane(session.PointerRay(to), start[3], V::Up(), &hitEnd));
  V delta = hitEnd - hitStart;
  EXPECT_NEAR(delta.y, 0, 1e-4f);
  EXPECT_GT(delta.Magnitude(), 0.5f);
  for (int i : {2, 3, 4}) EXPECT_TRUE(Near(b.points[i], start[i] + delta)) << i;
  // Points outside the dragged group are compared exactly, because they must not be written at
  // all.
  for (int i : {0, 1, 5, 6}) EXPECT_EQ(b.points[i], start[i]) << i;
  EXPECT_TRUE(drag.End());
  EXPECT_FALSE(drag.active());
}

TEST_F(HandleDragTest, AControlPointOnTheViewPlaneMovesAloneAndStaysOnThatPlane) {
  Bezier& b = path->bezier;
  const std::vector<V> start = b.points;
  HandleDrag drag;
  Vector2 grab = PixelOf(b.points[1]);
  ASSERT_TRUE(drag.Begin(b, 1, session.PointerRay(grab), Forward(), DragPlane::View));
  ASSERT_TRUE(drag.Update(b, session.PointerRay(grab + Vector2(0, -80))));
  // A movement inside the view plane has no part along the viewing direction, so the dot product
  // is zero within rounding.
  EXPECT_NEAR(V::Dot(b.points[1] - start[1], Forward()), 0, 1e-3f);
  EXPECT_GT(b.points[1].y, start[1].y + 0.5f);  // up the screen is up in the world here
  for (int i : {0, 2, 3}) EXPECT_EQ(b.points[i], start[i]);
  // The pointer is back where the drag began: so is the point.
  drag.Update(b, session.PointerRay(grab));
  EXPECT_TRUE(Near(b.points[1], start[1]));
}

TEST_F(HandleDragTest, CancellingPutsThePointsBack) {
  Bezier& b = path->bezier;
  const std::vector<V> start = b.points;
  HandleDrag drag;
  Vector2 grab = PixelOf(b.points[0]);
  ASSERT_TRUE(drag.Begin(b, 0, session.PointerRay(grab), Forward(), DragPlane::Horizontal));
  drag.Update(b, session.PointerRay(grab + Vector2(100, 50)));
  // Proves the drag really moved something; otherwise the restore check below would pass without
  // testing Cancel.
  EXPECT_NE(b.points, start);
  drag.Cancel(b);
  EXPECT_EQ(b.points, start);
  EXPECT_FALSE(drag.active());
  // Index 99 lies outside the four points, so Begin refuses it.
  EXPECT_FALSE(drag.Begin(b, 99, session.PointerRay(grab), Forward(), DragPlane::View));
}

TEST_F(HandleDragTest, TheMeshIsRebuiltWhenTheDragEndsNotOnEveryStep) {
  path->UpdateNewMesh();
  const int before = path->VertCount;
  // The old mesh pointer is kept to tell a replaced mesh from an untouched one.
  MeshPtr mesh = path->generatedMesh;
  Bezier& b = path->bezier;
  HandleDrag drag;
  Vector2 grab = PixelOf(b.points[3]);
  ASSERT_TRUE(drag.Begin(b, 3, session.PointerRay(grab), Forward(), DragPlane::Horizontal));
  ASSERT_TRUE(drag.Update(b, session.PointerRay(grab + Vector2(150, 0))));
  EXPECT_EQ(path->generatedMesh, mesh);  // moving points raises no rebuild
  ASSERT_TRUE(drag.End());
  // End returns true after a drag that moved points, but the mesh changes only through this call.
  RebuildIfReady(*path);
  EXPECT_NE(path->generatedMesh, mesh);
  EXPECT_NE(path->VertCount, before);  // a longer path holds more copies
}

TEST(PathOverlayTest, DrawsTheCurveArmsAndOneCrossPerHandle) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  std::vector<OverlayLine> lines;
  // Two segments have seven handles, so the sum is 2 * 34 + 7 * 3 = 89 lines. The first segment's
  // curve pieces come first, which is why lines[31] ends on points[3].
  AppendPathOverlay(b, 3, 1, 1.0f, lines);
  // 32 curve pieces and 2 arms per segment, 3 lines per handle.
  EXPECT_EQ(lines.size(), 2u * (32 + 2) + 7u * 3);
  // The curve starts and ends on the anchors.
  EXPECT_EQ(lines.front().a, b.points[0]);
  EXPECT_TRUE(Near(lines[31].b, b.points[3]));
  Bezier broken;
  // Two points do not form a segment of four, so nothing is appended.
  broken.points = {V(), V(1, 0, 0)};
  lines.clear();
  AppendPathOverlay(broken, -1, -1, 1.0f, lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace sb
