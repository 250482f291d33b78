/*
 * Holds one process-wide table, keyed by instance id, that outlives any single load; entries of
 * destroyed objects stay in it until PruneMeta drops those whose handle no longer resolves.
 */
#include "platform/scene/scene_file_internal.h"

namespace sb::scene_file {

std::unordered_map<uint64_t, ObjectMeta>& Meta() {
  static std::unordered_map<uint64_t, ObjectMeta> m;
  return m;
}
void PruneMeta() {
  std::erase_if(Meta(), [](const auto& e) { return Object::Resolve(e.second.handle) == nullptr; });
}
const ObjectMeta* MetaOf(const GameObject& o) {
  auto it = Meta().find(o.InstanceId());
  return it == Meta().end() ? nullptr : &it->second;
}

std::string ChildPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

}  // namespace sb::scene_file
