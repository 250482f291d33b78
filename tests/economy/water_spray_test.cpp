// The jet's water particles follow the joystick while a level is played.
#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.h"
#include "economy/economy_components.h"
#include "economy/water_spray.h"
#include "flow/game_manager.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"

using namespace sb;

namespace {
struct SprayWorld : testui::Fixture {
  SprayWorld() {
    RegisterRenderComponents();
    RegisterEconomyComponents();
    stick = MakeJoystick();
    nozzle = engine.scene().CreateObject("HoseEnd");
    nozzle->transform()->SetPosition({1, 1, 0});
    landing = engine.scene().CreateObject("Activator");
    landing->transform()->SetPosition({1, 0, 4});
    GameObject* o = engine.scene().CreateObject("WaterSpray");
    particles = o->AddComponent<ParticleSystem>();
    particles->looping = true;
    particles->rateOverTime = 60;
    spray = o->AddComponent<WaterSpray>();
    spray->source = nozzle;
    spray->target = landing;
  }
  void Hold(bool down) {
    Vector2 at = FromCenter({0, -500});
    input.Queue(down ? InputEvent::Down(0, at) : InputEvent::Up(0, at));
    if (down) input.Queue(InputEvent::Move(0, at + Vector2{0, 80}));
  }
  Joystick* stick = nullptr;
  GameObject* nozzle = nullptr;
  GameObject* landing = nullptr;
  ParticleSystem* particles = nullptr;
  WaterSpray* spray = nullptr;
};
}  // namespace

TEST(WaterSpray, SpraysFromTheNozzleTowardTheJetOnlyWhileTheJoystickIsHeldInPlay) {
  SprayWorld w;
  GameManager::gameStatus = true;
  w.engine.RunFrames(3);
  EXPECT_FALSE(w.particles->isPlaying()) << "no finger, no water";

  w.Hold(true);
  w.engine.RunFrames(2);
  ASSERT_TRUE(w.stick->isHeld());
  EXPECT_TRUE(w.particles->isPlaying());
  Transform* t = w.spray->transform();
  EXPECT_NEAR(Vector3::Distance(t->position(), {1, 1, 0}), 0, 1e-4f);
  Vector3 aim = (Vector3{1, 0, 4} - Vector3{1, 1, 0}).Normalized();
  EXPECT_GT(Vector3::Dot(t->forward(), aim), 0.999f);

  w.Hold(false);
  w.engine.RunFrames(2);
  EXPECT_FALSE(w.particles->isPlaying());

  // Held while the level is not being played (start menu, finish, empty tank): no water.
  GameManager::gameStatus = false;
  w.Hold(true);
  w.engine.RunFrames(2);
  EXPECT_TRUE(w.stick->isHeld());
  EXPECT_FALSE(w.particles->isPlaying());
  GameManager::gameStatus = false;
}
