// What the scene file reader and writer share, inside platform/scene only: where each loaded
// object came from in its file (its id and, on an instance's root, the prefab), so that saving
// writes the same ids and prefab links back; object paths; and the writer's fresh read of a prefab.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace sb::scene_file {

// What a loaded object was in its file; kept so that saving writes the same ids and prefab links.
struct ObjectMeta {
  Handle handle;
  std::string id;
  std::string prefab;  // set on the root of a prefab instance
};
std::unordered_map<uint64_t, ObjectMeta>& Meta();
void PruneMeta();
const ObjectMeta* MetaOf(const GameObject& o);

// "parent/name", or name alone at the top.
std::string ChildPath(const std::string& parent, const std::string& name);

// Reads a prefab into scratch (building) with its references resolved, as a load would, ids
// prefixed with idPrefix; null when it has any error. The writer compares instances against it.
GameObject* ReadPrefabToCompare(Scene& scratch, const std::string& prefab, const std::string& idPrefix);

}  // namespace sb::scene_file
