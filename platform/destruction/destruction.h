// Destruction components.
//
// Destruction: on an object with a MeshFilter. When demolished (a collision whose impulse reaches
// impulseThreshold, a contact with an object tagged demolisherTag, or Demolish()) the object is
// replaced by convex fragments of its mesh (FractureCache: computed once per mesh and seed). Each
// fragment is an object with MeshFilter, MeshRenderer, Rigidbody, a convex collider (at most 12
// hull points; a box inside the cell for tiny ones) and a Destruction of its own one level
// deeper, placed under the holder "Storage_Fragments" under the scene root "Fragments". Fragments
// are shrunk about their centroids just enough that no two collision shapes (collision margins
// included) overlap at spawn, take the object's velocity (spin included) plus an outward burst,
// and the listeners get the demolition event with the list. The object itself is deactivated and
// destroyed at the end of the frame.
//
// GroupDestruction: on the root of pre-cut pieces (its direct children). The pieces are held as
// static colliders (their Rigidbody switched off: no cost, and a hit on one cannot wake its
// neighbours through the simulation) until a piece is hit hard enough or touched by a
// demolisher; that piece alone becomes a dynamic body (with collapse, so do the pieces standing
// on it). A dynamic piece that has moved away from its place, or has been awake detachAfter
// seconds, leaves the root for the fragment holder.
//
// FragmentBudget keeps the number of dynamic fragments bounded: beyond maxLive the oldest
// fragments (settled ones first) freeze in place, a few per physics step (their Rigidbody
// switched off; they stay solid). Settled fragments are put to sleep quickly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace sb {

class GameObject;
class Rigidbody;
class Transform;
template <class T>
class TypeBuilder;

inline constexpr std::string_view kFragmentRootName = "Fragments";
inline constexpr std::string_view kFragmentHolderName = "Storage_Fragments";

// Told of every break anywhere (main thread): where it happened, and whether a whole object was
// cut (true) or one held piece of a group let go (false). One hook for the process; the game
// sets it for its feedback (a camera shake) and clears it. Runs before the fragments exist.
using BreakHook = std::function<void(Vector3 where, bool wholeObject)>;
void SetBreakHook(BreakHook hook);

class Destruction : public Component {
  SB_COMPONENT(Destruction)
 public:
  static void Describe(TypeBuilder<Destruction>& t);

  int pieces = 12;
  int seed = 1;
  // Impulse (N s) of one collision that demolishes; 0 or less: collisions never do.
  float impulseThreshold = 4.0f;
  // Contact with an object of this tag demolishes at once; empty: none.
  std::string demolisherTag = "Player";
  // Depth of this object: 0 for a scene object, parent's + 1 for a fragment. It can be
  // demolished while depth < depthLimit.
  int depth = 0;
  int depthLimit = 1;
  float burstSpeed = 1.5f;  // outward speed added to each fragment, m/s
  // Fragments whose largest world extent is below this get a box collider.
  float tinyFragmentSize = 0.12f;

  // Listener of the demolition event: the demolished component and its fragments. Called while
  // the demolished object still resolves (it is destroyed at the end of the frame).
  using Listener = std::function<void(Destruction& demolished, const std::vector<GameObject*>& fragments)>;
  // The listener runs only while `owner` is alive; returns an id for RemoveListener.
  int AddListener(Component* owner, Listener fn);
  void RemoveListener(int id);

  bool CanDemolish() const;
  // Fractures now. False (with one logged error for a bad mesh) when it cannot.
  bool Demolish();
  void DemolishOp() { Demolish(); }
  bool demolished() const { return demolished_; }
  // Fragments made by the last demolition (empty before).
  const std::vector<Ref<GameObject>>& fragments() const { return fragments_; }

  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;

 private:
  friend class GroupDestruction;
  struct ListenerEntry {
    int id;
    Ref<Component> owner;
    Listener fn;
  };
  bool IsDemolisher(const GameObject* other) const;
  bool Settled(Rigidbody* rb) const;

  // Fragments of one demolition usually rest on each other and so sleep or wake together in
  // the simulation; they are put to sleep together.
  struct SettleGroup {
    std::vector<Ref<Destruction>> members;
  };

  std::vector<ListenerEntry> listeners_;
  int nextListener_ = 1;
  std::vector<Ref<GameObject>> fragments_;
  bool demolished_ = false;
  bool failed_ = false;      // the mesh cannot be fractured; logged once
  float bornAt_ = -1;        // fragments ignore contacts for a moment after spawning
  float slowFor_ = 0;        // seconds spent settled (fragments only)
  float restFor_ = 0;        // seconds asleep or frozen (fragments only)
  float thinning_ = -1;      // seconds into shrinking away; < 0 while not thinning
  Vector3 thinFrom_;         // local scale when thinning began
  void Thin();
  std::shared_ptr<SettleGroup> settleGroup_;
  Ref<Rigidbody> body_;  // the fragment's own, found once
  bool isFragment_ = false;
};

