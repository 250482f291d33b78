/*
 * Checks particle emission, ageing, motion and fading by running an engine for a counted number of
 * frames, where 60 frames are one second of simulated time. Tests set the public fields first and
 * then call Play, which emits the burst at once; later frames add the continuous rate and remove
 * expired particles. Expected counts are rate times time, with a margin of one for rounding.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"

namespace sb {
namespace {

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterRenderComponents(); }
  ParticleSystem* Make(const char* name = "P") {
    GameObject* o = engine_.scene().CreateObject(name);
    auto* p = o->AddComponent<ParticleSystem>();
    p->startLifetime = 1;
    return p;
  }
  Engine engine_;
};

TEST_F(ParticleTest, PlayEmitsTheBurstAtOnce) {
  ParticleSystem* p = Make();
  p->burstCount = 40;
  EXPECT_EQ(p->particleCount(), 0);
  p->Play();
  EXPECT_EQ(p->particleCount(), 40);
  EXPECT_TRUE(p->isPlaying());
}

TEST_F(ParticleTest, ContinuousRateOverOneSecondWhileLooping) {
  ParticleSystem* p = Make();
  p->rateOverTime = 30;
  p->looping = true;
  p->startLifetime = 100;  // the lifetime jitter never ends one within the test
  p->Play();
  engine_.RunFrames(60);  // one second of simulated time
  EXPECT_NEAR(p->particleCount(), 30, 1);
  p->Stop();
  int n = p->particleCount();
  engine_.RunFrames(30);
  EXPECT_EQ(p->particleCount(), n);  // no more emission, none expired yet
}

TEST_F(ParticleTest, EmissionEndsAfterDurationWhenNotLooping) {
  ParticleSystem* p = Make();
  p->rateOverTime = 60;
  p->duration = 0.5f;
  p->startLifetime = 100;
  p->Play();
  engine_.RunFrames(120);
  EXPECT_FALSE(p->isPlaying());
  // 60 per second for 0.5 s gives 30, although the run lasts two seconds.
  EXPECT_NEAR(p->particleCount(), 30, 1);
}

TEST_F(ParticleTest, ParticlesDieAfterTheirLifetimeAndFallUnderGravity) {
  ParticleSystem* p = Make();
  p->burstCount = 20;
  p->startSpeed = 0;
  p->startLifetime = 0.5f;  // each lives 0.4 .. 0.6 s
  p->Play();
  engine_.RunFrames(12);  // 0.2 s
  ASSERT_EQ(p->particleCount(), 20);
  // Free fall from rest at 9.81 m/s² covers about 0.196 m in 0.2 s, so the limit of 0.1 leaves
  // room for the time step.
  for (const Particle& q : p->particles()) EXPECT_LT(q.position.y, -0.1f);
  engine_.RunFrames(30);  // 0.7 s in all
  EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(ParticleTest, MaxParticlesCapsTheBurst) {
  ParticleSystem* p = Make();
  p->burstCount = 500;
  p->maxParticles = 100;
  p->Play();
  EXPECT_EQ(p->particleCount(), 100);
}

TEST(ParticleDeterminism, SameSeedSameParticlesOtherSeedOthers) {
  auto run = [&](int seed) {
    // Each run has its own engine, so nothing but the seed can differ between runs.
    Engine engine;
    RegisterRenderComponents();
    GameObject* o = engine.scene().CreateObject("P");
    auto* p = o->AddComponent<ParticleSystem>();
    p->seed = seed;
    p->burstCount = 10;
    p->rateOverTime = 20;
    p->looping = true;
    p->Play();
    engine.RunFrames(30);
    std::vector<Vector3> out;
    for (auto& q : p->particles()) out.push_back(q.position);
    return out;
  };
  auto a = run(7), b = run(7), c = run(8);
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(ParticleTest, DirectionsStayInsideTheCone) {
  ParticleSystem* p = Make();
  p->burstCount = 200;
  p->coneAngle = 20;
  p->gravityModifier = 0;
  p->transform()->SetEulerAngles({-90, 0, 0});  // forward turned to +y
  p->Play();
  // The y part of a unit vector is the cosine of its angle to +y, so staying within 20 degrees
  // means y of at least about 0.9397. The small allowance covers rounding.
  float cosLimit = std::cos(20 * kDeg2Rad) - 1e-4f;
  for (const Particle& q : p->particles()) EXPECT_GE(q.velocity.Normalized().y, cosLimit);
}

TEST_F(ParticleTest, PlayOnAwakeAndPlayByName) {
  GameObject* o = engine_.scene().CreateObject("Confetti");
  // Kept inactive while the fields are set, so that playOnAwake is already true when the object
  // wakes.
  o->SetActive(false);
  auto* p = o->AddComponent<ParticleSystem>();
  p->playOnAwake = true;
  p->burstCount = 5;
  o->SetActive(true);
  EXPECT_EQ(p->particleCount(), 5);
  // A second Play adds another burst to the living particles: 5 + 5.
  EXPECT_TRUE(p->Call("Play"));
  EXPECT_EQ(p->particleCount(), 10);
}

TEST_F(ParticleTest, ColourAndSizeFadeOverTheLifetime) {
  ParticleSystem* p = Make();
  p->startColor = Color(1, 0.5f, 0, 1);
  p->endColor = Color(1, 1, 1, 0);
  p->startSize = 2;
  p->endSizeFactor = 0.5f;
  // Built by hand at half its life. Alpha is halfway from 1 to 0, but green stays 0.5, where a
  // straight blend towards endColor would give 0.75. Size goes from 2 to 1, so it is 1.5 here.
  Particle q;
  q.color = p->startColor;
  q.size = 2;
  q.lifetime = 2;
  q.age = 1;
  EXPECT_FLOAT_EQ(p->ColorOf(q).a, 0.5f);
  EXPECT_FLOAT_EQ(p->ColorOf(q).g, 0.5f);
  EXPECT_FLOAT_EQ(p->SizeOf(q), 1.5f);
}

}  // namespace
}  // namespace sb
