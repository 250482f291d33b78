// Waking breakable objects and handing out the payout and culling components.
//
// An activation site is a parent whose child 1 is the breakable (tagged "Breakable", put to sleep
// by the level controller when the level starts) and whose trigger child carries
// BreakableObjectTriggerControl. The first "Player" collider to enter the trigger wakes the
// breakable and switches the trigger off, so it never fires twice.
#pragma once

#include "platform/core/component.h"

namespace sb {

template <class T>
class TypeBuilder;

inline constexpr std::string_view kPlayerTag = "Player";
inline constexpr std::string_view kCharacterTag = "CharacterRG";
inline constexpr std::string_view kBreakableTag = "Breakable";
inline constexpr std::string_view kRigidRootTag = "RigidRootParticle";

// On the trigger of an activation site. Only colliders tagged "Player" count; leaving has no
// effect.
class BreakableObjectTriggerControl final : public Component {
  SB_COMPONENT(BreakableObjectTriggerControl)
 public:
  static void Describe(TypeBuilder<BreakableObjectTriggerControl>&) {}
  void OnTriggerEnter(Collider& other) override;
};

// Once, when it starts: gives its own object and every active descendant (inactive subtrees are
// skipped) an EnableControl when its object is tagged "Breakable" or "RigidRootParticle", else a
// ParticleDestroy. Each added payout keeps its own paid list, so one fragment striking two pieces
// of the same hierarchy pays twice.
class AddScriptChildren final : public Component {
  SB_COMPONENT(AddScriptChildren)
 public:
  static void Describe(TypeBuilder<AddScriptChildren>&) {}
  void Start() override;
};

// On a trigger volume: the player's body ("CharacterRG") entering it starts falling (its
// Rigidbody becomes non-kinematic).
class PlayerTriggerControl final : public Component {
  SB_COMPONENT(PlayerTriggerControl)
 public:
  static void Describe(TypeBuilder<PlayerTriggerControl>&) {}
  void OnTriggerEnter(Collider& other) override;
};

// On an object with a Destruction: writes the number of fragments of its demolition to the log.
// Diagnostic only; no money is paid here.
class MoneyControl final : public Component {
  SB_COMPONENT(MoneyControl)
 public:
  static void Describe(TypeBuilder<MoneyControl>&) {}
  void Start() override;
};

}  // namespace sb