class GroupDestruction : public Component {
  SB_COMPONENT(GroupDestruction)
 public:
  static void Describe(TypeBuilder<GroupDestruction>& t);

  float impulseThreshold = 2.0f;  // a piece hit at least this hard wakes
  std::string demolisherTag = "Player";
  float detachDistance = 0.5f;    // a woken piece this far from its place leaves the root
  // Seconds after waking at which a woken piece leaves the root wherever it lies (knocked over
  // next to its place, say); 0: only by distance.
  float detachAfter = 0.0f;
  // Speed (m/s) at which a piece woken by a demolisher's touch moves off, away from the
  // demolisher and out of the group, a little upward (a touch by a trigger gives no push of its
  // own); pieces woken by collapse tip outward at half of it. 0: pieces wake where they are.
  float demolisherBurst = 0.0f;
  // Held pieces resting on a piece that wakes wake too (and so on upward), so what stood on it
  // falls instead of hanging in the air. Off: every piece waits for its own hit.
  bool collapse = false;

  // Makes the piece (a direct child) dynamic, moving at `velocity`. False when it is not a held
  // piece.
  bool Activate(GameObject* piece, Vector3 velocity = {});
  bool IsHeld(const GameObject* piece) const;
  int heldCount() const;

  void Start() override;
  void FixedUpdate() override;

  // Called by the pieces' relay components. A held piece stops what hits it like a wall, so a
  // piece woken by a hit is given the velocity a free piece would have taken: `push`.
  void PieceContact(GameObject* piece, GameObject* other, float impulse, Vector3 push);

 private:
  struct Piece {
    Ref<GameObject> object;
    Vector3 restPosition;
    bool held = true;
    float wokenAt = 0;  // game time of the wake
  };
  // Wakes the held pieces resting on the box lo..hi where `piece` stood.
  void WakeWhatRestsOn(GameObject* piece, Vector3 lo, Vector3 hi);
  // The velocity of a piece pushed off at `speed`, away from `from` (if any) and the centre.
  Vector3 Burst(const GameObject* piece, const GameObject* from, float speed) const;
  std::vector<Piece> pieces_;
  Vector3 centre_;  // of the pieces' places
};

// Added to each piece by GroupDestruction; forwards its contacts to the root.
class GroupPiece : public Component {
  SB_COMPONENT(GroupPiece)
 public:
  Ref<GroupDestruction> group;
  void OnCollisionEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;
};

// Process-wide, main thread. Entries are checked references; dead ones are dropped as found.
// Freezing costs a shape rebuild per body, so the excess is frozen a few bodies per physics
// step (from the fragments' FixedUpdate), not all on the frame of a demolition.
class FragmentBudget {
 public:
  static FragmentBudget& Get();

  int maxLive = 160;          // dynamic fragment bodies at most (briefly exceeded, see above)
  // Piles thin out: a fragment at rest (asleep, frozen, or settled: slower than settleSpeed, as a
  // pile held awake by a body that never sleeps stays) for thinAfter seconds stops colliding and
  // shrinks away over thinTime seconds, then is destroyed. 0: fragments stay for good.
  float thinAfter = 0;
  float thinTime = 0.6f;
  int freezePerStep = 8;
  float settleSpeed = 0.4f;   // m/s; slower than this (and turning slower than 5x it in rad/s) is settled
  float settleTime = 0.4f;    // seconds settled before a fragment is put to sleep

  // Adds new fragment bodies (newest last).
  void Add(const std::vector<Rigidbody*>& bodies);
  // Freezes up to `limit` of the oldest bodies beyond maxLive, settled ones first. Returns how
  // many it froze.
  int Enforce(int limit);
  // Enforce(freezePerStep) at most once per physics step.
  void Step();
  int liveCount();    // dynamic fragment bodies (awake or asleep)
  int awakeCount();
  int frozenCount() const { return frozen_; }
  void Reset();       // forgets every entry (tests)

 private:
  void Prune();
  std::vector<Ref<Rigidbody>> live_;  // oldest first
  int frozen_ = 0;
  int64_t lastStep_ = -1;
};

// A level's values for the process-wide fragment budget, applied when it wakes; the defaults come
// back when it goes (the next scene sets its own).
class FragmentBudgetSettings : public Component {
  SB_COMPONENT(FragmentBudgetSettings)
 public:
  static void Describe(TypeBuilder<FragmentBudgetSettings>& t);
  int maxLive = 160;
  float thinAfter = 0;
  float thinTime = 0.6f;
  void Awake() override;
  void OnDestroy() override;
};

// The holder fragments go under, created on first use: "Fragments/Storage_Fragments".
Transform* FragmentHolder();

// Registers Destruction, GroupDestruction and GroupPiece.
void RegisterDestructionComponents();

}  // namespace sb
