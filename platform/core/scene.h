// Scene: owns the game objects of one loaded level and runs their lifecycle phases.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"

namespace sb {

class Scene {
 public:
  explicit Scene(std::string name = "");
  ~Scene();  // frees everything without callbacks; Engine calls DestroyAll first
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::string name;
  int buildIndex = -1;

  // The new object is active, at the end of parent's children (or of the roots).
  GameObject* CreateObject(std::string objectName, Transform* parent = nullptr);

  // While building, objects and components are created without callbacks. EndBuild then runs
  // Awake and OnEnable over the active hierarchy in scene order; Start follows before the first
  // update. Loaders use this to resolve references before anything runs.
  void BeginBuild() { building_ = true; }
  void EndBuild();
  bool building() const { return building_; }

  const std::vector<Transform*>& roots() const { return roots_; }
  // Depth-first hierarchy order. With activeOnly, inactive subtrees are skipped.
  void ForEachObject(const std::function<void(GameObject&)>& fn, bool activeOnly = false) const;
  GameObject* FindByName(std::string_view objectName) const;  // active only
  GameObject* FindWithTag(std::string_view tag) const;        // active only
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
  int ObjectCount() const { return static_cast<int>(objects_.size()); }
  // Every live component in scene (creation) order.
  const std::vector<Component*>& AllComponents() const { return components_; }

  // Phases, called by the engine loop.
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  // Frees what was destroyed this frame (OnDisable, OnDestroy first).
  void FlushDestroyed();
  // Destroys every object with callbacks, as an unload does.
  void DestroyAll();

 private:
  friend class GameObject;
  friend class Transform;
  friend class Component;
  friend void Destroy(GameObject*);
  friend void Destroy(Component*);
  friend void Destroy(GameObject*, float);

  void RegisterComponent(Component* c);
  void ActivateComponent(Component* c);  // Awake / OnEnable as the object's state requires
  void QueueDestroy(GameObject* o);
  void QueueDestroy(Component* c);
  void QueueDestroyAt(GameObject* o, double time);
  void FreeObject(GameObject* o);

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Transform*> roots_;
  std::vector<Component*> components_;
  // The components whose type takes frame calls (Component::TakesFrameCalls), in the same order:
  // what the FixedUpdate, Update and LateUpdate phases visit.
  std::vector<Component*> frameComponents_;
  std::vector<Component*> pendingStart_;
  std::vector<Handle> destroyQueue_;           // objects
  std::vector<Handle> componentDestroyQueue_;  // single components
  std::vector<std::pair<Handle, double>> timedDestroys_;
  bool building_ = false;
  bool componentsDirty_ = false;
};

}  // namespace sb
