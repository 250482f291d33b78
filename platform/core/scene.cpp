/*
 * Keeps a tree of game objects and drives their components through a life cycle. objects_ owns the
 * objects and each object owns its components, while roots_ and the phase lists hold plain
 * pointers. A component passes through ActivateComponent, waits in pendingStart_ for RunStarts,
 * and then takes the update phases. Destroying only marks and queues; FlushDestroyed later runs
 * the closing callbacks, sweeps the pointer lists and frees the memory. It must therefore not run
 * while a phase is walking its list.
 */
#include "platform/core/scene.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace sb {

Scene::Scene(std::string n) : name(std::move(n)) {}

Scene::~Scene() {
  // Free children before parents so no Transform points at a freed parent mid-way.
  roots_.clear();
  components_.clear();
  frameComponents_.clear();
  pendingStart_.clear();
  // Components go while every GameObject still exists. No OnDisable or OnDestroy is called here;
  // DestroyAll is the path that runs them.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) (*it)->components_.clear();
  objects_.clear();
}

GameObject* Scene::CreateObject(std::string objectName, Transform* parent) {
  auto obj = std::unique_ptr<GameObject>(new GameObject());
  GameObject* o = obj.get();
  o->name = std::move(objectName);
  o->scene_ = this;
  objects_.push_back(std::move(obj));
  auto t = std::make_unique<Transform>();
  Transform* tr = t.get();
  t->gameObject_ = o;
  o->transform_ = tr;
  o->components_.push_back(std::move(t));
  // The Transform does not go through RegisterComponent. With both flags set, ActivateComponent
  // skips its Awake and never queues it for Start.
  tr->awoken_ = true;
  tr->started_ = true;
  if (parent) {
    tr->parent_ = parent;
    parent->children_.push_back(tr);
    o->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
  } else {
    roots_.push_back(tr);
  }
  return o;
}

void Scene::RegisterComponent(Component* c) {
  components_.push_back(c);
  if (c->TakesFrameCalls()) frameComponents_.push_back(c);
  // While the scene is being built, activation waits for EndBuild, so that Awake sees the whole
  // hierarchy.
  if (building_) return;
  c->OnAdded();
  if (c->IsDestroyed()) return;
  if (c->gameObject()->activeInHierarchy()) ActivateComponent(c);
}

// Can be called again for the same component: awoken_ limits Awake to one call, and enabledCalled_
// pairs each OnEnable with a later OnDisable. The conditions are read after Awake because Awake
// may disable or destroy its own component. A disabled component is queued for Start too and waits
// there.
void Scene::ActivateComponent(Component* c) {
  if (!c->awoken_) {
    c->awoken_ = true;
    LogScope scope(c->TypeName());
    c->Awake();
  }
  if (c->enabled_ && !c->enabledCalled_ && !c->IsDestroyed() && c->gameObject()->activeInHierarchy()) {
    c->enabledCalled_ = true;
    LogScope scope(c->TypeName());
    c->OnEnable();
  }
  if (!c->started_) pendingStart_.push_back(c);
}

void Scene::EndBuild() {
  building_ = false;
  // Awake and OnEnable in hierarchy order over active objects.
  std::vector<GameObject*> order;
  ForEachObject([&](GameObject& o) { order.push_back(&o); }, true);
  for (GameObject* o : order) {
    // Checked again because an Awake earlier in the order may have destroyed or deactivated this
    // object.
    if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (!c->IsDestroyed()) ActivateComponent(c);
    }
  }
}

// Visits parents before their children. A destroyed object, or an inactive one when activeOnly is
// set, hides its whole subtree. The loops use indexes so that fn may append objects during the
// walk.
void Scene::ForEachObject(const std::function<void(GameObject&)>& fn, bool activeOnly) const {
  std::function<void(Transform*)> walk = [&](Transform* t) {
    GameObject* o = t->gameObject();
    if (o->IsDestroyed()) return;
    if (activeOnly && !o->activeInHierarchy()) return;
    fn(*o);
    for (size_t i = 0; i < t->children_.size(); ++i) walk(t->children_[i]);
  };
  for (size_t i = 0; i < roots_.size(); ++i) walk(roots_[i]);
}

namespace {
// Depth first: with roots A and X, where A has an active child also named X, the child is found
// before the root.
template <class Pred>
GameObject* FindFirst(const std::vector<Transform*>& list, Pred& pred) {
  for (Transform* t : list) {
    GameObject* o = t->gameObject();
    if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
    if (pred(*o)) return o;
    if (GameObject* r = FindFirst(t->children(), pred)) return r;
  }
  return nullptr;
}
}  // namespace

GameObject* Scene::FindByName(std::string_view n) const {
  auto pred = [&](GameObject& o) { return o.name == n; };
  return FindFirst(roots_, pred);
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  auto pred = [&](GameObject& o) { return o.tag == tag; };
  return FindFirst(roots_, pred);
}

std::vector<GameObject*> Scene::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  ForEachObject([&](GameObject& o) {
    if (o.tag == tag) out.push_back(&o);
  }, true);
  return out;
}

void Scene::RunStarts() {
  if (pendingStart_.empty()) return;
  // Starts may create components, which join the list for the next pass.
  std::vector<Component*> batch;
  batch.swap(pendingStart_);
  // Handles guard against a component freed by an earlier Start. One queued twice starts once,
  // since started_ is set before the call.
  std::vector<Handle> handles;
  handles.reserve(batch.size());
  for (Component* c : batch) handles.push_back(c->GetHandle());
  for (size_t i = 0; i < batch.size(); ++i) {
    auto* c = static_cast<Component*>(Object::Resolve(handles[i]));
    if (!c || c->IsDestroyed() || c->started_) continue;
    if (!c->isActiveAndEnabled()) {
      pendingStart_.push_back(c);  // starts once it is active and enabled
      continue;
    }
    c->started_ = true;
    LogScope scope(c->TypeName());
    c->Start();
  }
}

