// Engine objects (game objects and components) and the handles that refer to them safely.
//
// Every Object gets a slot in one process-wide table; a Handle is the slot index plus the slot's
// generation. Once the object is freed the generation moves on, so an old handle resolves to null
// instead of to freed memory. Keep Ref<T> (never a raw pointer) in anything that lives across frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  constexpr bool operator==(const Handle&) const = default;
  constexpr bool IsNull() const { return generation == 0; }
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Handle GetHandle() const { return handle_; }
  // Unique for the life of the process, never reused.
  uint64_t InstanceId() const { return instanceId_; }
  // Marked by Destroy; the object is freed at the end of the frame.
  bool IsDestroyed() const { return destroyed_; }

  // The live object a handle names, or null.
  static Object* Resolve(Handle h);
  static int LiveCount();

 protected:
  bool destroyed_ = false;

 private:
  Handle handle_;
  uint64_t instanceId_;
};

// A weak, checked reference. Get() is null once the object has been freed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : handle_(p ? static_cast<const Object*>(p)->GetHandle() : Handle{}) {}

  T* Get() const { return static_cast<T*>(Object::Resolve(handle_)); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // Alive and not marked for destruction.
  bool IsAlive() const {
    T* p = Get();
    return p && !static_cast<const Object*>(p)->IsDestroyed();
  }
  Handle GetHandle() const { return handle_; }
  bool operator==(const Ref& o) const { return handle_ == o.handle_; }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  Handle handle_;
};

}  // namespace sb
