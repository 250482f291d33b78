#include "economy/water_spray.h"

#include "flow/game_manager.h"
#include "platform/audio/sound.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/render/particle_system.h"
#include "platform/ui/ui.h"

namespace sb {

void WaterSpray::Describe(TypeBuilder<WaterSpray>& t) {
  t.Field("source", &WaterSpray::source);
  t.Field("target", &WaterSpray::target);
  t.Field("joystick", &WaterSpray::joystick);
}

void WaterSpray::Start() {
  particles_ = gameObject()->GetComponent<ParticleSystem>();
  if (!joystick) {
    for (Component* c : Engine::Get().scene().AllComponents())
      if (auto* j = dynamic_cast<Joystick*>(c); j && !j->IsDestroyed()) {
        joystick = j;
        break;
      }
  }
}

void WaterSpray::Update() {
  ParticleSystem* p = particles_.Get();
  if (!p) return;
  Joystick* j = joystick.Get();
  const bool on = GameManager::gameStatus && j && j->isActiveAndEnabled() && j->isHeld();
  Sound::Hold(SoundCue::Spray, on);
  if (on) {
    if (GameObject* s = source.Get()) transform()->SetPosition(s->transform()->position());
    if (GameObject* t = target.Get()) {
      Vector3 d = t->transform()->position() - transform()->position();
      if (d.SqrMagnitude() > 1e-6f) transform()->SetRotation(Quaternion::LookRotation(d));
    }
    if (!p->isPlaying()) p->Play();
  } else if (p->isPlaying()) {
    p->Stop();
  }
}

}  // namespace sb
