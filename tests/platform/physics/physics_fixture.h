// Small scenes for the physics tests: an engine on the simulated clock with one fixed step per
// frame, a physics world, and a recorder component that logs contact callbacks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"

namespace sb::test {

struct EventLog {
  std::vector<std::string> lines;
  int Count(const std::string& line) const {
    int n = 0;
    for (auto& l : lines) n += l == line;
    return n;
  }
};

// Logs "<own object> <kind> <other object>" for every contact callback it receives.
class Recorder final : public Component {
  SB_COMPONENT(Recorder)
 public:
  EventLog* log = nullptr;
  int otherLayer = -1;
  void Put(const char* kind, Collider& other) {
    if (log) log->lines.push_back(gameObject()->name + " " + kind + " " + other.gameObject()->name);
    otherLayer = other.gameObject()->layer;
  }
  void OnTriggerEnter(Collider& o) override { Put("TE", o); }
  void OnTriggerStay(Collider& o) override { Put("TS", o); }
  void OnTriggerExit(Collider& o) override { Put("TX", o); }
  void OnCollisionEnter(const Collision& c) override { Put("CE", *c.collider); last = c; }
  void OnCollisionExit(const Collision& c) override { Put("CX", *c.collider); }
  Collision last;
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() : engine(Config()) {
    RegisterPhysicsComponents();
    engine.AddSystem(&world);
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.frameTime = 0.02;  // one fixed step per frame
    return c;
  }
  GameObject* Box(const std::string& name, Vector3 pos, Vector3 size, bool body = false) {
    GameObject* o = engine.scene().CreateObject(name);
    o->transform()->SetPosition(pos);
    auto* c = o->AddComponent<BoxCollider>();
    c->size = size;
    if (body) o->AddComponent<Rigidbody>();
    return o;
  }
  // A static ground slab whose top face is at y = 0.
  GameObject* Ground() { return Box("ground", {0, -0.5f, 0}, {40, 1, 40}); }
  Recorder* Record(GameObject* o) {
    auto* r = o->AddComponent<Recorder>();
    r->log = &log;
    return r;
  }
  void Steps(int n) { engine.RunFrames(n); }

  Engine engine;
  PhysicsWorld world;
  EventLog log;
};

}  // namespace sb::test
