// The jet's water: drops while the joystick is held in play, on arcs that land on the impact zone
// and splash there, and a longer hose carrying the zone (and the drops) further ahead.
#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.h"
#include "economy/economy_components.h"
#include "economy/water_spray.h"
#include "flow/game_manager.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"
#include "platform/rope/rope.h"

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
    particles->maxParticles = 400;
    splash = engine.scene().CreateObject("Splash")->AddComponent<ParticleSystem>();
    splash->maxParticles = 4000;
    splash->startLifetime = 0.3f;
    particles->deathEmitter = splash;
    particles->deathBurst = 1;
    spray = o->AddComponent<WaterSpray>();
    spray->source = nozzle;
    spray->target = landing;
  }
  // Where the drops have landed so far: the splash each one set off, at its first frame.
  std::vector<Vector3> Landings() {
    std::vector<Vector3> out;
    for (const Particle& p : splash->particles())
      if (p.age <= 1.0f / 60 + 1e-4f) out.push_back(p.position - p.velocity * p.age);
    return out;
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
  ParticleSystem* splash = nullptr;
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

// Drops leave the nozzle, rise above the straight line to the zone (they fly on arcs under
// gravity) and come down on the zone: within its width across and the spray's jitter along.
TEST(WaterSpray, DropsArcUnderGravityAndSplashOnTheImpactZone) {
  SprayWorld w;
  w.landing->transform()->SetLocalScale({0.6f, 1, 1});
  GameManager::gameStatus = true;
  w.Hold(true);
  float highestAboveChord = -1;
  std::vector<Vector3> landed;
  for (int f = 0; f < 90; ++f) {
    w.engine.RunFrame();
    for (const Particle& p : w.particles->particles()) {
      // The chord from the nozzle (1, 1, 0) to the zone's centre (1, 0, 4), at this drop's z.
      const float chordY = 1 - p.position.z / 4;
      highestAboveChord = std::max(highestAboveChord, p.position.y - chordY);
      EXPECT_NEAR(p.position.x, 1, 0.3f + 1e-3f) << "within the zone's width across";
    }
    for (Vector3 l : w.Landings()) landed.push_back(l);
  }
  EXPECT_GT(highestAboveChord, 0.2f) << "the stream arcs";
  ASSERT_GT(landed.size(), 60u);
  for (Vector3 l : landed) {
    EXPECT_NEAR(l.y, 0, 0.02f);
    EXPECT_NEAR(l.x, 1, 0.3f + 1e-3f);
    EXPECT_NEAR(l.z, 4, w.spray->lengthJitter + 0.05f);
  }
  GameManager::gameStatus = false;
}

// Each Length purchase lengthens the hose by 4.5; the zone moves forward by reachPerLength for
// each unit, and the drops land that much further away. A shorter hose never pulls it back past
// where the level placed it.
TEST(WaterSpray, ALongerHoseCarriesTheJetFurtherAhead) {
  SprayWorld w;
  GameObject* player = w.engine.scene().CreateObject("Player");
  w.landing->transform()->SetParent(player->transform(), false);
  w.landing->transform()->SetLocalPosition({1, 0, 4});
  auto* hose = w.engine.scene().CreateObject("Hose")->AddComponent<Rope>();
  w.spray->rope = hose;
  GameManager::gameStatus = true;
  w.Hold(true);
  auto meanLanding = [&] {
    w.splash->Clear();
    float sum = 0;
    int n = 0;
    for (int f = 0; f < 60; ++f) {
      w.engine.RunFrame();
      for (Vector3 l : w.Landings()) sum += l.z, ++n;
    }
    EXPECT_GT(n, 20);
    return n ? sum / n : 0.0f;
  };
  const float before = meanLanding();
  EXPECT_NEAR(before, 4, 0.1f);
  hose->SetRestLength(hose->RestLength() + 9);  // two Length purchases
  w.engine.RunFrames(40);                        // the drops in the air still land short
  EXPECT_NEAR(w.landing->transform()->localPosition().z, 4 + 9 * w.spray->reachPerLength, 1e-4f);
  EXPECT_NEAR(meanLanding() - before, 9 * w.spray->reachPerLength, 0.1f);
  hose->SetRestLength(2);
  w.engine.RunFrame();
  EXPECT_NEAR(w.landing->transform()->localPosition().z, 4, 1e-4f);
  GameManager::gameStatus = false;
}
