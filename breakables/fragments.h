// Paying for fragments and keeping the scene light.
//
// Names: "Storage_Fragments" (the holder whose children are loose fragments), "FloorTrigger" (the
// floor's trigger object). The money and its label are flow's (flow/money.h).
//
// All handlers run on the main thread in the physics callback phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace sb {

class GameObject;
template <class T>
class TypeBuilder;

inline constexpr std::string_view kFloorTriggerName = "FloorTrigger";

// Whether o counts as a fragment: it has a parent and a grandparent, and (tested in this order)
// it carries a Destruction and has fewer than 3 children, or its parent carries a
// GroupDestruction, or its grandparent does.
bool IsFragment(const GameObject* o);

// The objects one payout has paid for, in payout order. Only ever grows; entries stay for objects
// destroyed since (they no longer resolve, and no new object can match them: lookups go by
// instance id, which is never reused). Contains and Add take constant time.
class PaidList {
 public:
  bool Contains(const GameObject* o) const;
  // False when o was already in the list.
  bool Add(GameObject* o);
  size_t size() const { return objects_.size(); }
  const std::vector<Ref<GameObject>>& objects() const { return objects_; }

 private:
  std::vector<Ref<GameObject>> objects_;
  std::unordered_set<uint64_t> ids_;
};

// The fragment payout, on a prepared object (added by AddScriptChildren). On collision enter with
// a fragment it has not paid for yet: "TotalMoney" + 1 and the money label rewritten, and a Light
// haptic pulse when "Vibration" is 0 and GameManager::VibrationCounter is above 1 (which resets
// the counter, so pulses come at most every other finish check).
class ParticleDestroy final : public Component {
  SB_COMPONENT(ParticleDestroy)
 public:
  static void Describe(TypeBuilder<ParticleDestroy>&) {}

  PaidList BreakedObjects;

  void OnCollisionEnter(const Collision& collision) override;
  // The payout for one struck object: true when it paid.
  bool Pay(GameObject* struck);
};

// The visibility culler, on pieces of breakables and group roots. When its object leaves every
// camera's view it is switched off for good, unless its grandparent is "Storage_Fragments".
// Coming into view only logs "aktif".
class EnableControl final : public Component {
  SB_COMPONENT(EnableControl)
 public:
  static void Describe(TypeBuilder<EnableControl>&) {}
  void OnBecameVisible() override;
  void OnBecameInvisible() override;
};

// On the floor's trigger volume: destroys a collider's object that enters while it is a direct
// child of "Storage_Fragments"; anything else falls through untouched.
class FloorDestroyer final : public Component {
  SB_COMPONENT(FloorDestroyer)
 public:
  static void Describe(TypeBuilder<FloorDestroyer>&) {}
  void OnTriggerEnter(Collider& other) override;
};

// Switches its own object's MeshRenderer off when it starts; the object stays active, so its
// colliders and triggers keep working.
class DisableMeshRenderer final : public Component {
  SB_COMPONENT(DisableMeshRenderer)
 public:
  static void Describe(TypeBuilder<DisableMeshRenderer>&) {}
  void Start() override;
};

// Sets temas once its object enters a trigger volume of an object named "FloorTrigger". Nothing
// reads the flag.
class DestroyParticle final : public Component {
  SB_COMPONENT(DestroyParticle)
 public:
  static void Describe(TypeBuilder<DestroyParticle>& t);
  bool temas = false;
  void Start() override;
  void OnTriggerEnter(Collider& other) override;
};

// A marker with no behaviour, kept so scenes that carry it load.
class FinishObjectChildChange final : public Component {
  SB_COMPONENT(FinishObjectChildChange)
 public:
  static void Describe(TypeBuilder<FinishObjectChildChange>&) {}
};

}  // namespace sb
