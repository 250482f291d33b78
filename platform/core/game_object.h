// GameObject and Transform: the scene graph.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace sb {

class Scene;
template <class T>
class TypeBuilder;

// Position, rotation and scale relative to the parent; world values are derived and cached.
// Every GameObject has exactly one, its first component.
class Transform final : public Component {
  SB_COMPONENT(Transform)
 public:
  static void Describe(TypeBuilder<Transform>&) {}
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalPosition(Vector3 p);
  void SetLocalRotation(const Quaternion& q);
  void SetLocalScale(Vector3 s);
  void SetLocalEulerAngles(Vector3 deg) { SetLocalRotation(Quaternion::Euler(deg)); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  // Product of the local scales up the chain (exact when no rotated parent is scaled unevenly).
  Vector3 lossyScale() const;
  void SetPosition(Vector3 p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }
  void SetPositionAndRotation(Vector3 p, const Quaternion& q);

  Vector3 forward() const { return rotation() * Vector3::Forward(); }
  Vector3 right() const { return rotation() * Vector3::Right(); }
  Vector3 up() const { return rotation() * Vector3::Up(); }

  const Matrix4x4& localToWorldMatrix() const;
  // Kept until the placement changes: writing many children of one parent (the physics write-back
  // of a fragment pile) inverts the parent once.
  const Matrix4x4& worldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return rotation().Inverse() * d; }

  void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }
  // Rotates by Euler degrees about the local axes.
  void Rotate(Vector3 eulerDeg) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDeg)); }
  void RotateWorld(Vector3 eulerDeg) { SetRotation(Quaternion::Euler(eulerDeg) * rotation()); }
  void LookAt(Vector3 worldTarget, Vector3 up = Vector3::Up());

  Transform* parent() const { return parent_; }
  // Keeps the world placement when worldPositionStays, otherwise keeps the local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  // Null when i is out of range.
  Transform* GetChild(int i) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int i);
  // Direct child by name, or a path "a/b/c"; null when absent.
  Transform* Find(std::string_view name) const;
  Transform* root() const;
  bool IsChildOf(const Transform* ancestor) const;  // true for itself too

  // Increases whenever the world placement of this transform may have changed.
  uint64_t changeCount() const { return changeCount_; }

 private:
  friend class GameObject;
  friend class Scene;
  void MarkDirty();
  void DetachFromParent();

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::One();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable Matrix4x4 localToWorld_;
  mutable Quaternion worldRotation_;
  mutable bool dirty_ = true;
  mutable Matrix4x4 worldToLocal_;
  mutable bool inverseDirty_ = true;
  uint64_t changeCount_ = 1;
};

class GameObject final : public Object {
 public:
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform* transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Switches the object (and what it means for its subtree) on or off, calling OnEnable/OnDisable
  // (and Awake on first activation) at once.
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }

  template <class T>
  T* AddComponent();
  // By registered type name; null (with an error logged) when unknown.
  Component* AddComponent(std::string_view typeName);
  void AddComponent(std::unique_ptr<Component> c);

  // First live component of type T (or derived from T) on this object.
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Searches this object then its descendants depth-first; skips inactive ones unless asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponent(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the named operation on every component of this object that registers it.
  // Logs one error when none does.
  void SendMessage(std::string_view operation);

  // Over active objects of the current scene, in hierarchy order.
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

 private:
  friend class Scene;
  friend class Component;
  friend class Transform;
  GameObject() = default;

  void AttachComponent(std::unique_ptr<Component> c);
  void RefreshActiveInHierarchy(bool parentActive);

  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  uint32_t activationEpoch_ = 0;
  bool finalized_ = false;  // end-of-frame destruction callbacks have run
};

// Marks an object (with its subtree) or a component for destruction at the end of this frame.
// It receives no further callbacks; Ref<T> to it resolves until then.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Destroys after a delay in seconds of game time.
void Destroy(GameObject* object, float delay);

// ---- templates ----

template <class T>
T* GameObject::AddComponent() {
  auto c = std::make_unique<T>();
  T* raw = c.get();
  AttachComponent(std::move(c));
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (!c->IsDestroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->IsDestroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_->children())
    if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* t : GetComponents<T>()) out.push_back(t);
  for (Transform* child : transform_->children())
    for (T* t : child->gameObject()->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = transform_; t; t = t->parent())
    if (T* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace sb
