// JoystickYeni: the player's body. It turns the on-screen joystick into movement of the body's
// rigid body each physics step while a level is played, measures the speed the body really made,
// picks the character's animation state from it, and reacts to the level's tagged volumes
// (buy-zones, ladders, water and boat, finish, restart floor).
//
// Scene contract for its object ("CharacterRG"): a Rigidbody and a collider; child 0 holds the
// visible character with its JoystickRotation and has exactly one child while no boat is carried;
// child 1 carries the scene's GameManager. A buy-zone is reached from its trigger volume by child
// index, as player/buy_zone.h lays it out.
//
// Contacts reach the handlers through JoystickYeniContacts, a companion on the same object that
// stays enabled, so the zones keep reacting while this component is switched off (the tank ran
// dry) as they do while no level is played. Awake adds the companion when the scene lacks it.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/sequence.h"

namespace sb {

template <class T>
class TypeBuilder;
class Joystick;
class Rigidbody;
class Animator;
class Material;
class Collider;
struct Collision;
struct BuyZone;

class JoystickYeni : public Component {
  SB_COMPONENT(JoystickYeni)
 public:
  static void Describe(TypeBuilder<JoystickYeni>& t);

  float Speed = 5.0f;               // world units per second at full deflection
  Ref<Joystick> m_Joystick;
  float m_HorizontalValue = 0;      // last Horizontal reading
  float m_VerticalValue = 0;        // last Vertical reading
  Ref<Rigidbody> m_Rigidbody;       // this object's, found at start
  Ref<Animator> CharacterAnim;      // parameters "Idle", "Run", "Climb" and the playback speed
  float characterSpeed = 0;         // measured over the latest physics step, units per second
  bool StairsAnim = false;          // climbing
  Vector3 lastPosition;             // body position at the last sample
  Ref<GameObject> TemporaryBoat;    // the bought boat's zone group; never cleared once set
  Ref<GameObject> GameManagerObject;
  std::shared_ptr<Material> LadderMaterial;
  std::shared_ptr<Material> BoatMaterial;
  bool AnimControl = false;         // an opening runs only while clear
  bool BoatStatus = false;          // riding the boat

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // One physics step of joystick input; called from the per-step work only.
  void Move();
  // Sets "Idle", "Run" and "Climb" to false, in that order.
  void FalseAnim();
  // The velocity sampling sequence, started once at start.
  Sequence CalcVelocity();
  // Switches the body into climbing.
  void OpenLadder();
  // The purchase of the buy-zone whose trigger object is g. A zone is bought at most once: a
  // later call for the same zone, or one whose holder is gone, does nothing.
  void OpenTrigger(GameObject* g);

  // Contact handlers (delivered by JoystickYeniContacts).
  void HandleTriggerEnter(Collider& other);
  void HandleTriggerStay(Collider& other);
  void HandleTriggerExit(Collider& other);
  void HandleCollisionEnter(const Collision& collision);

 private:
  void ChooseAnimation();
  // This step's climbing move of the body at p for the joystick's climb distance (up when
  // positive).
  Vector3 ClimbDisplacement(Vector3 p, float climb) const;
  void SetKinematic(bool on);
  void SetFacingEnabled(bool on);
  // What a purchase opens (the zone's target ladder, boat or bridge).
  void OpenTarget(const BuyZone& z);
  std::vector<Handle> purchased_;  // trigger objects whose purchase has run
  float climbFrom_ = 0;            // the body's lowest point when the climb began
};

// Hands the body's contacts to the JoystickYeni on the same object, whether or not that one is
// enabled.
class JoystickYeniContacts : public Component {
  SB_COMPONENT(JoystickYeniContacts)
 public:
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnCollisionEnter(const Collision& collision) override;

 private:
  JoystickYeni* Target() const;
};

// A volume that lets the player's body fall freely: an entering object tagged "CharacterRG" has
// its rigid body made non-kinematic.
class WaterControl : public Component {
  SB_COMPONENT(WaterControl)
 public:
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace sb
