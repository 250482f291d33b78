// Reading and writing component fields through the registry's FieldInfo, for the inspector. Every
// write goes to the member FieldInfo::address gives (or a list element of it), so what the
// inspector changes is exactly what scene saving writes.
//
// A FieldSlot names one value: a plain field, or one element of a list field. Writes check the
// slot's kind and refuse values that cannot be saved (non-finite numbers, references of another
// type, assets that do not load); a refused write changes nothing and says why.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"

namespace sb {

class GameObject;
class Scene;

struct FieldSlot {
  const FieldInfo* info = nullptr;
  void* value = nullptr;  // the C++ value FieldInfo's kind names (one element for a list)
  bool valid() const { return info && value; }
};

// The field itself (for a list field: use ListElement for its values).
FieldSlot FieldOf(const FieldInfo& field, Component& component);
size_t ListSize(const FieldInfo& field, Component& component);
// Grows with default values or shrinks from the end.
void ResizeList(const FieldInfo& field, Component& component, size_t n);
// Removes element i, keeping the order of the rest. False when i is out of range.
bool RemoveListElement(const FieldInfo& field, Component& component, size_t i);
FieldSlot ListElement(const FieldInfo& field, Component& component, size_t i);

// Typed access. The getters give the type's default for a slot of another kind.
bool GetBool(const FieldSlot& s);
int GetInt(const FieldSlot& s);
float GetFloat(const FieldSlot& s);
std::string GetString(const FieldSlot& s);
Vector3 GetVector3(const FieldSlot& s);
Quaternion GetQuaternion(const FieldSlot& s);
Color GetColor(const FieldSlot& s);

// False (with *why) for a slot of another kind or a non-finite number.
bool SetBool(const FieldSlot& s, bool v, std::string* why = nullptr);
bool SetInt(const FieldSlot& s, int v, std::string* why = nullptr);
bool SetFloat(const FieldSlot& s, float v, std::string* why = nullptr);
bool SetString(const FieldSlot& s, const std::string& v, std::string* why = nullptr);
bool SetVector3(const FieldSlot& s, Vector3 v, std::string* why = nullptr);
bool SetColor(const FieldSlot& s, Color v, std::string* why = nullptr);
// Quaternions are shown and edited as Euler angles in degrees (applied z, x, y).
Vector3 GetEuler(const FieldSlot& s);
bool SetEuler(const FieldSlot& s, Vector3 degrees, std::string* why = nullptr);

// References. The display text is "None", the object's name, or "Name (Type)" for a component;
// a reference whose target was destroyed shows "None".
std::string RefDisplayName(const FieldSlot& s);
Object* GetRef(const FieldSlot& s);
// Null clears. Refuses a target of the wrong type.
bool SetRef(const FieldSlot& s, Object* target, std::string* why = nullptr);
// What a reference field can point at in the scene, in hierarchy order: objects for an object
// reference, components of the field's type (or a derived one) for a component reference.
// Objects for which skip returns true are left out (the editor's own camera).
std::vector<Object*> RefCandidates(const FieldSlot& s, const Scene& scene,
                                   const std::function<bool(const GameObject&)>& skip = {});

// Assets: the asset path the scene file would hold ("" when none; "(in memory)" for an asset
// built in memory, which saving writes as a file).
std::string AssetDisplayPath(const FieldSlot& s);
bool HasAsset(const FieldSlot& s);
// Loads the asset of the field's kind at an asset path (relative to the assets folder) and puts
// it in the slot; "" clears. On failure nothing changes and *why names the problem.
bool SetAssetPath(const FieldSlot& s, const std::string& assetPath, std::string* why = nullptr);

// "bool", "int", ... and "list of ..." for the inspector's tooltips.
std::string KindName(const FieldInfo& field);

}  // namespace sb
