/*
 * Decides which struck objects are fragments, pays for them and clears away pieces that are no
 * longer needed. A collision runs from OnCollisionEnter to Pay, where IsFragment and then the
 * PaidList must both accept the object before money, sound and coin effect follow. The clean-up
 * handlers go by an object's place under the fragment holder.
 */
#include "breakables/fragments.h"

#include "flow/feedback.h"
#include "flow/game_manager.h"
#include "flow/money.h"
#include "flow/progress_keys.h"
#include "platform/audio/sound.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/destruction/destruction.h"
#include "platform/haptics/haptics.h"
#include "platform/physics/collider.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"

namespace sb {

bool IsFragment(const GameObject* o) {
  Transform* parent = o->transform()->parent();
  // Depth is tested before the other rules, so a scene root or a root's direct child is no
  // fragment even with a Destruction.
  if (!parent) return false;
  Transform* grandparent = parent->parent();
  if (!grandparent) return false;
  if (o->GetComponent<Destruction>() && o->transform()->childCount() < 3) return true;
  if (parent->gameObject()->GetComponent<GroupDestruction>()) return true;
  return grandparent->gameObject()->GetComponent<GroupDestruction>() != nullptr;
}

bool PaidList::Contains(const GameObject* o) const { return o && ids_.count(o->InstanceId()) != 0; }

bool PaidList::Add(GameObject* o) {
  // The insert both tests and records the id, so objects_ and ids_ gain their entries together.
  if (!o || !ids_.insert(o->InstanceId()).second) return false;
  objects_.emplace_back(o);
  return true;
}

// ---------------- ParticleDestroy ----------------

void ParticleDestroy::OnCollisionEnter(const Collision& collision) {
  if (collision.gameObject) Pay(collision.gameObject);
}

bool ParticleDestroy::Pay(GameObject* struck) {
  // This test must precede Add: an object refused here stays off the list and can still be paid
  // once it sits under a group.
  if (!IsFragment(struck)) return false;  // covers "no parent or no grandparent" too
  if (!BreakedObjects.Add(struck)) return false;
  // The counter first: it spares the store read on most payouts, and neither test has effects.
  if (GameManager::VibrationCounter > 1 && PlayerPrefs::GetInt(keys::Vibration) == 0) {
    // Reset only when a pulse is given. With the counter at 2 and Vibration at 0, one payout
    // pulses and the next finds 0 and stays silent.
    GameManager::VibrationCounter = 0;
    Haptics::Light();
  }
  Money::Add(1);
  Sound::Play(SoundCue::Coin);
  CoinFlight::Pop(struck->transform()->position());
  return true;
}

// ---------------- EnableControl ----------------

void EnableControl::OnBecameVisible() { Log::Line("aktif"); }

void EnableControl::OnBecameInvisible() {
  Transform* parent = transform()->parent();
  if (!parent) return;
  Transform* grandparent = parent->parent();
  if (!grandparent) return;
  // The holder is looked for two levels up here, but one level up in FloorDestroyer.
  if (grandparent->gameObject()->name == kFragmentHolderName) return;  // loose pieces stay
  gameObject()->SetActive(false);
}

// ---------------- clean-up ----------------

void FloorDestroyer::OnTriggerEnter(Collider& other) {
  GameObject* o = other.gameObject();
  Transform* parent = o->transform()->parent();
  if (parent && parent->gameObject()->name == kFragmentHolderName) Destroy(o);
}

void DisableMeshRenderer::Start() {
  if (MeshRenderer* r = gameObject()->GetComponent<MeshRenderer>()) r->SetEnabled(false);
}

void DestroyParticle::Describe(TypeBuilder<DestroyParticle>& t) { t.Field("temas", &DestroyParticle::temas); }

// Overrides any value the described field was loaded with.
void DestroyParticle::Start() { temas = false; }

void DestroyParticle::OnTriggerEnter(Collider& other) {
  if (other.gameObject()->name == kFloorTriggerName) temas = true;
}

}  // namespace sb
