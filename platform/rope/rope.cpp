/*
 * Connects the rope solver to the scene: attachments and physics feed it, and its particles drive
 * the end object and the tube mesh. Each fixed step sends the end targets and gravity in, steps
 * the solver, then reads the last particle back if the end object follows the rope. The length
 * control acts on the same solver, whose rest length takes over from the restLength field once the
 * rope is laid out. The mesh is rebuilt later, in LateUpdate, from the particle positions.
 */
#include "platform/rope/rope.h"

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/render_components.h"
#include "platform/rope/rope_physics.h"

namespace sb {

// ---------------- Rope ----------------

void Rope::Describe(TypeBuilder<Rope>& t) {
  t.Field("startAttachment", &Rope::startAttachment);
  t.Field("endAttachment", &Rope::endAttachment);
  t.Field("startOffset", &Rope::startOffset);
  t.Field("endOffset", &Rope::endOffset);
  t.Field("restLength", &Rope::restLength);
  t.Field("endFollowsRope", &Rope::endFollowsRope);
  t.Field("segmentLength", &Rope::segmentLength);
  t.Field("radius", &Rope::radius);
  t.Field("substeps", &Rope::substeps);
  t.Field("layerMask", &Rope::layerMask);
}

Vector3 Rope::StartPoint() const {
  if (GameObject* a = startAttachment.Get()) return a->transform()->TransformPoint(startOffset);
  return transform()->position();
}

// With no end attachment the point lies restLength ahead of the rope object: 7.64 units along its
// forward direction by default.
Vector3 Rope::EndPoint() const {
  if (GameObject* a = endAttachment.Get()) return a->transform()->TransformPoint(endOffset);
  return transform()->position() + transform()->forward() * restLength;
}

// The first layout takes its length from the restLength field; later ones keep the solver's
// length, so a reset does not undo an earlier SetRestLength.
void Rope::ResetRope() {
  solver_.settings.segmentLength = segmentLength;
  solver_.settings.radius = radius;
  solver_.settings.substeps = substeps;
  // The world's solids are the ground; the solver's own plane stays off.
  solver_.settings.hasGround = false;
  if (PhysicsWorld* w = PhysicsWorld::Current()) solver_.settings.gravity = w->gravity();
  bool pinned = endAttachment.Get() && !endFollowsRope;
  solver_.Reset(StartPoint(), EndPoint(), laidOut_ ? solver_.RestLength() : restLength, pinned);
  laidOut_ = true;
}

void Rope::Start() {
  if (!laidOut_) ResetRope();
}

float Rope::RestLength() const { return laidOut_ ? solver_.RestLength() : restLength; }

void Rope::SetRestLength(float length) {
  // The layout must come first: done afterwards, it would start from the restLength field and
  // overwrite the requested length.
  if (!laidOut_) ResetRope();
  solver_.SetRestLength(length);
}

void Rope::FixedUpdate() {
  if (!laidOut_) ResetRope();
  // Set again on every step, so a change of endAttachment or endFollowsRope takes effect without
  // laying the rope out anew.
  solver_.SetEndPinned(endAttachment.Get() && !endFollowsRope);
  solver_.SetStartTarget(StartPoint());
  if (solver_.endPinned()) solver_.SetEndTarget(EndPoint());
  PhysicsWorld* world = PhysicsWorld::Current();
  if (world) solver_.settings.gravity = world->gravity();
  PhysicsRopeCollision collision(world, static_cast<uint32_t>(layerMask));
  solver_.Step(Time::deltaTime(), world ? &collision : nullptr);
  if (endFollowsRope) {
    if (GameObject* end = endAttachment.Get()) {
      // The offset is taken off so that the attachment point, not the object's origin, meets the
      // last particle: with an unrotated, unscaled object, offset z 0.2 and the particle at z 5,
      // the object goes to z 4.8.
      Vector3 tip = solver_.Positions().back() - end->transform()->TransformDirection(endOffset);
      if (Rigidbody* rb = end->GetComponent<Rigidbody>(); rb && rb->isSimulated()) {
        rb->MovePosition(tip);
      } else {
        end->transform()->SetPosition(tip);
      }
    }
  }
}

// ---------------- RopeCursor ----------------

void RopeCursor::Describe(TypeBuilder<RopeCursor>& t) {
  t.Field("rope", &RopeCursor::rope);
  t.Op("ChangeLength", &RopeCursor::ChangeLength);
}

// Returns null when neither the reference nor the own object gives a rope; ChangeLength then does
// nothing and RestLength reads 0.
Rope* RopeCursor::Target() const {
  if (Rope* r = rope.Get()) return r;
  return gameObject()->GetComponent<Rope>();
}

void RopeCursor::ChangeLength(float newLength) {
  if (Rope* r = Target()) r->SetRestLength(newLength);
}

float RopeCursor::RestLength() const {
  Rope* r = Target();
  return r ? r->RestLength() : 0;
}

// ---------------- RopeRenderer ----------------

void RopeRenderer::Describe(TypeBuilder<RopeRenderer>& t) {
  t.Field("rope", &RopeRenderer::rope);
  t.Field("sides", &RopeRenderer::sides);
  t.Field("subdivisions", &RopeRenderer::subdivisions);
  t.Field("radius", &RopeRenderer::radius);
}

void RopeRenderer::Awake() {
  mesh_ = std::make_shared<Mesh>();
  mesh_->name = gameObject()->name + " tube";
  MeshFilter* filter = gameObject()->GetComponent<MeshFilter>();
  if (!filter) filter = gameObject()->AddComponent<MeshFilter>();
  filter->sharedMesh = mesh_;
  // Builds the tube at once instead of waiting for the first LateUpdate; mesh_ must already exist,
  // since LateUpdate returns early without it.
  LateUpdate();
}

void RopeRenderer::LateUpdate() {
  Rope* r = rope.Get();
  if (!r) r = gameObject()->GetComponent<Rope>();
  if (!r || !mesh_) return;
  const std::vector<Vector3>& world = r->solver().Positions();
  local_.resize(world.size());
  // The particles are in world space but the mesh is drawn through this object's transform, so
  // they are brought into local space first. local_ is a member so that its storage is reused
  // between frames.
  Matrix4x4 toLocal = transform()->worldToLocalMatrix();
  for (size_t i = 0; i < world.size(); ++i) local_[i] = toLocal.MultiplyPoint3x4(world[i]);
  TubeSettings s;
  s.radius = radius > 0 ? radius : r->radius;
  s.sides = sides;
  s.subdivisions = subdivisions;
  BuildTube(local_, s, *mesh_);
}

void RegisterRopeComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<Rope>();
  r.Register<RopeCursor>();
  r.Register<RopeRenderer>();
}

}  // namespace sb
