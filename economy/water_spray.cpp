/*
 * Moves the landing zone to match the hose's length, then emits water drops towards it while a
 * level is played and the joystick is held. Start records the hose length and zone position that
 * later growth is measured from, so it has to run before Update. Each Update places the zone
 * first, then aims this object, finds the landing height and launches the drops that are due.
 */
#include "economy/water_spray.h"

#include <algorithm>
#include <cmath>

#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/physics/physics_world.h"
#include "platform/render/particle_system.h"
#include "platform/rope/rope.h"
#include "platform/ui/ui.h"

namespace sb {

void WaterSpray::Describe(TypeBuilder<WaterSpray>& t) {
  t.Field("source", &WaterSpray::source);
  t.Field("target", &WaterSpray::target);
  t.Field("joystick", &WaterSpray::joystick);
  t.Field("rope", &WaterSpray::rope);
  t.Field("wideSpray", &WaterSpray::wideSpray);
  t.Field("dropsPerSecond", &WaterSpray::dropsPerSecond);
  t.Field("flightTime", &WaterSpray::flightTime);
  t.Field("flightTimePerUnit", &WaterSpray::flightTimePerUnit);
  t.Field("reachPerLength", &WaterSpray::reachPerLength);
  t.Field("lengthJitter", &WaterSpray::lengthJitter);
}

// Solves to = from + v*t - g*t*t/2 for v: the straight-line speed plus the upward speed that
// gravity uses up. For a level target 2 units away, t = 0.5 and gravity 9.81, that is 4 across and
// about 2.45 up. The negated test also turns a NaN time into zero velocity.
Vector3 WaterSpray::LaunchVelocity(Vector3 from, Vector3 to, float t, float gravity) {
  if (!(t > 1e-4f)) return {};
  Vector3 v = (to - from) * (1 / t);
  v.y += 0.5f * gravity * t;
  return v;
}

float WaterSpray::Random01() { return mathf::SplitMix01(&rng_); }

void WaterSpray::Start() {
  particles_ = gameObject()->GetComponent<ParticleSystem>();
  if (!joystick) {
    for (Component* c : Engine::Get().scene().AllComponents())
      if (auto* j = dynamic_cast<Joystick*>(c); j && !j->IsDestroyed()) {
        joystick = j;
        break;
      }
  }
  if (Rope* r = rope.Get()) startLength_ = r->RestLength();
  if (GameObject* t = target.Get()) startZ_ = t->transform()->localPosition().z;
}

// The zone moves along its parent's forward (the player's facing), by the hose grown since start.
void WaterSpray::PlaceImpactZone() {
  Rope* r = rope.Get();
  GameObject* t = target.Get();
  // A negative startLength_ means Start found no rope, so there is no baseline to measure growth
  // from.
  if (!r || !t || startLength_ < 0) return;
  Vector3 local = t->transform()->localPosition();
  // With reachPerLength 0.1, a hose grown by 5 units puts the zone 0.5 ahead of startZ_; a
  // shortened hose leaves it at startZ_.
  const float z = startZ_ + reachPerLength * std::max(0.0f, r->RestLength() - startLength_);
  if (local.z != z) {
    local.z = z;
    t->transform()->SetLocalPosition(local);
  }
}

void WaterSpray::Update() {
  PlaceImpactZone();
  ParticleSystem* p = particles_.Get();
  if (!p) return;
  Joystick* j = joystick.Get();
  spraying_ = GameManager::gameStatus && j && j->isActiveAndEnabled() && j->isHeld();
  if (!spraying_) {
    if (p->isPlaying()) p->Stop();
    // Dropping the leftover fraction makes the next press start from zero.
    emitDebt_ = 0;
    return;
  }
  if (GameObject* s = source.Get()) transform()->SetPosition(s->transform()->position());
  GameObject* t = target.Get();
  if (!t) return;
  const Vector3 from = transform()->position();
  const Vector3 centre = t->transform()->position();
  Vector3 d = centre - from;
  if (d.SqrMagnitude() > 1e-6f) transform()->SetRotation(Quaternion::LookRotation(d));
  if (!p->isPlaying()) p->Play();

  // Landing height: the top of whatever stands in the zone, else the zone's own height.
  float landY = centre.y;
  RaycastHit hit;
  if (Physics::Raycast(centre + Vector3{0, 3, 0}, Vector3::Down(), 6, kAllLayers, &hit)) landY = hit.point.y;

  Transform* zone = t->transform();
  Vector3 across = zone->right(), ahead = zone->forward();
  float width = zone->lossyScale().x;
  if (GameObject* wide = wideSpray.Get(); wide && wide->activeInHierarchy()) width = wide->transform()->lossyScale().x;
  // Scaled by the particle system's own modifier so that the computed arc matches the gravity its
  // drops fall under.
  const float g = 9.81f * p->gravityModifier;
  emitDebt_ += dropsPerSecond * Time::deltaTime();
  const int n = static_cast<int>(emitDebt_);
  // The fraction carries over, so the rate holds at any frame rate: 90 drops a second at 60 frames
  // gives 1.5 a frame, emitted as 1, then 2.
  emitDebt_ -= n;
  for (int i = 0; i < n; ++i) {
    Vector3 to = centre + across * ((Random01() - 0.5f) * width) + ahead * ((Random01() * 2 - 1) * lengthJitter);
    to.y = landY;
    const float time = flightTime + flightTimePerUnit * Vector3::Distance(from, to);
    p->EmitParticle(from, LaunchVelocity(from, to, time, g), time);
  }
}

}  // namespace sb
