// Private to platform/physics: the Bullet side of the physics world. Never include from outside.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/physics/physics_world.h"

namespace sb {

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// A built shape plus whatever it references (triangle data). Shape user pointers name the
// ColliderRec so contacts and ray hits map back to colliders.
struct BuiltShape {
  std::unique_ptr<btTriangleMesh> triangles;  // before shape: the shape refers to it
  std::unique_ptr<btCollisionShape> shape;
  explicit operator bool() const { return shape != nullptr; }
};

// Builds the shape a collider describes, at the given world scale. forceConvex: the shape moves
// with a body, so a mesh becomes its hull. On bad input logs one error naming owner (unless quiet)
// and returns none.
BuiltShape BuildShape(const ColliderShape& desc, Vector3 scale, bool forceConvex, const std::string& owner,
                      bool quiet = false);
// Keeps at most limit points of a point set, spread over it (farthest-point sampling from the
// extremes). Exposed for tests.
std::vector<btVector3> ReduceHullPoints(const std::vector<btVector3>& points, int limit);

// What rebuilds a convex hull shape without a hull pass: its final points, its margin and the
// local bounds it cached when first built.
struct HullPoints {
  std::vector<btVector3> points;
  float margin = 0.04f;
  btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
};

// Convex hull shapes cost two hull passes (ours, then Bullet's optimisation of the result); both
// depend only on the scaled points and the point limit. The results are kept under those, so the
// same mesh at the same scale (the fragments of a cached fracture, copies of one prop) builds its
// shape without any, and the shape is the same bit for bit. Keyed by content, not by mesh: an
// edited mesh, or another mesh at a freed one's address, never meets a stale entry. Bounded in
// entries and in stored points, least recently used out first. Main thread only.
class HullCache {
 public:
  static constexpr size_t kMaxEntries = 2048;
  static constexpr size_t kMaxStoredPoints = size_t{1} << 18;
  static constexpr size_t kMaxKeyPoints = 4096;  // larger point sets are computed, not kept

  static HullCache& Get();
  const HullPoints* Find(const std::vector<btVector3>& points, int limit);
  // Keeps `hull` (unless the set is too large to) and returns it; valid until the next Insert
  // or Clear.
  const HullPoints* Insert(const std::vector<btVector3>& points, int limit, HullPoints hull);
  void Clear();

  size_t size() const { return entries_.size(); }
  size_t storedPoints() const { return storedPoints_; }
  int64_t hits() const { return hits_; }
  int64_t misses() const { return misses_; }
  int64_t computed() const { return computed_; }  // results inserted: hulls actually computed

