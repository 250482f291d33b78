/*
 * Keeps the transform tree, derives world placement from local values, and carries activation and
 * destruction requests from objects to their scene. Setters store local values and mark the
 * subtree stale; the matrices are rebuilt only when something reads them, pulling fresh values
 * from the parent chain. Changing a parent or an active flag ends in one recursive refresh, which
 * updates the cached hierarchy state and runs the enable and disable callbacks. A transform
 * without a parent is listed in its scene's roots, so the sibling and parenting code works on
 * either that list or the parent's children.
 */
#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scene.h"

namespace sb {

// ---------------- Transform ----------------

void Transform::MarkDirty() {
  // A descendant's world values are built from this transform's, so the whole subtree goes stale
  // with it. The count rises on each call, even when the caches were already stale.
  dirty_ = true;
  inverseDirty_ = true;
  ++changeCount_;
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
  localRotation_ = q.Normalized();
  MarkDirty();
}
void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  MarkDirty();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
  if (dirty_) {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    if (parent_) {
      // Asking the parent first refreshes any stale ancestors, up to the root. The parent stands
      // on the left, so a point passes through the local placement and then the parent's.
      localToWorld_ = parent_->localToWorldMatrix() * local;
      worldRotation_ = (parent_->rotation() * localRotation_).Normalized();
    } else {
      localToWorld_ = local;
      worldRotation_ = localRotation_;
    }
    dirty_ = false;
  }
  return localToWorld_;
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
  if (inverseDirty_) {
    // Has its own flag, so code that reads only world positions never pays for an inversion.
    worldToLocal_ = localToWorldMatrix().Inverse();
    inverseDirty_ = false;
  }
  return worldToLocal_;
}

Vector3 Transform::position() const { return localToWorldMatrix().GetPosition(); }

Quaternion Transform::rotation() const {
  // Called for its side effect: worldRotation_ is refreshed together with the matrix.
  localToWorldMatrix();
  return worldRotation_;
}

Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
  return s;
}

void Transform::SetPosition(Vector3 p) {
  // World values are stored as local ones. Under an unrotated parent at (10, 0, 0) with scale 2,
  // the world point (14, 0, 0) becomes local (2, 0, 0).
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
  // World rotation is parent * local, so the parent's inverse has to be applied on the left.
  SetLocalRotation(parent_ ? parent_->rotation().Inverse() * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, const Quaternion& q) {
  // Both fields are written before a single MarkDirty, so the subtree is walked once instead of
  // twice.
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(p);
    localRotation_ = (parent_->rotation().Inverse() * q).Normalized();
  } else {
    localPosition_ = p;
    localRotation_ = q.Normalized();
  }
  MarkDirty();
}

void Transform::LookAt(Vector3 target, Vector3 up) {
  Vector3 d = target - position();
  // A target at this very position gives no direction, so the rotation is kept.
  if (d.SqrMagnitude() > 0) SetRotation(Quaternion::LookRotation(d, up));
}

void Transform::DetachFromParent() {
  Scene* s = gameObject() ? gameObject()->scene() : nullptr;
  // With neither parent nor scene, the reference falls back to this transform's own children_ only
  // to have something to bind to; the check below then leaves it untouched.
  auto& list = parent_ ? parent_->children_ : (s ? s->roots_ : children_);
  if (parent_ || s) list.erase(std::remove(list.begin(), list.end(), this), list.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // Walks up from the new parent. Meeting this transform on the way would close a loop, and the
  // recursive walks over the tree would never end.
  for (Transform* p = newParent; p; p = p->parent_)
    if (p == this) {
      Log::Error("cannot parent an object to itself or to one of its children");
      return;
    }
  // Read before detaching, while parent_ still leads to the old chain; lossyScale follows it
  // directly.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  DetachFromParent();
  parent_ = newParent;
  Scene* s = gameObject()->scene();
  if (newParent) {
    newParent->children_.push_back(this);
  } else if (s) {
    s->roots_.push_back(this);
  }
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = parent_->InverseTransformPoint(wp);
      localRotation_ = (parent_->rotation().Inverse() * wr).Normalized();
      Vector3 ps = parent_->lossyScale();
      // Divides out the new parent's scale axis by axis: world 6 under a parent of 2 gives local
      // 3. Where the parent's axis is 0, the world value is stored as it is, avoiding a division
      // by zero.
      localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  MarkDirty();
  // Comes last because it may run callbacks, which should see the finished placement. Without a
  // parent, only the object's own flag decides.
  gameObject()->RefreshActiveInHierarchy(parent_ ? parent_->gameObject()->activeInHierarchy() : true);
}

Transform* Transform::GetChild(int i) const {
  if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
  return children_[i];
}

int Transform::GetSiblingIndex() const {
  const std::vector<Transform*>* list = nullptr;
  if (parent_) list = &parent_->children_;
  else if (gameObject() && gameObject()->scene()) list = &gameObject()->scene()->roots_;
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), this);
  return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int i) {
  std::vector<Transform*>* list = nullptr;
  if (parent_) list = &parent_->children_;
  else if (gameObject() && gameObject()->scene()) list = &gameObject()->scene()->roots_;
  if (!list) return;
  list->erase(std::remove(list->begin(), list->end(), this), list->end());
  // The range is taken after removal, so i is the final position. Moving a to 2 in [a, b, c, d]
  // gives [b, c, a, d]; anything above 3 also puts it last.
  i = std::clamp(i, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + i, this);
}

