// The component registry: for each component class, once, its type name, how to make one, its
// scene-editable fields and its operations callable by name. Scene loading and saving, the
// validator, the editor's inspector, buttons and repeating calls all read this one list.
//
// A component describes itself in a static function:
//
//   static void Describe(TypeBuilder<GameManager>& t) {
//     t.Field("TotalMoneyText", &GameManager::TotalMoneyText);
//     t.Op("PlayButton", &GameManager::PlayButton);
//     t.Op("ChangeSkins", &GameManager::ChangeSkins);   // void ChangeSkins(int)
//   }
//
// and each module registers its classes from one function (RegisterFlowComponents() ...), which
// the executables and the tests call; registering twice is harmless.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace sb {

class GameObject;

enum class FieldKind {
  Bool, Int, Float, String, Vector3, Quaternion, Color,
  ObjectRef,     // Ref<GameObject>
  ComponentRef,  // Ref<T> with T a component; refType names T
  Asset,         // std::shared_ptr<T> of an asset kind; refType names the kind ("mesh", ...)
};

// Asset kinds: specialise in the module that defines the asset class, e.g.
//   template <> struct AssetKind<Mesh> { static constexpr std::string_view name = "mesh"; };
template <class T>
struct AssetKind;

struct FieldInfo {
  std::string name;
  FieldKind kind;
  bool isList = false;   // std::vector of the kind
  std::string refType;   // ComponentRef: the component type; Asset: the asset kind
  // Address of the member inside a component of the owning type. The pointee is the C++ type the
  // kind names: bool, int, float, std::string, Vector3, Quaternion, Color, Ref<GameObject>,
  // Ref<T>, std::shared_ptr<T>, or a std::vector of one of these when isList.
  std::function<void*(Component&)> address;

  // Type-erased access for loaders and the inspector, filled in by TypeBuilder. For a list, the
  // list functions take the member's address and the element functions an element's address;
  // otherwise the element functions take the member's address directly.
  std::function<size_t(void* list)> listSize;
  std::function<void(void* list, size_t n)> listResize;
  std::function<void*(void* list, size_t i)> listElement;
  // ObjectRef and ComponentRef: setRef refuses (returns false) a target of another type.
  std::function<Object*(void* elem)> getRef;
  std::function<bool(void* elem, Object* target)> setRef;
  // Asset: the shared pointer as void; setAsset expects an asset of the kind's own class.
  std::function<std::shared_ptr<void>(void* elem)> getAsset;
  std::function<void(void* elem, std::shared_ptr<void> asset)> setAsset;
};

struct CallArg {
  enum class Kind { None, Int, Float, String } kind = Kind::None;
  int i = 0;
  float f = 0;
  std::string s;
  static CallArg None() { return {}; }
  static CallArg Int(int v) { CallArg a; a.kind = Kind::Int; a.i = v; return a; }
  static CallArg Float(float v) { CallArg a; a.kind = Kind::Float; a.f = v; return a; }
  static CallArg String(std::string v) { CallArg a; a.kind = Kind::String; a.s = std::move(v); return a; }
};

struct OperationInfo {
  std::string name;
  CallArg::Kind arg = CallArg::Kind::None;
  std::function<void(Component&, const CallArg&)> call;
};

struct ComponentType {
  std::string name;
  std::string baseName;  // registered base type, "" when it derives from Component directly
  std::function<std::unique_ptr<Component>()> create;  // null for abstract bases
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;

  const FieldInfo* FindField(std::string_view n) const;
  // Searches this type, then its registered bases.
  const OperationInfo* FindOperation(std::string_view n) const;
  bool IsA(std::string_view typeName) const;  // this type or a registered base
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Get();

  template <class T>
  void Register();
  // Registers T as derived from Base: fields and operations of Base are inherited.
  template <class T, class Base>
  void RegisterDerived();

  const ComponentType* Find(std::string_view name) const;
  std::vector<const ComponentType*> All() const;

 private:
  ComponentType& Add(std::string_view name);
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
};

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using Elem = T; };
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsShared : std::false_type {};
template <class T> struct IsShared<std::shared_ptr<T>> : std::true_type { using Elem = T; };