 private:
  struct Entry {
    uint64_t hash;
    int limit;
    std::vector<btVector3> key;
    HullPoints hull;
  };
  static uint64_t Hash(const std::vector<btVector3>& points, int limit);
  std::list<Entry> entries_;  // most recently used first
  std::unordered_multimap<uint64_t, std::list<Entry>::iterator> index_;
  HullPoints unkept_;
  size_t storedPoints_ = 0;
  int64_t hits_ = 0, misses_ = 0, computed_ = 0;
};

enum class RecKind : uint8_t { Collider, Body };

struct RecHeader {
  RecKind kind;
};

struct RigidRec;
struct ContactEvent;  // world_contacts.cpp

struct ColliderRec : RecHeader {
  ColliderRec() : RecHeader{RecKind::Collider} {}
  Collider* collider = nullptr;
  // The collider's transform and instance id, fixed for its life: read every step for every
  // collider, without going through the component. What each step's sync and contact
  // derivation read of the record comes first, close together.
  Transform* transform = nullptr;
  uint64_t id = 0;
  uint64_t seenChange = 0;
  RigidRec* body = nullptr;  // attached rigidbody, or null for static
  int layer = 0;
  bool trigger = false;
  bool inWorld = false;  // standalone object added
  BuiltShape built;
  ColliderShape desc;         // what the shape was built from
  Vector3 scale{1, 1, 1};     // lossy scale it was built at
  bool failed = false;  // the last build was refused; the same input is not reported again
  ColliderShape failedDesc;
  bool forceConvex = false;
  std::unique_ptr<btCollisionObject> standalone;  // static solids and all triggers
  btTransform localToBody = btTransform::getIdentity();
};

struct RigidRec : RecHeader {
  RigidRec() : RecHeader{RecKind::Body} {}
  Rigidbody* rb = nullptr;
  Transform* transform = nullptr;  // the body's, fixed for its life
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;  // when the shape is more than one centred collider
  std::unique_ptr<btEmptyShape> empty;        // no solid collider yet
  std::vector<ColliderRec*> solids;
  std::vector<ColliderRec*> triggers;
  bool shapeDirty = false;  // in pendingBodies: rebuilt and (re)entered at the next flush
  bool inWorld = false;
  uint64_t seenChange = 0;
  // Applied values, compared with the component's fields each step.
  bool kinematic = false;
  float mass = -1, drag = -1, angularDrag = -1;
  bool useGravity = true;
  int constraints = -1;
  bool ccd = false;
  float sleepLin = -1, sleepAng = -1;
  int group = 1, mask = -1, layer = 0;
  btVector3 gravityApplied{0, 0, 0};
  // Move-position targets for the next step.
  bool movedThisStep = false;  // kinematic: moved by a target, so its transform follows
  btVector3 preStepOrigin{0, 0, 0};
  bool hasMoveTarget = false, hasRotTarget = false;
  Vector3 moveTarget;
  Quaternion rotTarget;
};

// ---- pair and query rules, shared by the broadphase filter, move-position and the queries ----

// One side of a potential pair, as the filter sees it.
struct PairSide {
  bool trigger = false;
  int mobility = 0;  // 0 static, 1 kinematic, 2 dynamic
  const RigidRec* body = nullptr;
  int layer = 0;
  int group = 1, mask = -1;
};

inline PairSide SideOf(const RecHeader* h) {
  PairSide s;
  if (h->kind == RecKind::Body) {
    auto* b = static_cast<const RigidRec*>(h);
    s.body = b;
    s.mobility = b->kinematic ? 1 : 2;
    s.layer = b->layer;
    s.group = b->group;
    s.mask = b->mask;
  } else {
    auto* c = static_cast<const ColliderRec*>(h);
    s.trigger = c->trigger;
    s.body = c->body;
    s.mobility = c->body ? (c->body->kinematic ? 1 : 2) : 0;
    s.layer = c->body ? c->body->layer : c->layer;
    if (c->body) s.group = c->body->group, s.mask = c->body->mask;
  }
  return s;
}

inline const RecHeader* HeaderOf(const btCollisionObject* o) { return static_cast<const RecHeader*>(o->getUserPointer()); }

inline bool LayersMeet(const std::array<uint32_t, 32>& m, int a, int b) {
  a &= 31;
  b &= 31;
  return (m[a] >> b) & 1u;
}

inline bool PairWanted(const std::array<uint32_t, 32>& m, const PairSide& a, const PairSide& b) {
  if (a.body && a.body == b.body) return false;
  if (!LayersMeet(m, a.layer, b.layer)) return false;
  if (!(a.group & b.mask) || !(b.group & a.mask)) return false;
  if (!a.trigger && !b.trigger) return a.mobility == 2 || b.mobility == 2;
  return a.body || b.body;
}

// Query filter: colliders by layer bit and trigger flag; bodies by their object's layer.
inline bool QueryAccepts(const RecHeader* h, uint32_t layerMask, bool triggers) {
  if (!h) return false;
  PairSide s = SideOf(h);
  if (s.trigger && !triggers) return false;
  return (layerMask >> (s.layer & 31)) & 1u;
}

// Static solid or kinematic body: what blocks move-position and pushes rope particles.
inline bool IsImmovableSolid(const RecHeader* h) {
  if (!h) return false;
  if (h->kind == RecKind::Body) return static_cast<const RigidRec*>(h)->kinematic;
  auto* c = static_cast<const ColliderRec*>(h);
  return !c->trigger && !c->body;
}

struct TouchPair {
  uint64_t lo = 0, hi = 0;        // instance ids, lo < hi
  ColliderRec* a = nullptr;       // lo side
  ColliderRec* b = nullptr;       // hi side
  const btPersistentManifold* manifold = nullptr;  // valid for the step it was found in
  bool trigger = false;
  bool operator<(const TouchPair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
};

// The broadphase's pair cache. Bullet scans every pair in the world twice for each object that
// leaves it (its pairs, and their contact algorithms); this cache marks the objects that ever
// had a pair since they entered, and an object that never had one leaves without the scans,
// which could only find nothing. A fragment's collider is static until its Rigidbody is added
// right after, so each fragment of a fracture leaves the world once as a static. The mark is the
// collision object's third user index; a stale mark only brings the scans back.
class PairCache final : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair) {
      ObjectOf(a)->setUserIndex3(kPaired);
      ObjectOf(b)->setUserIndex3(kPaired);
    }
    return pair;
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* p, btDispatcher* d) override {
    if (Paired(p)) btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(p, d);
  }
  void cleanProxyFromPairs(btBroadphaseProxy* p, btDispatcher* d) override {
    if (Paired(p)) {
      ++scans;
      btHashedOverlappingPairCache::cleanProxyFromPairs(p, d);
    }
  }
  // Before an object enters the world: no pair yet.
  static void Unpaired(btCollisionObject* o) { o->setUserIndex3(0); }
  int64_t scans = 0;  // removals that scanned the pairs

 private:
  static constexpr int kPaired = 1;
  static btCollisionObject* ObjectOf(btBroadphaseProxy* p) { return static_cast<btCollisionObject*>(p->m_clientObject); }
  static bool Paired(btBroadphaseProxy* p) { return ObjectOf(p)->getUserIndex3() == kPaired; }
};

