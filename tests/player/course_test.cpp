// A small course built from the zone prefabs, played with the joystick from start to finish with
// real physics and drawn offscreen at each milestone: walking, the ladder bought and climbed, the
// boat bought and ridden across the water, the finish. The pictures land in the build folder.
#include <filesystem>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/window/graphics_backend.h"
#include "tests/player/player_fixture.h"

namespace sb::test {
namespace {

namespace fs = std::filesystem;

struct Course : PlayerWorld {
  ZoneParts ladder, boatZone;
  GameObject* boat = nullptr;
  LogCapture log;

  GameObject* Slab(const std::string& name, Vector3 center, Vector3 size, Color color, bool solid = true) {
    GameObject* o = Make(name);
    o->transform()->SetPosition(center);
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube(size);
    o->AddComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(color, name);
    if (solid) o->AddComponent<BoxCollider>()->size = size;
    return o;
  }

  void Build() {
    GameObject* cam = Make("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({-11, 10, 0});
    cam->transform()->SetEulerAngles({35, 90, 0});
    cam->AddComponent<Camera>();
    Make("Light")->transform()->SetEulerAngles({50, 30, 0});
    scene().FindByName("Light")->AddComponent<Light>();

    const Color grass = Color::Hex(0x7cc46a), sand = Color::Hex(0xe8d49a), stone = Color::Hex(0xb8b8c4);
    Slab("StartGround", {4, -0.5f, 0}, {20, 1, 14}, grass);
    Slab("FarShore Ground", {31, -0.5f, 0}, {18, 1, 14}, sand);
    Slab("RiverBed", {18, -3.5f, 0}, {8, 1, 14}, Color::Hex(0x6b5b3e));
    Slab("WaterSurface", {18, -0.6f, 0}, {8, 0.1f, 14}, Color::Hex(0x3a8ee6), false);
    Slab("UpperFloor", {7.25f, 2, -3.5f}, {5.5f, 4, 5}, stone);
    // Fences either side of the boat's bank, so the only way on is the boat.
    Slab("FenceA", {13.5f, 0.75f, -5}, {0.2f, 1.5f, 2.6f}, stone);
    Slab("FenceB", {13.5f, 0.75f, 5}, {0.2f, 1.5f, 2.6f}, stone);

    Hud();
    ladder = ZoneParts::Of(Prefab("prefabs/LadderZone.json", {2, 0, -3}));
    GameObject* crossing = Prefab("prefabs/BoatZone.json", {12, 0, 0});
    boat = crossing->transform()->GetChild(2)->gameObject();
    boatZone = ZoneParts::Of(boat);
    Prefab("prefabs/WaterVolume.json", {16, 1, 0});
    Prefab("prefabs/WaterControlVolume.json", {18, -2.5f, 0});
    Prefab("prefabs/BoatLanding.json", {23, 0, 0});
    Prefab("prefabs/UpFloors.json", {7.25f, 5.5f, -3.5f});
    Prefab("prefabs/FinishTrigger.json", {33, 1.5f, 0});
    Prefab("prefabs/RestartFloor.json", {0, -20, 0});
    PlayerPrefs::SetInt(keys::TotalMoney, 200);
    Player({-3, 0.02f, 0});
  }

  // Steers toward a point on the ground plane until within tol (false after maxSeconds).
  bool WalkTo(float x, float z, float tol = 0.3f, float maxSeconds = 12) {
    for (int i = 0; i < maxSeconds * 50; ++i) {
      Vector3 p = BodyPosition();
      Vector3 d{x - p.x, 0, z - p.z};
      if (d.Magnitude() < tol) return true;
      d = d.Normalized();
      Hold(-d.z, d.x);
      Frames(1);
    }
    return false;
  }
  bool Until(const std::function<bool()>& done, float maxSeconds) {
    for (int i = 0; i < maxSeconds * 50 && !done(); ++i) Frames(1);
    return done();
  }
};

TEST(Course, WalkBuyTheLadderClimbBuyTheBoatCrossAndFinish) {
  Course w;
  std::unique_ptr<GraphicsBackend> gfx = GraphicsBackend::CreateOffscreen(w.engine, 390, 844);
  const bool pictures = gfx->hasGL();
  const fs::path dir = fs::path(SB_TEST_OUTPUT_DIR) / "course";
  fs::create_directories(dir);
  auto shot = [&](const char* name) {
    if (pictures) {
      EXPECT_TRUE(gfx->TakeScreenshot((dir / name).string())) << name;
    }
  };
  w.Build();
  w.Frames(5);
  w.gm->PlayButton();

  // Walk and turn: the character runs toward the ladder zone.
  for (int i = 0; i < 25; ++i) {
    w.Hold(-0.7f, 0.7f);
    w.Frames(1);
  }
  EXPECT_EQ(w.anim->currentState(), "Run");
  shot("1_walk.png");
  ASSERT_TRUE(w.WalkTo(2, -3));

  // Stand still in the zone with the finger up: the fill runs and buys the ladder.
  w.Release();
  ASSERT_TRUE(w.Until([&] { return !w.ladder.holderRef.IsAlive(); }, 2));
  w.Frames(6);
  shot("2_ladder_bought.png");
  w.Frames(30);

  // Climb: straight at the wall, then up and onto the upper floor.
  ASSERT_TRUE(w.WalkTo(3.3f, -3, 0.15f));
  ASSERT_TRUE(w.Until([&] {
    w.Hold(0, 1);
    return w.yeni->StairsAnim;
  }, 3));
  ASSERT_TRUE(w.Until([&] {
    w.Hold(0, 1);
    return w.BodyPosition().y > 2;
  }, 3));
  EXPECT_EQ(w.anim->currentState(), "Climb");
  shot("3_climb.png");
  ASSERT_TRUE(w.Until([&] {
    w.Hold(0, 1);
    return w.BodyPosition().y > 3.9f && w.BodyPosition().x > 5;
  }, 4));
  EXPECT_TRUE(w.log.Contains("Ladder Cıkıs"));
  EXPECT_FALSE(w.rb->isKinematic);

  // Down from the floor's open side and on to the boat zone.
  ASSERT_TRUE(w.WalkTo(7, 1.5f, 0.4f));
  ASSERT_TRUE(w.Until([&] { return w.BodyPosition().y < 0.2f; }, 3));
  ASSERT_TRUE(w.WalkTo(12, 0));
  w.Release();
  ASSERT_TRUE(w.Until([&] { return w.yeni->TemporaryBoat.Get() == w.boat; }, 2));
  w.Frames(6);
  shot("4_boat_bought.png");
  w.Frames(30);

  // Into the water: aboard, across, and off at the far shore.
  ASSERT_TRUE(w.WalkTo(15, 0));
  EXPECT_TRUE(w.yeni->BoatStatus);
  EXPECT_EQ(w.boat->transform()->parent(), w.body->transform()->GetChild(0));
  ASSERT_TRUE(w.WalkTo(18, 0));
  EXPECT_EQ(w.anim->currentState(), "Idle");
  shot("5_boat_crossing.png");
  ASSERT_TRUE(w.WalkTo(26, 0));
  EXPECT_FALSE(w.yeni->BoatStatus);
  EXPECT_TRUE(w.log.Contains("indi"));
  EXPECT_NEAR(w.BodyPosition().y, 0, 0.1f);

  // The finish.
  ASSERT_TRUE(w.Until([&] {
    w.Hold(0, 1);
    return w.gm->finishStarted();
  }, 6));
  w.Release();
  w.Frames(20);
  EXPECT_FALSE(GameManager::gameStatus);
  shot("6_finish.png");
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 200 - 50 - 60);
  gfx.reset();
}

}  // namespace
}  // namespace sb::test