template <class M>
void Classify(FieldInfo& f) {
  if constexpr (IsRef<M>::value) {
    using Target = typename IsRef<M>::Target;
    f.getRef = [](void* e) -> Object* { return static_cast<M*>(e)->Get(); };
    f.setRef = [](void* e, Object* o) {
      if (!o) {
        *static_cast<M*>(e) = M();
        return true;
      }
      auto* t = dynamic_cast<Target*>(o);
      if (!t) return false;
      *static_cast<M*>(e) = M(t);
      return true;
    };
  }
  if constexpr (IsShared<M>::value) {
    using Elem = typename IsShared<M>::Elem;
    f.getAsset = [](void* e) -> std::shared_ptr<void> { return *static_cast<M*>(e); };
    f.setAsset = [](void* e, std::shared_ptr<void> a) { *static_cast<M*>(e) = std::static_pointer_cast<Elem>(a); };
  }
  if constexpr (std::is_same_v<M, bool>) f.kind = FieldKind::Bool;
  else if constexpr (std::is_same_v<M, int>) f.kind = FieldKind::Int;
  else if constexpr (std::is_same_v<M, float>) f.kind = FieldKind::Float;
  else if constexpr (std::is_same_v<M, std::string>) f.kind = FieldKind::String;
  else if constexpr (std::is_same_v<M, Vector3>) f.kind = FieldKind::Vector3;
  else if constexpr (std::is_same_v<M, Quaternion>) f.kind = FieldKind::Quaternion;
  else if constexpr (std::is_same_v<M, Color>) f.kind = FieldKind::Color;
  else if constexpr (IsRef<M>::value) {
    using Target = typename IsRef<M>::Target;
    if constexpr (std::is_same_v<Target, GameObject>) {
      f.kind = FieldKind::ObjectRef;
    } else {
      static_assert(std::is_base_of_v<Component, Target>, "Ref field of a non-component type");
      f.kind = FieldKind::ComponentRef;
      f.refType = std::string(Target::kTypeName);
    }
  } else if constexpr (IsShared<M>::value) {
    f.kind = FieldKind::Asset;
    f.refType = std::string(AssetKind<typename IsShared<M>::Elem>::name);
  } else {
    static_assert(sizeof(M) == 0, "unsupported field type");
  }
}
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : type_(t) {}

  template <class M, class C>
  TypeBuilder& Field(std::string_view name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "field of an unrelated class");
    FieldInfo f;
    f.name = std::string(name);
    if constexpr (detail::IsVector<M>::value && !std::is_same_v<M, std::string>) {
      f.isList = true;
      detail::Classify<typename detail::IsVector<M>::Elem>(f);
      f.listSize = [](void* l) { return static_cast<M*>(l)->size(); };
      f.listResize = [](void* l, size_t n) { static_cast<M*>(l)->resize(n); };
      f.listElement = [](void* l, size_t i) -> void* {
        if constexpr (std::is_same_v<M, std::vector<bool>>) {
          static_assert(sizeof(M) == 0, "std::vector<bool> has no addressable elements; use std::vector<int>");
          return nullptr;
        } else {
          return &(*static_cast<M*>(l))[i];
        }
      };
    } else {
      detail::Classify<M>(f);
    }
    f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
    type_.fields.push_back(std::move(f));
    return *this;
  }

  // A field inside a member record: t.Field("mp.connectingMode", &T::mp, &MeshProperties::connectingMode).
  template <class R, class C, class M>
  TypeBuilder& Field(std::string_view name, R C::*record, M R::*member) {
    static_assert(std::is_base_of_v<C, T>, "field of an unrelated class");
    FieldInfo f;
    f.name = std::string(name);
    if constexpr (detail::IsVector<M>::value && !std::is_same_v<M, std::string>) {
      static_assert(!std::is_same_v<M, std::vector<bool>>, "std::vector<bool> has no addressable elements; use std::vector<int>");
      f.isList = true;
      detail::Classify<typename detail::IsVector<M>::Elem>(f);
      f.listSize = [](void* l) { return static_cast<M*>(l)->size(); };
      f.listResize = [](void* l, size_t n) { static_cast<M*>(l)->resize(n); };
      f.listElement = [](void* l, size_t i) -> void* { return &(*static_cast<M*>(l))[i]; };
    } else {
      detail::Classify<M>(f);
    }
    f.address = [record, member](Component& c) -> void* { return &((static_cast<T&>(c).*record).*member); };
    type_.fields.push_back(std::move(f));
    return *this;
  }

  TypeBuilder& Op(std::string_view name, void (T::*fn)()) {
    type_.operations.push_back({std::string(name), CallArg::Kind::None,
                                [fn](Component& c, const CallArg&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  TypeBuilder& Op(std::string_view name, void (T::*fn)(int)) {
    type_.operations.push_back({std::string(name), CallArg::Kind::Int,
                                [fn](Component& c, const CallArg& a) { (static_cast<T&>(c).*fn)(a.i); }});
    return *this;
  }
  TypeBuilder& Op(std::string_view name, void (T::*fn)(float)) {
    type_.operations.push_back({std::string(name), CallArg::Kind::Float,
                                [fn](Component& c, const CallArg& a) { (static_cast<T&>(c).*fn)(a.f); }});
    return *this;
  }
  TypeBuilder& Op(std::string_view name, void (T::*fn)(const std::string&)) {
    type_.operations.push_back({std::string(name), CallArg::Kind::String,
                                [fn](Component& c, const CallArg& a) { (static_cast<T&>(c).*fn)(a.s); }});
    return *this;
  }

 private:
  ComponentType& type_;
};

template <class T>
void ComponentRegistry::Register() {
  if (Find(T::kTypeName)) return;
  ComponentType& t = Add(T::kTypeName);
  if constexpr (!std::is_abstract_v<T>) t.create = [] { return std::make_unique<T>(); };
  TypeBuilder<T> b(t);
  if constexpr (requires { T::Describe(b); }) T::Describe(b);
}

template <class T, class Base>
void ComponentRegistry::RegisterDerived() {
  static_assert(std::is_base_of_v<Base, T>);
  Register<Base>();
  if (Find(T::kTypeName)) return;
  ComponentType& t = Add(T::kTypeName);
  t.baseName = std::string(Base::kTypeName);
  if constexpr (!std::is_abstract_v<T>) t.create = [] { return std::make_unique<T>(); };
  // Base fields first, addressed through the derived object.
  const ComponentType* base = Find(Base::kTypeName);
  for (const FieldInfo& f : base->fields) t.fields.push_back(f);
  TypeBuilder<T> b(t);
  // A class without its own Describe adds nothing beyond its base.
  if constexpr (requires { T::Describe(b); }) T::Describe(b);
}

}  // namespace sb
