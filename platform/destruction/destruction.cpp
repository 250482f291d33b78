/*
 * Breaks scene objects into rigid fragments and keeps the cost of the debris bounded. A contact or
 * a direct call leads to Demolish, which fractures the mesh, builds one object per fragment under
 * a common holder and hands their bodies to the shared FragmentBudget. Each fragment carries its
 * own Destruction, so it can break again until its depth reaches the limit; its fixed updates
 * drive the budget, put settled siblings to sleep together and later shrink the fragment away.
 * Groups take another path: ready-made child pieces are held as static solids, a relay on each
 * reports contacts to the group, and a woken piece that moves off or stays awake long enough
 * becomes a loose fragment. The budget and the break hook are process-wide, while settings
 * components overwrite part of the budget's values during their life.
 */
#include "platform/audio/sound.h"
#include "platform/destruction/destruction.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/destruction/fracture.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/render_components.h"

namespace sb {

namespace {
// The hook sits in a function-local static, so it is constructed on first use and can be set from
// other static initialisers. There is one for the process: setting a new one replaces the old, and
// an empty one turns notification off.
BreakHook& Hook() {
  static BreakHook h;
  return h;
}
// whole is true when Demolish breaks an entire object and false when a group piece comes loose.
void NotifyBreak(Vector3 where, bool whole) {
  if (Hook()) Hook()(where, whole);
}
}  // namespace

void SetBreakHook(BreakHook hook) { Hook() = std::move(hook); }


namespace {

constexpr float kFragmentGrace = 0.1f;  // seconds a new fragment ignores contacts
constexpr int kHullPointLimit = 12;

float MinAbs(Vector3 v) { return std::min({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
float MaxAbs(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// The physics keeps each convex shape's collision margin at most a tenth of its smallest extent
// and at most 0.04, outside the hull; this bounds it from above for a fragment in world units.
float MarginAllowance(const FragmentShape& f, Vector3 scale) {
  // Example at unit scale: a smallest extent of 0.2 gives 0.02 + 0.002 = 0.022, while an extent of
  // 1 hits the cap and gives 0.042. Taking the largest scale axis can overestimate the extent,
  // which keeps the result an upper bound.
  Vector3 size = f.bounds.Size();
  float smallest = std::min({size.x, size.y, size.z}) * MaxAbs(scale);
  return std::clamp(0.1f * smallest, 0.001f, 0.04f) + 0.002f;
}

}  // namespace

// ---------------- holder ----------------

Transform* FragmentHolder() {
  // Both levels are looked up by name on each call instead of being cached, so no pointer to an
  // earlier scene's holder can be kept. Objects already marked destroyed are passed over and
  // replaced by new ones.
  Scene& scene = Engine::Get().scene();
  Transform* root = nullptr;
  for (Transform* t : scene.roots())
    if (t->gameObject()->name == kFragmentRootName && !t->gameObject()->IsDestroyed()) {
      root = t;
      break;
    }
  if (!root) root = scene.CreateObject(std::string(kFragmentRootName))->transform();
  Transform* holder = root->Find(kFragmentHolderName);
  if (!holder || holder->gameObject()->IsDestroyed())
    holder = scene.CreateObject(std::string(kFragmentHolderName), root)->transform();
  return holder;
}

// ---------------- budget ----------------

FragmentBudget& FragmentBudget::Get() {
  static FragmentBudget budget;
  return budget;
}

void FragmentBudget::Prune() {
  // A body leaves the list once it is gone, switched off or kinematic, so fragments frozen by
  // Enforce or taken out for thinning stop counting. Callers rely on this pass when they
  // dereference the remaining entries without a null check.
  std::erase_if(live_, [](const Ref<Rigidbody>& r) {
    Rigidbody* rb = r.Get();
    return !rb || rb->IsDestroyed() || !rb->enabled() || rb->isKinematic;
  });
}

void FragmentBudget::Add(const std::vector<Rigidbody*>& bodies) {
  Prune();
  for (Rigidbody* rb : bodies)
    if (rb) live_.emplace_back(rb);
}

int FragmentBudget::Enforce(int limit) {
  Prune();
  // Example: 130 live bodies, maxLive 120 and limit 4 give min(10, 4) = 4 frozen now, the rest on
  // later calls. Clamping a negative maxLive to 0 keeps excess within live_.size(), which the
  // indexing of order below depends on.
  int excess = std::min(static_cast<int>(live_.size()) - std::max(maxLive, 0), limit);
  if (excess <= 0) return 0;
  // Looser than Destruction::Settled: four times the speed and no check of spin, since this only
  // ranks candidates.
  auto settled = [&](Rigidbody* rb) { return rb->IsSleeping() || rb->velocity().Magnitude() < settleSpeed * 4; };
  // Oldest first, settled ones before moving ones.
  std::vector<size_t> order;
  // Entries are appended in Add and keep their order when others are removed, so index order is
  // age order. The two passes put every body into order exactly once.
  for (size_t i = 0; i < live_.size(); ++i)
    if (settled(live_[i].Get())) order.push_back(i);
  for (size_t i = 0; i < live_.size(); ++i)
    if (!settled(live_[i].Get())) order.push_back(i);
  // Marking first and rebuilding the list afterwards keeps the indices in order valid and
  // preserves the age order of the survivors.
  std::vector<bool> freeze(live_.size(), false);
  for (int k = 0; k < excess; ++k) freeze[order[k]] = true;
  std::vector<Ref<Rigidbody>> kept;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (!freeze[i]) {
      kept.push_back(live_[i]);
      continue;
    }
    // Switched off, the body's colliders stay as static solids where the fragment lies.
    live_[i]->SetEnabled(false);
    ++frozen_;
  }
  live_ = std::move(kept);
  return excess;
}

void FragmentBudget::Step() {
  if (!Engine::Exists()) return;
  // Every fragment calls this in its fixed update; the step counter lets the first caller do the
  // work and turns the others in that step into no-ops.
  int64_t step = Engine::Get().fixedStepCount();
  if (step == lastStep_) return;
  lastStep_ = step;
  Enforce(std::max(freezePerStep, 1));
}

int FragmentBudget::liveCount() {
  Prune();
  return static_cast<int>(live_.size());
}

int FragmentBudget::awakeCount() {
  Prune();
  int n = 0;
  for (const Ref<Rigidbody>& r : live_)
    if (!r->IsSleeping()) ++n;
  return n;
}

void FragmentBudget::Reset() {
  // Only the bookkeeping is cleared; the bodies themselves are left as they are.
  live_.clear();
  frozen_ = 0;
  lastStep_ = -1;
}

// ---------------- Destruction ----------------

void Destruction::Describe(TypeBuilder<Destruction>& t) {
  t.Field("pieces", &Destruction::pieces);
  t.Field("seed", &Destruction::seed);
  t.Field("impulseThreshold", &Destruction::impulseThreshold);
  t.Field("demolisherTag", &Destruction::demolisherTag);
  t.Field("depth", &Destruction::depth);
  t.Field("depthLimit", &Destruction::depthLimit);
  t.Field("burstSpeed", &Destruction::burstSpeed);
  t.Field("tinyFragmentSize", &Destruction::tinyFragmentSize);
  t.Op("Demolish", &Destruction::DemolishOp);
}

int Destruction::AddListener(Component* owner, Listener fn) {
  // The id is what RemoveListener takes. The owner is held by a Ref that is checked before each
  // call, so a listener whose owner has gone is skipped.
  int id = nextListener_++;
  listeners_.push_back({id, Ref<Component>(owner), std::move(fn)});
  return id;
}

void Destruction::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const ListenerEntry& e) { return e.id == id; });
}

bool Destruction::CanDemolish() const {
  // Depth is compared before breaking: with depthLimit 2, objects at depth 0 and 1 can break and
  // their depth 2 fragments cannot.
  if (demolished_ || failed_ || IsDestroyed() || depth >= depthLimit) return false;
  // Fresh fragments start out close against each other, and a demolisher is often still touching
  // them; without the grace time they could break again at once.
  if (isFragment_ && Time::time() - bornAt_ < kFragmentGrace) return false;
  return true;
}

bool Destruction::IsDemolisher(const GameObject* other) const {
  return other && !demolisherTag.empty() && other->CompareTag(demolisherTag);
}

void Destruction::Start() {
  // Demolish and GroupDestruction stamp bornAt_ themselves, so this fills in only a time that is
  // still unset.
  if (isFragment_ && bornAt_ < 0) bornAt_ = Time::time();
}

void Destruction::OnCollisionEnter(const Collision& collision) {
  if (!CanDemolish()) return;
  // A threshold of 0 turns the impulse test off and leaves the tag as the sole trigger.
  if (IsDemolisher(collision.gameObject) ||
      (impulseThreshold > 0 && collision.impulse.Magnitude() >= impulseThreshold))
    Demolish();
}

void Destruction::OnTriggerEnter(Collider& other) {
  if (CanDemolish() && IsDemolisher(other.gameObject())) Demolish();
}

bool Destruction::Settled(Rigidbody* rb) const {
  const FragmentBudget& b = FragmentBudget::Get();
  return rb->velocity().Magnitude() < b.settleSpeed && rb->angularVelocity().Magnitude() < 5 * b.settleSpeed;
}

// Settled fragments go to sleep long before the simulation's own two seconds: when every
// fragment of the same demolition has been settled for settleTime, all of them at once (one
// left awake would keep the pile they share awake).
void Destruction::FixedUpdate() {
  if (!isFragment_) return;
  FragmentBudget::Get().Step();
  // A value of 0 or more means shrinking is under way; the body is already out of the simulation,
  // so the rest and sleep logic below no longer applies.
  if (thinning_ >= 0) {
    Thin();
    return;
  }
  Rigidbody* rb = body_.Get();
  if (!rb) body_ = rb = gameObject()->GetComponent<Rigidbody>();
  const float thinAfter = FragmentBudget::Get().thinAfter;
  if (thinAfter > 0 && rb) {
    // At rest: frozen, asleep, or as slow as a fragment is put to sleep at. A pile that touches a
    // body that never sleeps (the player's) is woken by the simulation every step, so asleep
    // alone would keep it, and its cost, for good.
    const bool resting = !rb->enabled() || rb->IsSleeping() || (rb->isSimulated() && !rb->isKinematic && Settled(rb));
    // One step of movement sets the count back to zero, so thinAfter measures unbroken rest.
    restFor_ = resting ? restFor_ + Time::deltaTime() : 0;
    if (restFor_ >= thinAfter) {
      // Out of the world first, so shrinking rebuilds no shapes and nothing rests on it.
      for (Collider* c : gameObject()->GetComponents<Collider>()) c->SetEnabled(false);
      rb->SetEnabled(false);
      // Thin scales from this saved size on each step, because multiplying the current scale again
      // would compound the shrinking.
      thinFrom_ = transform()->localScale();
      thinning_ = 0;
      return;
    }
  }
  // A sleeping or switched-off body starts counting anew when it moves again, so it cannot go back
  // to sleep on time gathered earlier.
  if (!rb || !rb->enabled() || !rb->isSimulated() || rb->isKinematic || rb->IsSleeping()) {
    slowFor_ = 0;
    return;
  }
  slowFor_ = Settled(rb) ? slowFor_ + Time::deltaTime() : 0;
  const float needed = FragmentBudget::Get().settleTime;
  if (slowFor_ < needed) return;
  std::vector<Rigidbody*> group;
  if (settleGroup_) {
    for (const Ref<Destruction>& m : settleGroup_->members) {
      Destruction* d = m.Get();
      if (!d || d->IsDestroyed() || d == this) continue;
      Rigidbody* other = d->body_.Get();
      if (!other) d->body_ = other = d->gameObject()->GetComponent<Rigidbody>();
      // Siblings that are already asleep, frozen or out of the simulation do not hold the others
      // back.
      if (!other || !other->enabled() || !other->isSimulated() || other->isKinematic || other->IsSleeping()) continue;
      // Siblings later in the update order have not counted this step yet, so one that would get
      // there with this step passes. With settleTime 0.5 and a 0.02 step, a settled sibling at
      // 0.48 is ready. If any is not, none is put to sleep and the test repeats on the next step.
      if (d->slowFor_ < needed && !(Settled(other) && d->slowFor_ + Time::deltaTime() >= needed)) return;
      group.push_back(other);
    }
  }
  rb->Sleep();
  for (Rigidbody* other : group) other->Sleep();
  slowFor_ = 0;
  if (settleGroup_)
    for (const Ref<Destruction>& m : settleGroup_->members)
      if (Destruction* d = m.Get()) d->slowFor_ = 0;
}

void Destruction::Thin() {
  thinning_ += Time::deltaTime();
  // The factor falls linearly: with thinTime 0.5, 0.1 seconds in leaves 0.8 of the saved scale.
  // The 0.02 floor prevents a division by zero and makes a thinTime of 0 end almost at once.
  const float k = 1 - thinning_ / std::max(FragmentBudget::Get().thinTime, 0.02f);
  if (k <= 0) {
    Destroy(gameObject());
    return;
  }
  transform()->SetLocalScale(thinFrom_ * k);
}

bool Destruction::Demolish() {
  if (!CanDemolish()) return false;
  GameObject* self = gameObject();
  const std::string who = "Destruction on \"" + self->name + "\": ";
  MeshFilter* filter = self->GetComponent<MeshFilter>();
  if (!filter || !filter->sharedMesh) {
    Log::Error(who + "no mesh to fracture");
    // Remembering the failure makes CanDemolish refuse from here on, so later contacts neither
    // retry nor log the same error again.
    failed_ = true;
    return false;
  }
  FractureSettings settings;
  settings.pieces = std::max(pieces, 1);
  settings.seed = static_cast<uint32_t>(seed);
  settings.hullPointLimit = kHullPointLimit;
  std::shared_ptr<const FractureResult> fracture = FractureCache::Get().Fracture(filter->sharedMesh, settings);
  if (!fracture->ok()) {
    Log::Error(who + fracture->error);
    failed_ = true;
    return false;
  }
  // Set before the hook and the listeners run, so a call back into Demolish from one of them
  // returns false instead of breaking the object twice.
  demolished_ = true;
  Sound::Play(SoundCue::Shatter);
  NotifyBreak(transform()->position(), true);

  Transform* t = transform();
  const Matrix4x4 toWorld = t->localToWorldMatrix();
  const Quaternion rotation = t->rotation();
  const Vector3 scale = t->lossyScale();
  // The burst pushes fragments away from the middle of the mesh bounds, which need not be where
  // the object's pivot is.
  const Vector3 centre = toWorld.MultiplyPoint3x4(filter->sharedMesh->bounds.center);
  Vector3 velocity, spin, spinOrigin = t->position();
  // These values stand when the object has no body of its own: its fragments then share a mass of
  // 1.
  float totalMass = 1;
  int group = 1, mask = -1;
  if (Rigidbody* rb = self->GetComponent<Rigidbody>()) {
    velocity = rb->velocity();
    spin = rb->angularVelocity();
    spinOrigin = rb->position();
    totalMass = rb->mass > 0 ? rb->mass : 1;
    group = rb->collisionGroup;
    mask = rb->collisionMask;
  }
  std::shared_ptr<Material> material;
  if (MeshRenderer* r = self->GetComponent<MeshRenderer>()) material = r->sharedMaterial;

  Transform* holder = FragmentHolder();
  Scene& scene = Engine::Get().scene();
  std::vector<GameObject*> made;
  std::vector<Rigidbody*> bodies;
  auto settleGroup = std::make_shared<SettleGroup>();
  made.reserve(fracture->fragments.size());
  bodies.reserve(fracture->fragments.size());
  const float hullVolume = std::max(fracture->hullVolume, 1e-12f);
  for (size_t i = 0; i < fracture->fragments.size(); ++i) {
    const FragmentShape& f = fracture->fragments[i];
    GameObject* o = scene.CreateObject(self->name + " fragment " + std::to_string(i), holder);
    o->SetActive(false);  // assembled first, then enabled once
    o->layer = self->layer;
    const Vector3 position = toWorld.MultiplyPoint3x4(f.center);
    // The inradius takes the smallest scale axis and the allowance the largest, so both err
    // towards more shrinking. The collision margin lies outside the hull, and unshrunk neighbours
    // would start out overlapping and be pushed apart.
    const float inradius = f.inradius * MinAbs(scale);
    // Example: inradius 0.1 with allowance 0.022 gives 0.78. For a sliver with inradius 0.02 the
    // formula gives -0.1, and the clamp to 0.5 keeps the scale from turning negative.
    const float shrink = inradius > 0 ? std::clamp(1 - MarginAllowance(f, scale) / inradius, 0.5f, 1.0f) : 1.0f;
    o->transform()->SetPositionAndRotation(position, rotation);
    o->transform()->SetLocalScale(scale * shrink);

    o->AddComponent<MeshFilter>()->sharedMesh = f.mesh;
    MeshRenderer* renderer = o->AddComponent<MeshRenderer>();
    renderer->sharedMaterial = material;

    Rigidbody* rb = o->AddComponent<Rigidbody>();
    // Mass follows the share of volume: 0.2 of a hull volume of 1 at total mass 10 gives 2. Both
    // volumes are unscaled, so the object's scale cancels out. The 0.01 floor keeps splinters from
    // becoming nearly massless.
    rb->mass = std::max(totalMass * f.volume / hullVolume, 0.01f);
    rb->collisionGroup = group;
    rb->collisionMask = mask;
    rb->sleepLinearThreshold = 1.0f;
    rb->sleepAngularThreshold = 1.5f;
    Vector3 out = (position - centre).Normalized();
    // Each fragment carries on with the velocity its point had on the spinning body: linear
    // velocity plus spin cross offset, then the outward burst. At 2 rad/s, a fragment 1 unit from
    // the axis gets a tangential speed of 2.
    rb->SetVelocity(velocity + Vector3::Cross(spin, position - spinOrigin) + out * burstSpeed);
    rb->SetAngularVelocity(spin);

    const Vector3 worldSize = Vector3::Scale(f.bounds.Size(), scale);
    // A fragment whose longest side is below tinyFragmentSize gets a box, which is cheaper to
    // collide than a hull. The innerBox test keeps a degenerate, nearly flat box from being used.
    if (MaxAbs(worldSize) < tinyFragmentSize && MinAbs(f.innerBox) > 1e-4f) {
      o->AddComponent<BoxCollider>()->size = f.innerBox;
    } else {
      MeshCollider* mc = o->AddComponent<MeshCollider>();
      mc->convex = true;
      mc->hullPointLimit = kHullPointLimit;
      mc->sharedMesh = f.colliderMesh ? f.colliderMesh : f.mesh;
    }

    Destruction* d = o->AddComponent<Destruction>();
    d->pieces = pieces;
    // Siblings get different seeds so that they do not share one fracture pattern: seed 7 gives
    // 218 for fragment 0 and 219 for fragment 1.
    d->seed = seed * 31 + static_cast<int>(i) + 1;
    d->impulseThreshold = impulseThreshold;
    d->demolisherTag = demolisherTag;
    d->depth = depth + 1;
    d->depthLimit = depthLimit;
    d->burstSpeed = burstSpeed;
    d->tinyFragmentSize = tinyFragmentSize;
    d->isFragment_ = true;
    // Stamped before the fragment is switched on, so the grace time holds even for a contact that
    // arrives ahead of Start.
    d->bornAt_ = Time::time();
    // Siblings share one group through a shared_ptr, so it lives as long as any of them holds it.
    d->settleGroup_ = settleGroup;
    settleGroup->members.emplace_back(d);

    o->SetActive(true);
    made.push_back(o);
    bodies.push_back(rb);
  }
  fragments_.clear();
  for (GameObject* o : made) fragments_.emplace_back(o);
  FragmentBudget::Get().Add(bodies);

  // Listeners may add or remove listeners; run over a copy, skipping owners that are gone.
  std::vector<ListenerEntry> current = listeners_;
  for (const ListenerEntry& e : current)
    if (e.owner.Get() && !e.owner->IsDestroyed()) e.fn(*this, made);
  std::erase_if(listeners_, [](const ListenerEntry& e) { return !e.owner.Get(); });

  // Tearing down comes last because the hook, the fragments and the listeners, which receive this
  // component, all still use the object above.
  self->SetActive(false);
  Destroy(self);
  return true;
}

// ---------------- GroupDestruction ----------------

void GroupDestruction::Describe(TypeBuilder<GroupDestruction>& t) {
  t.Field("impulseThreshold", &GroupDestruction::impulseThreshold);
  t.Field("demolisherTag", &GroupDestruction::demolisherTag);
  t.Field("detachDistance", &GroupDestruction::detachDistance);
  t.Field("demolisherBurst", &GroupDestruction::demolisherBurst);
  t.Field("collapse", &GroupDestruction::collapse);
  t.Field("detachAfter", &GroupDestruction::detachAfter);
}

void GroupDestruction::Start() {
  pieces_.clear();
  for (Transform* child : transform()->children()) {
    GameObject* piece = child->gameObject();
    if (!piece->GetComponentInChildren<Collider>(true)) continue;  // scenery, not a piece
    Rigidbody* rb = piece->GetComponent<Rigidbody>();
    if (!rb) rb = piece->AddComponent<Rigidbody>();
    rb->SetEnabled(false);  // held: its colliders are static until the piece wakes
    GroupPiece* relay = piece->GetComponent<GroupPiece>();
    if (!relay) relay = piece->AddComponent<GroupPiece>();
    // Contacts arrive at the piece's own object, so the relay needs the way back to its group.
    relay->group = this;
    pieces_.push_back({piece, child->position(), true});
  }
  // The centre is the average of the pieces' rest positions, from which Burst takes its outward
  // direction; with no pieces it stays at the group's own position.
  centre_ = transform()->position();
  if (!pieces_.empty()) {
    Vector3 sum;
    for (const Piece& p : pieces_) sum = sum + p.restPosition;
    centre_ = sum / static_cast<float>(pieces_.size());
  }
}

bool GroupDestruction::IsHeld(const GameObject* piece) const {
  for (const Piece& p : pieces_)
    if (p.held && p.object.Get() == piece) return true;
  return false;
}

int GroupDestruction::heldCount() const {
  int n = 0;
  for (const Piece& p : pieces_)
    if (p.held && p.object.Get()) ++n;
  return n;
}

namespace {

// World bounds of a piece's solid colliders as the physics holds them; false when it has none.
bool PieceBounds(const GameObject* piece, Vector3* mn, Vector3* mx) {
  bool any = false;
  for (Collider* c : piece->GetComponentsInChildren<Collider>()) {
    if (c->isTrigger) continue;
    Bounds b = c->bounds();
    // An empty box has no extent of its own, and merging it would stretch the result to wherever
    // it happens to lie.
    if (b.Size() == Vector3{}) continue;
    *mn = any ? Vector3::Min(*mn, b.Min()) : b.Min();
    *mx = any ? Vector3::Max(*mx, b.Max()) : b.Max();
    any = true;
  }
  return any;
}

}  // namespace

bool GroupDestruction::Activate(GameObject* piece, Vector3 velocity) {
  for (Piece& p : pieces_) {
    if (!p.held || p.object.Get() != piece) continue;
    // Cleared before anything else, because WakeWhatRestsOn calls back into Activate: a piece
    // reached a second time is no longer held and the recursion ends.
    p.held = false;
    p.wokenAt = Time::time();
    Rigidbody* rb = piece->GetComponent<Rigidbody>();
    if (!rb) return false;
    // Where it stood, taken while it is still a static part of the group.
    Vector3 lo, hi;
    const bool placed = collapse && PieceBounds(piece, &lo, &hi);
    rb->isKinematic = false;
    rb->SetVelocity(velocity);
    rb->SetEnabled(true);
    rb->WakeUp();
    // The budget drops bodies that are disabled or kinematic, so the piece counts towards the
    // limit only because both were changed above.
    FragmentBudget::Get().Add({rb});
    Sound::Play(SoundCue::Shatter);
    NotifyBreak(piece->transform()->position(), false);
    if (placed) WakeWhatRestsOn(piece, lo, hi);
    return true;
  }
  return false;
}


Vector3 GroupDestruction::Burst(const GameObject* piece, const GameObject* from, float speed) const {
  // Off across the ground, away from the demolisher and out of the group (pieces pushed only
  // into their neighbours would stay jammed in place), and a little up.
  Vector3 out = piece->transform()->position() - centre_;
  // Height is removed from both directions so that they compare as ground directions; the lift is
  // added once at the end.
  out.y = 0;
  Vector3 away;
  if (from) {
    away = piece->transform()->position() - from->transform()->position();
    away.y = 0;
  }
  Vector3 dir = (out.Normalized() + away.Normalized()).Normalized();
  // The two directions can cancel out, as when the demolisher stands on the outer side of the
  // piece. Outward then wins, and away is used only for a piece right at the centre.
  if (dir.SqrMagnitude() < 1e-6f) dir = out.SqrMagnitude() > 0 ? out.Normalized() : away.Normalized();
  // The lift comes on top of the full horizontal speed: at speed 4 the piece gets 4 across and 1.4
  // up.
  return (dir + Vector3{0, 0.35f, 0}) * speed;
}

void GroupDestruction::WakeWhatRestsOn(GameObject* piece, Vector3 lo, Vector3 hi) {
  // Held pieces are static, so their bounds are where they were placed: one rests on the woken
  // piece when its bottom is at that piece's top and their footprints overlap.
  std::vector<GameObject*> resting;
  for (const Piece& p : pieces_) {
    GameObject* o = p.object.Get();
    Vector3 mn, mx;
    if (!p.held || !o || o == piece || !PieceBounds(o, &mn, &mx)) continue;
    // Taller pieces get more slack: one of height 1 may sit up to 0.07 above or below the woken
    // piece's top.
    const float tolerance = 0.05f + 0.02f * (mx.y - mn.y);
    // The inset keeps pieces that merely stand side by side from counting as overlapping: with
    // footprints 0 to 1 and 1 to 2, the test 1 < 0.99 fails.
    const float inset = 0.01f;
    const bool onTop = std::fabs(mn.y - hi.y) <= tolerance;
    const bool overlaps = mn.x < hi.x - inset && lo.x < mx.x - inset && mn.z < hi.z - inset && lo.z < mx.z - inset;
    // Collected first and woken afterwards, so every comparison is made before this call sets any
    // of them moving. If an earlier one's chain has already woken a later entry, Activate simply
    // returns false for it.
    if (onTop && overlaps) resting.push_back(o);
  }
  // Each wakes what rests on it in turn; with a burst, what falls tips outward too.
  for (GameObject* o : resting) Activate(o, demolisherBurst > 0 ? Burst(o, nullptr, 0.5f * demolisherBurst) : Vector3{});
}

void GroupDestruction::PieceContact(GameObject* piece, GameObject* other, float impulse, Vector3 push) {
  if (!isActiveAndEnabled() || !IsHeld(piece)) return;
  bool demolisher = other && !demolisherTag.empty() && other->CompareTag(demolisherTag);
  if (!demolisher && impulse < impulseThreshold) return;
  // A demolisher seen through a trigger, or one that is kinematic, brings no push of its own; the
  // burst stands in for it. A real push from a collision is kept.
  if (demolisher && demolisherBurst > 0 && push.SqrMagnitude() < 1e-6f) push = Burst(piece, other, demolisherBurst);
  Activate(piece, push);
}

void GroupDestruction::FixedUpdate() {
  // The index advances only when the entry stays, since erasing moves the next piece into this
  // slot. The reference p is invalid after an erase, hence the immediate continue.
  for (size_t i = 0; i < pieces_.size();) {
    Piece& p = pieces_[i];
    GameObject* o = p.object.Get();
    // A piece that was destroyed or moved under another parent is no longer the group's concern
    // and is forgotten without further changes.
    if (!o || o->IsDestroyed() || o->transform()->parent() != transform()) {
      pieces_.erase(pieces_.begin() + static_cast<long>(i));
      continue;
    }
    const bool away = Vector3::Distance(o->transform()->position(), p.restPosition) > detachDistance;
    // wokenAt has meaning only for a woken piece, which is why the result is combined with !p.held
    // below.
    const bool longAwake = detachAfter > 0 && Time::time() - p.wokenAt >= detachAfter;
    if (!p.held && (away || longAwake)) {
      // Fallen away: from now on a loose fragment like any other.
      o->transform()->SetParent(FragmentHolder(), true);
      // The added component gives the piece the sleeping and thinning of other fragments. It has
      // no settle group, so it goes to sleep by itself.
      if (!o->GetComponent<Destruction>()) {
        Destruction* d = o->AddComponent<Destruction>();
        d->depth = d->depthLimit;  // recognised as a fragment, never fractured further
        d->isFragment_ = true;
        d->bornAt_ = Time::time();
      }
      pieces_.erase(pieces_.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
}

void GroupPiece::OnCollisionEnter(const Collision& collision) {
  GroupDestruction* g = group.Get();
  if (!g) return;
  // Momentum shared as in a plastic impact: the hitter's share of the combined mass.
  Vector3 push;
  Rigidbody* own = gameObject()->GetComponent<Rigidbody>();
  if (collision.rigidbody && !collision.rigidbody->isKinematic && own) {
    // Example: a hitter of mass 3 against a piece of mass 1 passes on 3/4 of the relative
    // velocity. The floor of 0.001 keeps the sum above zero. Static and kinematic hitters skip
    // this and leave push at zero.
    float mo = std::max(collision.rigidbody->mass, 0.001f), mp = std::max(own->mass, 0.001f);
    push = -collision.relativeVelocity * (mo / (mo + mp));
  }
  g->PieceContact(gameObject(), collision.gameObject, collision.impulse.Magnitude(), push);
}

void GroupPiece::OnTriggerEnter(Collider& other) {
  // A trigger reports no impulse, so with a positive threshold just a demolisher's tag can wake
  // the piece this way.
  if (GroupDestruction* g = group.Get()) g->PieceContact(gameObject(), other.gameObject(), 0, {});
}

void FragmentBudgetSettings::Describe(TypeBuilder<FragmentBudgetSettings>& t) {
  t.Field("maxLive", &FragmentBudgetSettings::maxLive);
  t.Field("thinAfter", &FragmentBudgetSettings::thinAfter);
  t.Field("thinTime", &FragmentBudgetSettings::thinTime);
}

void FragmentBudgetSettings::Awake() {
  // Values are copied once, so changing the component's fields after Awake does not reach the
  // budget.
  FragmentBudget& b = FragmentBudget::Get();
  b.maxLive = maxLive;
  b.thinAfter = thinAfter;
  b.thinTime = thinTime;
}

void FragmentBudgetSettings::OnDestroy() {
  // A default-constructed component supplies the values to restore. The budget outlives the scene,
  // and without this the next one would inherit these limits.
  const FragmentBudgetSettings defaults;
  FragmentBudget& b = FragmentBudget::Get();
  b.maxLive = defaults.maxLive;
  b.thinAfter = defaults.thinAfter;
  b.thinTime = defaults.thinTime;
}

void RegisterDestructionComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<Destruction>();
  r.Register<FragmentBudgetSettings>();
  r.Register<GroupDestruction>();
  r.Register<GroupPiece>();
}

}  // namespace sb
