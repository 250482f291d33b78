/*
 * Hands out and checks the slots behind object handles. Construction takes a slot and destruction
 * gives it back with a new generation, so Resolve can tell the present occupant from an earlier
 * one. The table takes no lock, so its users must stay on one thread.
 */
#include "platform/core/object.h"

#include <vector>

namespace sb {
namespace {
struct Slot {
  Object* object = nullptr;
  uint32_t generation = 1;
};
struct Table {
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used
  std::vector<uint32_t> freeList;
  uint64_t nextId = 1;
  int live = 0;
};
Table& T() {
  static Table t;
  return t;
}
}  // namespace

Object::Object() {
  Table& t = T();
  uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back({});
  }
  t.slots[index].object = this;
  handle_ = {index, t.slots[index].generation};
  instanceId_ = t.nextId++;
  ++t.live;
}

Object::~Object() {
  Table& t = T();
  Slot& s = t.slots[handle_.index];
  s.object = nullptr;
  // Generation 0 means a null handle, so a wrap past 0xFFFFFFFF goes on to 1.
  if (++s.generation == 0) s.generation = 1;
  t.freeList.push_back(handle_.index);
  --t.live;
}

Object* Object::Resolve(Handle h) {
  if (h.generation == 0) return nullptr;
  Table& t = T();
  if (h.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[h.index];
  return s.generation == h.generation ? s.object : nullptr;
}

int Object::LiveCount() { return T().live; }

}  // namespace sb
