/*
 * Looks up component types by name and follows their inheritance. A type holds its base as a name,
 * so FindOperation and IsA step upward through the registry until a base name is empty or
 * unregistered. FindField needs no such walk, because RegisterDerived copies the base's fields
 * into the derived type.
 */
#include "platform/core/reflect.h"

#include "platform/core/log.h"

namespace sb {

const FieldInfo* ComponentType::FindField(std::string_view n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* ComponentType::FindOperation(std::string_view n) const {
  for (const ComponentType* t = this; t;) {
    for (const OperationInfo& o : t->operations)
      if (o.name == n) return &o;
    t = t->baseName.empty() ? nullptr : ComponentRegistry::Get().Find(t->baseName);
  }
  return nullptr;
}

bool ComponentType::IsA(std::string_view typeName) const {
  for (const ComponentType* t = this; t;) {
    if (t->name == typeName) return true;
    t = t->baseName.empty() ? nullptr : ComponentRegistry::Get().Find(t->baseName);
  }
  return false;
}

ComponentRegistry& ComponentRegistry::Get() {
  static ComponentRegistry r;
  return r;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<const ComponentType*> ComponentRegistry::All() const {
  std::vector<const ComponentType*> out;
  for (auto& [n, t] : types_) out.push_back(t.get());
  return out;
}

// The name must be new: emplace would keep the old entry, and the returned reference would dangle.
// Register and RegisterDerived check Find first.
ComponentType& ComponentRegistry::Add(std::string_view name) {
  auto t = std::make_unique<ComponentType>();
  t->name = std::string(name);
  ComponentType& ref = *t;
  types_.emplace(std::string(name), std::move(t));
  return ref;
}

}  // namespace sb
