/*
 * Simulates particles on the CPU. Emission appends to particles_, Simulate() ages, moves and
 * removes them and then emits the step's share, and ColorOf() and SizeOf() work out the look from
 * a particle's age without changing it. Random draws come from one state, rng_, so the order of
 * draws is part of what makes a seed repeatable. A particle that dies can push a burst into a
 * second system, which keeps it under its own limit and settings.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

namespace sb {

namespace {
// Built on first use, so a system constructed during static initialisation still finds a live
// list. The pointers are not owned; constructor and destructor keep them valid.
std::vector<ParticleSystem*>& Systems() {
  static std::vector<ParticleSystem*> v;
  return v;
}
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

ParticleSystem::ParticleSystem() { Systems().push_back(this); }
ParticleSystem::~ParticleSystem() { std::erase(Systems(), this); }
const std::vector<ParticleSystem*>& ParticleSystem::All() { return Systems(); }

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.Field("looping", &ParticleSystem::looping);
  t.Field("duration", &ParticleSystem::duration);
  t.Field("rateOverTime", &ParticleSystem::rateOverTime);
  t.Field("burstCount", &ParticleSystem::burstCount);
  t.Field("maxParticles", &ParticleSystem::maxParticles);
  t.Field("startLifetime", &ParticleSystem::startLifetime);
  t.Field("startSpeed", &ParticleSystem::startSpeed);
  t.Field("startSize", &ParticleSystem::startSize);
  t.Field("endSizeFactor", &ParticleSystem::endSizeFactor);
  t.Field("startColor", &ParticleSystem::startColor);
  t.Field("endColor", &ParticleSystem::endColor);
  t.Field("gravityModifier", &ParticleSystem::gravityModifier);
  t.Field("coneAngle", &ParticleSystem::coneAngle);
  t.Field("randomColorAmount", &ParticleSystem::randomColorAmount);
  t.Field("seed", &ParticleSystem::seed);
  t.Field("lit", &ParticleSystem::lit);
  t.Field("deathEmitter", &ParticleSystem::deathEmitter);
  t.Field("deathBurst", &ParticleSystem::deathBurst);
  t.Op("Play", &ParticleSystem::Play);
  t.Op("Stop", &ParticleSystem::Stop);
  t.Op("Clear", &ParticleSystem::Clear);
  t.Op("Emit", &ParticleSystem::Emit);
}

float ParticleSystem::Random01() { return mathf::SplitMix01(&rng_); }

// The random sequence restarts from the seed whenever the seed was set (a scene value, a test).
void ParticleSystem::SeedIfChanged() {
  // rng_ == 0 means not seeded yet: seededWith_ starts at 0, so seed 0 would otherwise look
  // already applied. With an unchanged seed a second Play() carries on the sequence instead of
  // replaying it.
  if (seededWith_ == seed && rng_ != 0) return;
  seededWith_ = seed;
  // The cast through uint32_t keeps a negative seed from sign-extending, and the + 1 gives seed 0
  // a non-zero state.
  rng_ = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) + 1) * 0x2545F4914F6CDD1Dull;
}

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

// Particles still alive from an earlier run stay; only the clock and the fractional emission start
// over.
void ParticleSystem::Play() {
  SeedIfChanged();
  playing_ = true;
  playTime_ = 0;
  emitDebt_ = 0;
  Emit(burstCount);
}

void ParticleSystem::Stop() { playing_ = false; }
void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  if (!gameObject()) return;
  EmitFrom(transform()->position(), count);
}

void ParticleSystem::EmitParticle(Vector3 position, Vector3 velocity, float lifetime) {
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  Particle p;
  p.position = position;
  p.velocity = velocity;
  // The 0.01 s floor keeps age / lifetime in ColorOf() and SizeOf() from dividing by zero.
  p.lifetime = std::fmax(0.01f, lifetime);
  p.size = startSize;
  p.color = startColor;
  particles_.push_back(p);
}

// Only the position comes from the caller; direction, speed and look are this system's own.
// Particles beyond maxParticles are dropped, not queued for later.
void ParticleSystem::EmitFrom(Vector3 origin, int count) {
  if (!gameObject()) return;
  SeedIfChanged();
  Transform* t = transform();
  Quaternion rot = t->rotation();
  float cone = mathf::Clamp(coneAngle, 0, 180) * kDeg2Rad;
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    // Uniform direction inside the cone around +z.
    float cosMax = std::cos(cone);
    // Equal steps in z cover equal areas of a sphere, so directions do not bunch around the axis.
    // At coneAngle 180 cosMax is -1 and z spans 1 to -1; at 0 every direction is straight ahead.
    float z = 1 - Random01() * (1 - cosMax);
    float phi = 2 * kPi * Random01();
    float r = std::sqrt(std::fmax(0.0f, 1 - z * z));
    Vector3 dir = rot * Vector3{r * std::cos(phi), r * std::sin(phi), z};
    Particle p;
    p.position = origin;
    // Speed and lifetime each vary by a fifth either way: a startSpeed of 5 gives 4 to 6. Adding
    // or reordering draws changes the later particles of a given seed.
    p.velocity = dir * (startSpeed * (0.8f + 0.4f * Random01()));
    p.lifetime = std::fmax(0.01f, startLifetime * (0.8f + 0.4f * Random01()));
    p.size = startSize;
    p.color = startColor;
    if (randomColorAmount > 0) {
      float h = Random01() * 6;
      // h picks one of six hue sectors and x is the channel that ramps within it: h = 1.5 gives x
      // = 0.5 and the colour (0.5, 1, 0).
      float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
      Color hue = h < 1 ? Color(1, x, 0) : h < 2 ? Color(x, 1, 0) : h < 3 ? Color(0, 1, x)
                : h < 4 ? Color(0, x, 1) : h < 5 ? Color(x, 0, 1) : Color(1, 0, x);
      hue.a = startColor.a;
      p.color = Mix(startColor, hue, mathf::Clamp01(randomColorAmount));
    }
    particles_.push_back(p);
  }
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  float k = mathf::Clamp01(p.age / p.lifetime);
  // Alpha goes to the end colour's own value and is not multiplied: a red particle of alpha 1 with
  // the default endColor is still red at half its life, with alpha 0.5.
  Color target = endColor;
  // The end colour fades the particle's own tint, so confetti keeps its hue.
  Color c = Mix(p.color, {p.color.r * target.r, p.color.g * target.g, p.color.b * target.b, target.a}, k);
  return c;
}

float ParticleSystem::SizeOf(const Particle& p) const {
  float k = mathf::Clamp01(p.age / p.lifetime);
  return p.size * (1 + (endSizeFactor - 1) * k);
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  Vector3 g{0, -9.81f * gravityModifier, 0};
  for (auto& p : particles_) {
    // A particle that ends within this step moves only to the moment it ends, so it dies (and
    // sets off its death burst) where its life takes it, not a part of a frame beyond.
    const float step = std::fmin(dt, std::fmax(0.0f, p.lifetime - p.age));
    // Age takes the whole dt though motion takes only step: at age 0.95 of 1 with dt 0.1 the
    // particle moves for 0.05 s and reaches age 1.05, so the removal below catches it.
    p.age += dt;
    p.position += p.velocity * step + g * (0.5f * step * step);  // exact under constant gravity
    p.velocity += g * step;
  }
  ParticleSystem* after = deathBurst > 0 ? deathEmitter.Get() : nullptr;
  // Without this, EmitFrom() would append to particles_ while erase_if is walking it.
  if (after == this) after = nullptr;  // a system never feeds itself
  std::erase_if(particles_, [after, this](const Particle& p) {
    if (p.age < p.lifetime) return false;
    if (after) after->EmitFrom(p.position, deathBurst);
    return true;
  });
  // Emission follows ageing, so particles born here start at age 0 and first move in the next
  // step.
  if (playing_) {
    playTime_ += dt;
    float emitFor = dt;
    if (!looping && playTime_ >= duration) {
      // Only the part of the step before the end of the run emits: duration 1 reached at playTime_
      // 1.04 with dt 0.1 leaves 0.06 s.
      emitFor = std::fmax(0.0f, dt - (playTime_ - duration));
      playing_ = false;
    }
    // Carries the fraction over: 25 a second at dt 0.1 owes 2.5, emits 2 and keeps 0.5, so the
    // next step emits 3.
    emitDebt_ += rateOverTime * emitFor;
    int n = static_cast<int>(emitDebt_);
    emitDebt_ -= n;
    Emit(n);
  }
}

}  // namespace sb