struct PhysicsWorldImpl {
  explicit PhysicsWorldImpl(PhysicsWorld* owner);
  ~PhysicsWorldImpl();

  PhysicsWorld* owner;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  PairCache pairCache;  // before the broadphase, which uses it and does not own it
  btDbvtBroadphase broadphase{&pairCache};
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::unique_ptr<btOverlapFilterCallback> filter;
  btVector3 gravity{0, -9.81f, 0};
  std::array<uint32_t, 32> layerMatrix;  // bit j of [i]: layers i and j collide

  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<std::unique_ptr<RigidRec>> bodies;
  std::vector<TouchPair> previous;  // touching pairs after the last step, sorted
  std::vector<TouchPair> current;
  float lastDt = 0.02f;
  size_t adoptedComponentCount = 0;
  // Rigidbodies and colliders enabled while no world was current (process-wide), and the count
  // at this world's last adoption pass: the pass scans every component, so it runs only when
  // there can be one to adopt.
  static inline uint64_t enabledWithoutWorld = 0;
  uint64_t adoptedEnables = ~uint64_t{0};
  // Colliders added since the last step's sync: a query syncs these first (their fields are
  // usually set right after AddComponent), and only these, so a fracture joining a large world
  // costs what its own colliders cost.
  std::vector<ColliderRec*> addedColliders;
  // Trigger objects in the Bullet world: without any, no manifold has trigger points to forget.
  int triggersInWorld = 0;

  // Registration (from component OnEnable/OnDisable): world_colliders.cpp, world_bodies.cpp.
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void AddBody(Rigidbody* rb);
  void RemoveBody(Rigidbody* rb);

  // Attachment and placement.
  RigidRec* FindAttachment(Collider* c) const;
  void Detach(ColliderRec* r);
  void Attach(ColliderRec* r, RigidRec* body);
  void ReattachSubtree(GameObject* root);
  void RebuildShape(ColliderRec* r);
  void PlaceStandalone(ColliderRec* r);
  void RemoveStandalone(ColliderRec* r);
  // insert false: set up but left out of the world until the next flush (see AddBody).
  void RebuildBody(RigidRec* b, bool insert = true);
  // Changes to what a body is made of wait for the next flush (before a step or a query), so a
  // body spawned with its colliders enters the world once with its final shape, mass and flags:
  // each removal from the world scans Bullet's whole pair cache.
  void MarkBodyDirty(RigidRec* b);
  void FlushPending();
  std::vector<RigidRec*> pendingBodies;
  int64_t bodyEntries = 0;
  void RemoveBodyFromWorld(RigidRec* b);
  void ApplyBodyProperties(RigidRec* b, bool force);
  void DropPairsOf(const ColliderRec* r);

  // Step phases (world_step.cpp), in the order FixedStep runs them: SyncIn, ForgetTriggerPoints,
  // Bullet's step, WriteBack, DeriveAndDispatch. SyncForQuery: the part of SyncIn a query needs.
  void SyncIn(float dt);
  void SyncForQuery();
  void ForgetTriggerPoints();
  void SyncCollider(ColliderRec* r);
  void SyncBody(RigidRec* b, float dt);
  void ApplyMoveTarget(RigidRec* b);
  void WriteBack();

  // Contact events after a step (world_contacts.cpp): derive this step's touching pairs (into current), diff them
  // with the last step's into events (current becomes previous), deliver the events. Callbacks
  // run only in the delivery, when both pair sets are final.
  void DeriveAndDispatch();
  void DeriveTouching();
  static TouchPair MakeTouchPair(ColliderRec* a, ColliderRec* b, const btPersistentManifold* m);
  void DiffTouching(std::vector<ContactEvent>* events);
  ContactEvent EnterEvent(const TouchPair& p) const;
  static void DeliverEvents(std::vector<ContactEvent>& events);

  btTransform ColliderWorldPose(const Collider* c, Vector3 scale, Vector3 center) const;
  static btTransform ObjectPose(const Transform* t);
  bool Alive(const ColliderRec* r) const;
  ColliderRec* ColliderOf(const btCollisionObject* o, int index) const;
};

}  // namespace sb
