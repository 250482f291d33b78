// What comes between the camera and the player is drawn see-through, and only that.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flow/flow_components.h"
#include "flow/occluder_fade.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/render_components.h"

using namespace sb;

namespace {

// The gameplay camera's place relative to the player it follows: 8 back along -x, at height 10.
constexpr Vector3 kEye{-8, 10, 0};
constexpr Vector3 kAim{0, 1, 0};

Matrix4x4 Placed(Vector3 at, Vector3 eulerDeg = {}, Vector3 scale = {1, 1, 1}) {
  return Matrix4x4::TRS(at, Quaternion::Euler(eulerDeg), scale);
}

const Bounds kUnitBox{{0, 0, 0}, {0.5f, 0.5f, 0.5f}};

// A point on the sight line, t of the way from the eye to the aim.
Vector3 OnLine(float t) { return kEye + (kAim - kEye) * t; }

struct Case {
  const char* name;
  Bounds box;
  Matrix4x4 placement;
  float radius;
  bool occludes;
};

// The camera, the player at the origin with a mesh of its own, a floor under them, and the
// camera's occluder fade aimed at the player.
struct FadeScene {
  Engine engine;
  GameObject* camera = nullptr;
  GameObject* player = nullptr;
  OccluderFade* fade = nullptr;

  FadeScene() {
    RegisterRenderComponents();
    RegisterFlowComponents();
    camera = engine.scene().CreateObject("Main Camera");
    camera->tag = "MainCamera";
    camera->transform()->SetPosition(kEye);
    camera->transform()->LookAt(kAim);
    camera->AddComponent<Camera>();
    player = engine.scene().CreateObject("Player");
    Block("Body", {0, 0.9f, 0}, {0.7f, 1.8f, 0.7f}, player->transform());
    Block("Floor", {0, -0.1f, 0}, {40, 0.2f, 40});
    fade = camera->AddComponent<OccluderFade>();
    fade->target = player;
  }

  GameObject* Block(const std::string& name, Vector3 at, Vector3 size, Transform* parent = nullptr) {
    GameObject* o = engine.scene().CreateObject(name, parent);
    o->transform()->SetPosition(at);
    o->transform()->SetLocalScale(size);
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
    o->AddComponent<MeshRenderer>();
    return o;
  }
  static float SeeThrough(GameObject* o) { return o->GetComponent<MeshRenderer>()->seeThrough; }
  int Frames(float seconds) const { return static_cast<int>(std::ceil(seconds * 60)) + 1; }
};

}  // namespace

