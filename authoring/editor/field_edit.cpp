/*
 * Gives typed access to component fields through type-erased addresses. FieldOf or ListElement
 * pairs a FieldInfo with a raw pointer, and the getters and setters cast that pointer back only
 * once the kind matches. References and assets go through the callbacks in FieldInfo instead of a
 * cast. Setters finish their checks before they write, so a refusal leaves the old value in place.
 * A slot owns nothing and points straight into the component, so take a new one after a list is
 * resized.
 */
#include "authoring/editor/field_edit.h"

#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/scene/assets.h"

namespace sb {
namespace {

// Gate for the setters of plain values and assets. The message reads info only for a valid slot,
// since info may be null otherwise. For a list element KindName adds its prefix, giving text such
// as "holds a list of float".
bool Kind(const FieldSlot& s, FieldKind k, std::string* why) {
  if (s.valid() && s.info->kind == k) return true;
  if (why) *why = s.valid() ? "the field " + s.info->name + " holds a " + KindName(*s.info) : "no such field";
  return false;
}

bool Finite(float v) { return std::isfinite(v); }

// Passes the test result through so setters can chain it after Kind with ||; a slot of the wrong
// kind then reports the kind and not the number.
bool FiniteOr(bool finite, std::string* why) {
  if (!finite && why) *why = "not a finite number";
  return finite;
}

// Null stands for an empty slot or another kind, which the getters turn into a default. T must be
// the C++ type that k names, because the cast itself is unchecked.
template <class T>
T* As(const FieldSlot& s, FieldKind k) {
  return s.valid() && s.info->kind == k ? static_cast<T*>(s.value) : nullptr;
}

}  // namespace

// For a list field the value is the container while kind names the element type, so such a slot
// must not reach the typed getters and setters: their kind check would pass.
FieldSlot FieldOf(const FieldInfo& field, Component& component) { return {&field, field.address(component)}; }

size_t ListSize(const FieldInfo& field, Component& component) {
  if (!field.isList) return 0;
  return field.listSize(field.address(component));
}

void ResizeList(const FieldInfo& field, Component& component, size_t n) {
  if (field.isList) field.listResize(field.address(component), n);
}

// With [a, b, c, d] and i = 1 the loop makes [a, c, d, d] and the final resize leaves [a, c, d].
// Assigning an element needs its real type, hence the switch on kind.
bool RemoveListElement(const FieldInfo& field, Component& component, size_t i) {
  if (!field.isList) return false;
  void* list = field.address(component);
  const size_t n = field.listSize(list);
  // Also covers the empty list, where n - 1 would wrap around.
  if (i >= n) return false;
  // Shift the later elements down one place by value, then drop the last.
  for (size_t k = i; k + 1 < n; ++k) {
    void* dst = field.listElement(list, k);
    void* src = field.listElement(list, k + 1);
    switch (field.kind) {
      case FieldKind::Bool: *static_cast<bool*>(dst) = *static_cast<bool*>(src); break;
      case FieldKind::Int: *static_cast<int*>(dst) = *static_cast<int*>(src); break;
      case FieldKind::Float: *static_cast<float*>(dst) = *static_cast<float*>(src); break;
      case FieldKind::String: *static_cast<std::string*>(dst) = *static_cast<std::string*>(src); break;
      case FieldKind::Vector3: *static_cast<Vector3*>(dst) = *static_cast<Vector3*>(src); break;
      case FieldKind::Quaternion: *static_cast<Quaternion*>(dst) = *static_cast<Quaternion*>(src); break;
      case FieldKind::Color: *static_cast<Color*>(dst) = *static_cast<Color*>(src); break;
      case FieldKind::ObjectRef:
      case FieldKind::ComponentRef: field.setRef(dst, field.getRef(src)); break;
      case FieldKind::Asset: field.setAsset(dst, field.getAsset(src)); break;
    }
  }
  field.listResize(list, n - 1);
  return true;
}

// A bad index gives an empty slot, which getters read as a default and typed setters refuse with
// "no such field".
FieldSlot ListElement(const FieldInfo& field, Component& component, size_t i) {
  if (!field.isList) return {};
  void* list = field.address(component);
  if (i >= field.listSize(list)) return {};
  return {&field, field.listElement(list, i)};
}

bool GetBool(const FieldSlot& s) { auto* p = As<bool>(s, FieldKind::Bool); return p ? *p : false; }
int GetInt(const FieldSlot& s) { auto* p = As<int>(s, FieldKind::Int); return p ? *p : 0; }
float GetFloat(const FieldSlot& s) { auto* p = As<float>(s, FieldKind::Float); return p ? *p : 0.0f; }
std::string GetString(const FieldSlot& s) {
  auto* p = As<std::string>(s, FieldKind::String);
  return p ? *p : std::string();
}
Vector3 GetVector3(const FieldSlot& s) { auto* p = As<Vector3>(s, FieldKind::Vector3); return p ? *p : Vector3(); }
Quaternion GetQuaternion(const FieldSlot& s) {
  auto* p = As<Quaternion>(s, FieldKind::Quaternion);
  return p ? *p : Quaternion::Identity();
}
Color GetColor(const FieldSlot& s) { auto* p = As<Color>(s, FieldKind::Color); return p ? *p : Color(); }

bool SetBool(const FieldSlot& s, bool v, std::string* why) {
  if (!Kind(s, FieldKind::Bool, why)) return false;
  *static_cast<bool*>(s.value) = v;
  return true;
}
bool SetInt(const FieldSlot& s, int v, std::string* why) {
  if (!Kind(s, FieldKind::Int, why)) return false;
  *static_cast<int*>(s.value) = v;
  return true;
}
bool SetFloat(const FieldSlot& s, float v, std::string* why) {
  if (!Kind(s, FieldKind::Float, why) || !FiniteOr(Finite(v), why)) return false;
  *static_cast<float*>(s.value) = v;
  return true;
}
bool SetString(const FieldSlot& s, const std::string& v, std::string* why) {
  if (!Kind(s, FieldKind::String, why)) return false;
  *static_cast<std::string*>(s.value) = v;
  return true;
}
bool SetVector3(const FieldSlot& s, Vector3 v, std::string* why) {
  if (!Kind(s, FieldKind::Vector3, why) || !FiniteOr(v.IsFinite(), why)) return false;
  *static_cast<Vector3*>(s.value) = v;
  return true;
}
bool SetColor(const FieldSlot& s, Color v, std::string* why) {
  if (!Kind(s, FieldKind::Color, why) || !FiniteOr(Finite(v.r) && Finite(v.g) && Finite(v.b) && Finite(v.a), why))
    return false;
  *static_cast<Color*>(s.value) = v;
  return true;
}

Vector3 GetEuler(const FieldSlot& s) { return GetQuaternion(s).EulerAngles(); }

// Only the quaternion is stored, so GetEuler may return other angles for the same rotation, as 370
// degrees and 10 degrees about one axis are the same turn.
bool SetEuler(const FieldSlot& s, Vector3 degrees, std::string* why) {
  if (!Kind(s, FieldKind::Quaternion, why) || !FiniteOr(degrees.IsFinite(), why)) return false;
  *static_cast<Quaternion*>(s.value) = Quaternion::Euler(degrees);
  return true;
}

Object* GetRef(const FieldSlot& s) {
  if (!s.valid() || (s.info->kind != FieldKind::ObjectRef && s.info->kind != FieldKind::ComponentRef)) return nullptr;
  Object* o = s.info->getRef(s.value);
  // The field still holds its reference to a destroyed target; only the answer given here is null.
  return o && !o->IsDestroyed() ? o : nullptr;
}

std::string RefDisplayName(const FieldSlot& s) {
  Object* o = GetRef(s);
  if (!o) return "None";
  if (auto* go = dynamic_cast<GameObject*>(o)) return go->name;
  // A component without an owner shows "?" in place of the object's name.
  if (auto* c = dynamic_cast<Component*>(o))
    return (c->gameObject() ? c->gameObject()->name : std::string("?")) + " (" + std::string(c->TypeName()) + ")";
  return "?";
}

// Kind tests for a single kind, so the two reference kinds are checked here by hand.
bool SetRef(const FieldSlot& s, Object* target, std::string* why) {
  if (!s.valid() || (s.info->kind != FieldKind::ObjectRef && s.info->kind != FieldKind::ComponentRef)) {
    if (why) *why = "not a reference field";
    return false;
  }
  // The field's own setRef decides whether the target fits and reports a refusal as false.
  if (!s.info->setRef(s.value, target)) {
    if (why) *why = "the field " + s.info->name + " refers to " + (s.info->refType.empty() ? "objects" : s.info->refType);
    return false;
  }
  return true;
}

// A valid slot that is not a reference gives an empty list. The pointers are borrowed from the
// scene, so don't keep them past the life of its objects.
std::vector<Object*> RefCandidates(const FieldSlot& s, const Scene& scene,
                                   const std::function<bool(const GameObject&)>& skip) {
  std::vector<Object*> out;
  if (!s.valid()) return out;
  scene.ForEachObject([&](GameObject& o) {
    if (skip && skip(o)) return;
    if (s.info->kind == FieldKind::ObjectRef) {
      out.push_back(&o);
    } else if (s.info->kind == FieldKind::ComponentRef) {
      for (auto& c : o.components()) {
        // A destroyed component can still sit in its object's list, so it is passed over.
        if (c->IsDestroyed()) continue;
        const ComponentType* t = c->Type();
        if (t && t->IsA(s.info->refType)) out.push_back(c.get());
      }
    }
  });
  return out;
}

bool HasAsset(const FieldSlot& s) {
  return s.valid() && s.info->kind == FieldKind::Asset && s.info->getAsset(s.value) != nullptr;
}

// The registry looks the path up by type and pointer. An asset that is set but has no path there
// is shown as in memory, which keeps it distinct from an empty slot.
std::string AssetDisplayPath(const FieldSlot& s) {
  if (!HasAsset(s)) return "";
  std::string p = AssetRegistry::Get().PathOf(s.info->refType, s.info->getAsset(s.value));
  return p.empty() ? "(in memory)" : p;
}

bool SetAssetPath(const FieldSlot& s, const std::string& assetPath, std::string* why) {
  if (!Kind(s, FieldKind::Asset, why)) return false;
  if (assetPath.empty()) {
    s.info->setAsset(s.value, nullptr);
    return true;
  }
  std::string error;
  // Load before touching the slot, so that a failure keeps the previous asset.
  std::shared_ptr<void> a = AssetRegistry::Get().Load(s.info->refType, assetPath, &error);
  if (!a) {
    if (why) *why = assetPath + ": " + (error.empty() ? "cannot be loaded" : error);
    return false;
  }
  s.info->setAsset(s.value, std::move(a));
  return true;
}

// Component references and assets are named by refType. The kind describes one element, so a list
// of floats gives "list of float".
std::string KindName(const FieldInfo& f) {
  std::string k;
  switch (f.kind) {
    case FieldKind::Bool: k = "bool"; break;
    case FieldKind::Int: k = "int"; break;
    case FieldKind::Float: k = "float"; break;
    case FieldKind::String: k = "string"; break;
    case FieldKind::Vector3: k = "Vector3"; break;
    case FieldKind::Quaternion: k = "rotation"; break;
    case FieldKind::Color: k = "colour"; break;
    case FieldKind::ObjectRef: k = "object reference"; break;
    case FieldKind::ComponentRef: k = f.refType + " reference"; break;
    case FieldKind::Asset: k = f.refType; break;
  }
  return f.isList ? "list of " + k : k;
}

}  // namespace sb
