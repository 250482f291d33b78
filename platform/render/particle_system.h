// ParticleSystem: CPU-simulated point particles drawn as soft camera-facing quads with alpha
// blending. Play() starts a run: a burst of burstCount particles at once, then rateOverTime
// particles a second while playing (for duration seconds, or until Stop() when looping).
// Particles live in world space: moving the emitter leaves emitted ones behind. Deterministic:
// the same seed and frames give the same particles. A particle that runs out its life can set off
// a burst of another system where it ends (deathEmitter: a splash where a droplet lands).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;

struct Particle {
  Vector3 position;
  Vector3 velocity;
  float age = 0;
  float lifetime = 1;
  float size = 0.2f;
  Color color;
};

class ParticleSystem : public Component {
  SB_COMPONENT(ParticleSystem)
 public:
  ParticleSystem();
  ~ParticleSystem() override;
  static void Describe(TypeBuilder<ParticleSystem>& t);

  bool playOnAwake = false;
  bool looping = false;
  float duration = 1.0f;       // seconds of continuous emission per run when not looping
  float rateOverTime = 0;      // particles per second while playing
  int burstCount = 0;          // particles emitted at once by Play()
  int maxParticles = 1000;
  float startLifetime = 1.0f;
  float startSpeed = 5.0f;
  float startSize = 0.2f;
  float endSizeFactor = 1.0f;  // size multiplier reached at the end of a particle's life
  Color startColor = Color::White();
  Color endColor = Color(1, 1, 1, 0);  // colour faded to over the lifetime
  float gravityModifier = 1.0f;        // times 9.81 m/s^2 downward
  float coneAngle = 25;                // degrees around the transform's forward; 180 = sphere
  float randomColorAmount = 0;         // 0..1: per particle, mix toward a random hue (confetti)
  int seed = 1;
  // Drawn as lit, see-through drops (shaded by the scene's light, a bright rim and highlight, a
  // clear middle) instead of soft flat discs.
  bool lit = false;
  // Each particle that dies of age emits deathBurst particles of deathEmitter where it ends.
  Ref<ParticleSystem> deathEmitter;
  int deathBurst = 0;

  void Play();
  void Stop();   // stops emitting; live particles run out their lives
  void Clear();  // removes live particles
  void Emit(int count);
  // One particle with the given start; size and colour are the system's own.
  void EmitParticle(Vector3 position, Vector3 velocity, float lifetime);
  // count particles from origin, in the cone around the transform's forward as Emit does.
  void EmitFrom(Vector3 origin, int count);
  bool isPlaying() const { return playing_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Current size and colour of a particle (the fades applied).
  Color ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;

  static const std::vector<ParticleSystem*>& All();

  void Awake() override;
  void Update() override;
  // Advances by dt seconds (Update calls it with the frame time).
  void Simulate(float dt);

 private:
  float Random01();
  void SeedIfChanged();

  std::vector<Particle> particles_;
  bool playing_ = false;
  float playTime_ = 0;
  float emitDebt_ = 0;
  uint64_t rng_ = 0;
  int seededWith_ = 0;
};

}  // namespace sb