// The sight test on its own: what cuts the line (or comes within the radius of it) between the
// eye and the player counts; what is beside it, behind the player, behind the eye, or only
// touches the player from the far side does not. A tilted piece counts by its own shape, not by
// the world box around it.
TEST(OccluderFade, TheSightTestTakesWhatCutsTheLineToThePlayer) {
  const Vector3 mid = OnLine(0.5f);
  // A slab 6 long lying diagonally at height 3, where the line crosses that height (x = -1.78).
  // It passes 2.7 beside that point, so it hides nothing, yet its world box, reaching back over
  // the line's ground track, holds the point.
  const Matrix4x4 turned = Placed({}, {0, 45, 0});
  Vector3 u = turned.MultiplyVector({1, 0, 0});
  if (u.x < 0) u = -u;
  const Vector3 beside{-8 + 8 * 7.0f / 9, 3, u.z > 0 ? 2.7f : -2.7f};
  const Matrix4x4 slab = Placed(beside - u * 1.5f, {0, 45, 0}, {6, 0.28f, 0.2f});
  const Bounds slabWorld = kUnitBox.Transformed(slab);
  // A block turned to run along the line, set off from it across and sideways by 0.35 each: its
  // edge passes 0.49 from the line, outside the radius, though within it on each axis alone.
  const Matrix4x4 alongRot = Placed({}, {0, 0, std::atan2(-9.0f, 8.0f) * 180 / kPi});
  const Vector3 dir = (kAim - kEye) * (1 / (kAim - kEye).Magnitude());
  const bool turnedRight = Vector3::Distance(alongRot.MultiplyVector({1, 0, 0}), dir) < 1e-3f;
  const Vector3 angles{0, 0, (turnedRight ? 1 : -1) * std::atan2(-9.0f, 8.0f) * 180 / kPi};
  const Matrix4x4 along = Placed({}, angles);
  ASSERT_LT(Vector3::Distance(along.MultiplyVector({1, 0, 0}), dir), 1e-3f) << "the block runs along the line";
  auto besideBy = [&](float gap) {
    const Vector3 offset = along.MultiplyVector({0, 0.5f + gap, 0}) + along.MultiplyVector({0, 0, 0.5f + gap});
    return Placed(mid + offset, angles);
  };
  const Case cases[] = {
      {"a block on the middle of the line", kUnitBox, Placed(mid), 0, true},
      {"a block two units beside the line", kUnitBox, Placed(mid + Vector3(0, 0, 2)), 0.45f, false},
      {"a block 0.3 beside the line, within the radius", kUnitBox, Placed(mid + Vector3(0, 0, 0.8f)), 0.45f, true},
      {"the same block with no radius", kUnitBox, Placed(mid + Vector3(0, 0, 0.8f)), 0, false},
      {"a block behind the player", kUnitBox, Placed({2, 1, 0}), 0.45f, false},
      {"a block just touching the player's far side", kUnitBox, Placed({0.8f, 1, 0}), 0.45f, false},
      {"a block close in front of the player", kUnitBox, Placed(OnLine(0.85f)), 0.45f, true},
      {"a block behind the eye", kUnitBox, Placed(kEye + (kEye - kAim) * 0.3f), 0.45f, false},
      {"a unit mesh scaled up to a big block beside the line", kUnitBox,
       Placed(mid + Vector3(0, 0, 1.5f), {}, {4, 4, 4}), 0, true},
      {"a block four times the mesh 0.6 beside the line, outside the radius", kUnitBox,
       Placed(mid + Vector3(0, 0, 2.6f), {}, {4, 4, 4}), 0.45f, false},
      {"the same block 0.3 beside the line, within it", kUnitBox, Placed(mid + Vector3(0, 0, 2.3f), {}, {4, 4, 4}),
       0.45f, true},
      {"a block whose edge runs 0.49 from the line", kUnitBox, besideBy(0.35f), 0.45f, false},
      {"the same block with its edge 0.28 from the line", kUnitBox, besideBy(0.2f), 0.45f, true},
      {"a tilted slab whose world box straddles the line", kUnitBox, slab, 0.45f, false},
      {"the world box of that slab", slabWorld, Matrix4x4::Identity(), 0.45f, true},
      {"a box off-centre in its own frame", Bounds{{0, 0, -2}, {0.5f, 0.5f, 0.5f}}, Placed(mid + Vector3(0, 0, 2)), 0,
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OccluderFade::Occludes(c.box, c.placement, kEye, kAim, c.radius), c.occludes) << c.name;
}

// In a scene: the block between the camera and the player fades to the see-through strength
// within the fade-in time; a block beside the line, the floor under the player and the player's
// own mesh stay solid. When the block is moved out of the line it is solid again within the
// fade-out time, and nothing is left marked.
TEST(OccluderFade, TheBlockBetweenCameraAndPlayerFadesAndComesBack) {
  FadeScene s;
  GameObject* between = s.Block("Between", OnLine(0.45f), {1.5f, 1.5f, 1.5f});
  GameObject* beside = s.Block("Beside", OnLine(0.45f) + Vector3(0, 0, 4), {1.5f, 1.5f, 1.5f});
  GameObject* floor = GameObject::Find("Floor");
  GameObject* body = GameObject::Find("Body");
  s.engine.RunFrame();
  const float first = FadeScene::SeeThrough(between);
  EXPECT_GT(first, 0) << "it starts fading at once";
  EXPECT_LT(first, s.fade->strength) << "but not in one frame";
  s.engine.RunFrames(s.Frames(s.fade->fadeIn));
  EXPECT_FLOAT_EQ(FadeScene::SeeThrough(between), s.fade->strength);
  for (GameObject* o : {beside, floor, body}) EXPECT_EQ(FadeScene::SeeThrough(o), 0) << o->name;
  EXPECT_EQ(s.fade->fadedCount(), 1);

  between->transform()->SetPosition(OnLine(0.45f) + Vector3(0, 0, -5));
  s.engine.RunFrame();
  EXPECT_GT(FadeScene::SeeThrough(between), 0) << "it fades back, it does not snap";
  s.engine.RunFrames(s.Frames(s.fade->fadeOut));
  EXPECT_EQ(FadeScene::SeeThrough(between), 0);
  EXPECT_EQ(s.fade->fadedCount(), 0);
}

// The player walks behind a block: the fade follows the player, not a fixed line.
TEST(OccluderFade, ThePlayerWalkingBehindABlockMakesItSeeThrough) {
  FadeScene s;
  GameObject* block = s.Block("Crate", {3, 1.5f, 0}, {1, 3, 2});
  s.engine.RunFrames(10);
  EXPECT_EQ(FadeScene::SeeThrough(block), 0) << "the block is behind the player";
  s.player->transform()->SetPosition({5, 0, 0});
  s.camera->transform()->SetPosition(kEye + Vector3(5, 0, 0));
  s.engine.RunFrames(10);
  EXPECT_FLOAT_EQ(FadeScene::SeeThrough(block), s.fade->strength);
}

// Left solid whatever they cut: what the player stands in (a box holding the aim point, like
// the boat) and the hierarchies listed to stay solid (the hose gear trailing behind the player).
TEST(OccluderFade, WhatHoldsThePlayerAndWhatIsKeptSolidStaySolid) {
  FadeScene s;
  GameObject* boat = s.Block("Boat", {-1, 0.8f, 0}, {4, 2, 3});
  GameObject* gear = s.engine.scene().CreateObject("HoseGear");
  GameObject* hose = s.Block("Hose", OnLine(0.5f), {6, 0.3f, 0.3f}, gear->transform());
  GameObject* crate = s.Block("Crate", OnLine(0.4f), {1, 1, 1});
  s.fade->keepSolid.push_back(gear);
  s.engine.RunFrames(s.Frames(s.fade->fadeIn));
  EXPECT_EQ(FadeScene::SeeThrough(boat), 0);
  EXPECT_EQ(FadeScene::SeeThrough(hose), 0);
  EXPECT_FLOAT_EQ(FadeScene::SeeThrough(crate), s.fade->strength) << "the rest still fades";
}

// A fragment tumbling in and out of the line from frame to frame stays see-through instead of
// blinking between solid and faded.
TEST(OccluderFade, APieceTumblingInAndOutOfTheLineDoesNotBlink) {
  FadeScene s;
  GameObject* piece = s.Block("Piece", OnLine(0.5f), {1, 1, 1});
  s.engine.RunFrames(s.Frames(s.fade->fadeIn));
  float lowest = 1;
  for (int f = 0; f < 60; ++f) {
    piece->transform()->SetPosition(OnLine(0.5f) + Vector3(0, 0, f % 2 ? 0.0f : 3.0f));
    s.engine.RunFrame();
    lowest = std::min(lowest, FadeScene::SeeThrough(piece));
  }
  EXPECT_GT(lowest, s.fade->strength * 0.8f);
}

// Destroying a faded block mid-fade, losing the target, and switching the fade off: no stale
// renderer is touched, and switching off returns everything to solid at once.
TEST(OccluderFade, DestroyedBlocksALostTargetAndSwitchingOffLeaveNothingFaded) {
  FadeScene s;
  GameObject* a = s.Block("A", OnLine(0.3f), {1, 1, 1});
  GameObject* b = s.Block("B", OnLine(0.6f), {1, 1, 1});
  s.engine.RunFrames(3);
  ASSERT_EQ(s.fade->fadedCount(), 2);
  Destroy(a);
  s.engine.RunFrames(2);
  EXPECT_EQ(s.fade->fadedCount(), 1);

  s.player->SetActive(false);  // no one to keep in sight: what was faded comes back
  s.engine.RunFrames(s.Frames(s.fade->fadeOut));
  EXPECT_EQ(FadeScene::SeeThrough(b), 0);
  s.player->SetActive(true);
  s.engine.RunFrames(3);
  ASSERT_GT(FadeScene::SeeThrough(b), 0);

  s.fade->SetEnabled(false);
  EXPECT_EQ(FadeScene::SeeThrough(b), 0);
  EXPECT_EQ(s.fade->fadedCount(), 0);
  s.engine.RunFrames(2);
  EXPECT_EQ(FadeScene::SeeThrough(b), 0);
}
