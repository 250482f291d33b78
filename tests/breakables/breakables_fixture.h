// Small scenes for the breakables: an engine on the simulated clock with one physics step per
// frame (0.02 s), a physics world, the visibility pass, an in-memory store and recorded haptics.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "breakables/activation.h"
#include "breakables/ambient.h"
#include "breakables/breakables_components.h"
#include "breakables/fragments.h"
#include "flow/flow_components.h"
#include "flow/game_manager.h"
#include "flow/progress_keys.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/destruction/destruction.h"
#include "platform/haptics/haptics.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/render_components.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui.h"

namespace sb::test {

// Counts the collision enters its object receives, by the other object.
class ContactCounter final : public Component {
  SB_COMPONENT(ContactCounter)
 public:
  std::map<const GameObject*, int> enters;
  void OnCollisionEnter(const Collision& c) override { ++enters[c.gameObject]; }
  int Of(const GameObject* o) const {
    auto it = enters.find(o);
    return it == enters.end() ? 0 : it->second;
  }
};

class BreakablesTest : public ::testing::Test {
 protected:
  BreakablesTest() : engine(Config()) {
    RegisterBreakablesComponents();
    RegisterUiComponents();
    RegisterFlowComponents();
    PlayerPrefs::UseInMemory();
    engine.AddSystem(&world);
    GameManager::gameStatus = false;
    GameManager::VibrationCounter = 0;
    FragmentBudget::Get().Reset();
    FragmentBudget::Get().maxLive = 1000;
  }
  ~BreakablesTest() override {
    engine.RemoveSystem(&world);
    PlayerPrefs::Close();
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.frameTime = 0.02;  // one physics step per frame
    return c;
  }

  GameObject* Make(const std::string& name, GameObject* parent = nullptr) {
    return engine.scene().CreateObject(name, parent ? parent->transform() : nullptr);
  }
  GameObject* Make(const std::string& name, Transform* parent) { return engine.scene().CreateObject(name, parent); }

  GameObject* Box(const std::string& name, Vector3 pos, Vector3 size, GameObject* parent = nullptr) {
    GameObject* o = Make(name, parent);
    o->transform()->SetPosition(pos);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
  }

  // A prepared ground: a root with AddScriptChildren and `tiles` static slabs of 4 x 1 x 4 side by
  // side along x, their tops at y = 0, the first centred on x = 0.
  GameObject* PreparedGround(int tiles, std::vector<GameObject*>* out = nullptr) {
    GameObject* root = Make("Ground");
    root->AddComponent<AddScriptChildren>();
    for (int i = 0; i < tiles; ++i) {
      GameObject* tile = Box("Tile " + std::to_string(i), {4.0f * i, -0.5f, 0}, {4, 1, 4}, root);
      tile->AddComponent<ContactCounter>();
      if (out) out->push_back(tile);
    }
    return root;
  }

  // A loose fragment as the destruction platform leaves it: a small dynamic box with a
  // Destruction that cannot fracture again, under parent (the fragment holder by default).
  GameObject* Fragment(Vector3 pos, Transform* parent = nullptr, bool destruction = true, int children = 0) {
    GameObject* f = Make("Fragment", parent ? parent : FragmentHolder());
    f->transform()->SetPosition(pos);
    f->AddComponent<BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
    f->AddComponent<Rigidbody>()->mass = 0.2f;
    if (destruction) {
      Destruction* d = f->AddComponent<Destruction>();
      d->depth = d->depthLimit;
    }
    for (int i = 0; i < children; ++i) Make("Bit " + std::to_string(i), f);
    return f;
  }

  // Teleports a body to pos and throws it down at speed.
  static void Drop(GameObject* o, Vector3 pos, float speed = 2.0f) {
    Rigidbody* rb = o->GetComponent<Rigidbody>();
    rb->SetPosition(pos);
    rb->SetVelocity({0, -speed, 0});
    rb->WakeUp();
  }

  // The label the payout writes to.
  Text* MoneyLabelObject() {
    GameObject* money = Make("Money");
    money->tag = "MoneyText";
    return money->AddComponent<Text>();
  }

  static int Money() { return PlayerPrefs::GetInt(keys::TotalMoney); }

  template <class T>
  static int CountIn(GameObject* root) {
    return static_cast<int>(root->GetComponentsInChildren<T>(true).size());
  }

  void Steps(int n) { engine.RunFrames(n); }

  Engine engine;
  PhysicsWorld world;
  RecordingHaptics haptics;
};

}  // namespace sb::test