namespace {
// State is tested just before each call, as an earlier callback may have destroyed, disabled or
// deactivated a later component. The index survives a reallocation when a callback adds
// components.
template <class Fn>
void RunPhase(const std::vector<Component*>& list, Fn fn) {
  const size_t n = list.size();  // components added during the phase wait for the next one
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c->IsDestroyed() || !c->enabled()) continue;
    GameObject* o = c->gameObject();
    if (!o->activeInHierarchy()) continue;
    LogScope scope(c->TypeName());
    fn(c);
  }
}
}  // namespace

void Scene::RunFixedUpdate() {
  RunPhase(frameComponents_, [](Component* c) {
    if (c->started_) c->FixedUpdate();
  });
}

void Scene::RunUpdate() {
  RunPhase(frameComponents_, [](Component* c) {
    if (c->started_) c->Update();
  });
}

void Scene::RunLateUpdate() {
  RunPhase(frameComponents_, [](Component* c) {
    if (c->started_) c->LateUpdate();
  });
}

void Scene::QueueDestroy(GameObject* o) {
  // Mark the whole subtree at once: nothing in it gets another callback.
  std::function<void(GameObject*)> mark = [&](GameObject* g) {
    g->destroyed_ = true;
    for (auto& c : g->components_) c->destroyed_ = true;
    for (Transform* ch : g->transform()->children()) mark(ch->gameObject());
  };
  mark(o);
  // Only the top of the subtree is queued; FreeObject reaches the rest through the children.
  destroyQueue_.push_back(o->GetHandle());
}

void Scene::QueueDestroy(Component* c) {
  c->destroyed_ = true;
  componentDestroyQueue_.push_back(c->GetHandle());
}

// time is a moment on the engine clock, not a delay: at clock 10, a wait of 2 seconds is passed as
// 12.
void Scene::QueueDestroyAt(GameObject* o, double time) { timedDestroys_.emplace_back(o->GetHandle(), time); }

// Runs the closing callbacks and detaches the object, but leaves the memory to FlushDestroyed.
// finalized_ keeps an object from being processed twice when both it and its parent were queued.
// Every OnDisable on the object comes before its first OnDestroy.
void Scene::FreeObject(GameObject* o) {
  // Children first, then this object's components in reverse order.
  o->finalized_ = true;
  // A copy, because each child detaches itself from this list during the loop.
  auto kids = o->transform()->children();
  for (Transform* k : kids)
    if (!k->gameObject()->finalized_) FreeObject(k->gameObject());
  for (auto it = o->components_.rbegin(); it != o->components_.rend(); ++it) {
    Component* c = it->get();
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      LogScope scope(c->TypeName());
      c->OnDisable();
    }
  }
  for (auto it = o->components_.rbegin(); it != o->components_.rend(); ++it) {
    Component* c = it->get();
    if (c->awoken_ && !dynamic_cast<Transform*>(c)) {
      LogScope scope(c->TypeName());
      c->OnDestroy();
    }
  }
  o->transform()->DetachFromParent();
  componentsDirty_ = true;
}

void Scene::FlushDestroyed() {
  if (!timedDestroys_.empty() && Engine::Exists()) {
    double now = Engine::Get().time();
    for (auto& [h, at] : timedDestroys_) {
      auto* o = static_cast<GameObject*>(Object::Resolve(h));
      if (o && !o->IsDestroyed() && now >= at) Destroy(o);
    }
    std::erase_if(timedDestroys_, [&](auto& e) {
      auto* o = static_cast<GameObject*>(Object::Resolve(e.first));
      return !o || o->IsDestroyed();
    });
  }
  // Callbacks may destroy more; loop until nothing is left.
  for (int round = 0; round < 16 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty()); ++round) {
    // The queue is emptied before callbacks run, so anything they destroy lands in the next round
    // and not in the list being walked.
    auto comps = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (Handle h : comps) {
      auto* c = static_cast<Component*>(Object::Resolve(h));
      if (!c) continue;
      LogScope scope(c->TypeName());
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      if (c->awoken_) c->OnDestroy();
      componentsDirty_ = true;
    }
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (Handle h : objs) {
      auto* o = static_cast<GameObject*>(Object::Resolve(h));
      if (o && !o->finalized_) FreeObject(o);
    }
  }
  if (!componentsDirty_) return;
  componentsDirty_ = false;
  // Drop destroyed components from the phase lists, then free them and their objects.
  std::erase_if(components_, [](Component* c) { return c->IsDestroyed(); });
  // The tests read the components, so these pointer lists must be swept before the owning vectors
  // below free them.
  std::erase_if(frameComponents_, [](Component* c) { return c->IsDestroyed(); });
  std::erase_if(pendingStart_, [](Component* c) { return c->IsDestroyed(); });
  for (auto& o : objects_) {
    if (o->IsDestroyed()) continue;
    std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->IsDestroyed(); });
  }
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->IsDestroyed(); });
}

void Scene::DestroyAll() {
  // Copied because detaching changes roots_. Root objects created by the closing callbacks are not
  // in the copy.
  auto roots = roots_;
  for (Transform* r : roots) Destroy(r->gameObject());
  FlushDestroyed();
}

}  // namespace sb