Transform* Transform::Find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (Transform* c : children_)
    if (c->gameObject()->name == head && !c->IsDestroyed()) {
      if (slash == std::string_view::npos) return c;
      // When the rest of the path is missing under this child, the search goes on to later
      // siblings of the same name.
      if (Transform* r = c->Find(path.substr(slash + 1))) return r;
    }
  return nullptr;
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

// ---------------- GameObject ----------------

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  // The owner is set and the component stored by now, so the scene can reach both. An object
  // without a scene only stores it.
  if (scene_) scene_->RegisterComponent(raw);
}

void GameObject::AddComponent(std::unique_ptr<Component> c) {
  if (c) AttachComponent(std::move(c));
}

Component* GameObject::AddComponent(std::string_view typeName) {
  const ComponentType* t = ComponentRegistry::Get().Find(typeName);
  // A type that is registered but has no create function is refused like an unknown one.
  if (!t || !t->create) {
    Log::Error("unknown component type \"" + std::string(typeName) + "\"");
    return nullptr;
  }
  auto c = t->create();
  Component* raw = c.get();
  AttachComponent(std::move(c));
  return raw;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  for (auto& c : components_) {
    if (c->IsDestroyed()) continue;
    if (c->TypeName() == typeName) return c.get();
    const ComponentType* t = c->Type();
    if (t && t->IsA(typeName)) return c.get();
  }
  return nullptr;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_->parent();
  // Under an inactive parent the combined state stays false, so only activeSelf_ changes and no
  // callback runs until the parent is switched on.
  RefreshActiveInHierarchy(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::RefreshActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Destroyed objects and scenes still building get their flags updated, but no callbacks.
    bool silent = destroyed_ || (scene_ && scene_->building());
    if (!now) ++activationEpoch_;
    if (!silent) {
      // Indexing: a callback may add components to this object.
      for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->IsDestroyed()) continue;
        if (now) {
          scene_->ActivateComponent(c);
        } else if (c->enabledCalled_) {
          // Cleared before the callback, so a nested switch-off from inside OnDisable does not
          // call it a second time.
          c->enabledCalled_ = false;
          LogScope scope(c->TypeName());
          c->OnDisable();
        }
        if (activeInHierarchy_ != now) return;  // a callback switched us again; that call finished the job
      }
    }
  }
  // Children follow even when this object's own state is unchanged (re-parenting).
  auto kids = transform_->children();
  // kids is a copy, so a callback that re-parents a child does not invalidate this loop.
  for (Transform* c : kids) c->gameObject()->RefreshActiveInHierarchy(activeInHierarchy_);
}

void GameObject::SendMessage(std::string_view operation) {
  bool any = false;
  // Indexed with the size read anew each time, because an operation may add components; those
  // added are reached too.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    const ComponentType* t = c->Type();
    if (!c->IsDestroyed() && t && t->FindOperation(operation)) {
      any = true;
      c->Call(operation);
    }
  }
  if (!any) Log::Error("no component on \"" + name + "\" has an operation \"" + std::string(operation) + "\"");
}

GameObject* GameObject::Find(std::string_view n) {
  return Engine::Exists() ? Engine::Get().scene().FindByName(n) : nullptr;
}
GameObject* GameObject::FindWithTag(std::string_view t) {
  return Engine::Exists() ? Engine::Get().scene().FindWithTag(t) : nullptr;
}
std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
  return Engine::Exists() ? Engine::Get().scene().FindAllWithTag(t) : std::vector<GameObject*>{};
}

// ---------------- Destroy ----------------

void Destroy(GameObject* o) {
  // A repeated request, or an object outside a scene, is ignored.
  if (!o || o->IsDestroyed() || !o->scene()) return;
  o->scene()->QueueDestroy(o);
}

void Destroy(Component* c) {
  if (!c || c->IsDestroyed() || !c->gameObject()) return;
  if (dynamic_cast<Transform*>(c)) {
    Log::Error("a Transform cannot be destroyed on its own; destroy its object");
    return;
  }
  c->gameObject()->scene()->QueueDestroy(c);
}

void Destroy(GameObject* o, float delay) {
  if (!o || o->IsDestroyed()) return;
  if (delay <= 0) {
    Destroy(o);
    return;
  }
  // Stored as a point on the game clock: a delay of 1.5 asked for at time 12 falls due at 13.5.
  o->scene()->QueueDestroyAt(o, Engine::Get().time() + delay);
}

}  // namespace sb
