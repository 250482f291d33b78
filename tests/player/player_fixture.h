// Small player scenes with real physics: ground, the on-screen joystick on a canvas, the player's
// body (from its prefab or built in code) and the zone prefabs, on the simulated clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "flow/flow_components.h"
#include "flow/game_manager.h"
#include "flow/progress_keys.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"
#include "platform/scene/resources.h"
#include "platform/scene/scene_file.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "player/buy_zone.h"
#include "player/facing.h"
#include "player/joystick_yeni.h"
#include "player/player_components.h"

namespace sb::test {

inline EngineConfig StepConfig(double frameTime) {
  EngineConfig c;
  c.frameTime = frameTime;
  return c;
}

inline int CountSdkEvents(const PublisherSdk& sdk, const std::string& event) {
  int n = 0;
  for (const std::string& line : sdk.events()) n += line.find("\"event\":\"" + event + "\"") != std::string::npos;
  return n;
}

// One world: by default one physics step per frame.
struct PlayerWorld {
  Engine engine;
  InputSystem input;
  UiSystem ui{input};
  PhysicsWorld physics;
  PublisherSdk sdk{std::filesystem::path{}};
  Joystick* stick = nullptr;
  GameObject* body = nullptr;
  JoystickYeni* yeni = nullptr;
  Rigidbody* rb = nullptr;
  Animator* anim = nullptr;
  JoystickRotation* facing = nullptr;
  GameManager* gm = nullptr;
  Text* money = nullptr;

  explicit PlayerWorld(double frameTime = 0.02) : engine(StepConfig(frameTime)) {
    input.SetScreenSize(390, 844);
    RegisterRenderComponents();
    RegisterPhysicsComponents();
    RegisterUiComponents();
    RegisterSceneAssetKinds();
    RegisterFlowComponents();
    RegisterPlayerComponents();
    PlayerPrefs::UseInMemory();
    engine.AddSystem(&input);
    engine.AddSystem(&ui);
    engine.AddSystem(&physics);
    engine.AddSystem(&sdk);
    GameManager::gameStatus = false;
  }
  ~PlayerWorld() {
    engine.RemoveSystem(&sdk);
    engine.RemoveSystem(&physics);
    engine.RemoveSystem(&ui);
    engine.RemoveSystem(&input);
    PlayerPrefs::Close();
    GameManager::gameStatus = false;
  }

  Scene& scene() { return engine.scene(); }

  GameObject* Make(const std::string& name, GameObject* parent = nullptr) {
    return scene().CreateObject(name, parent ? parent->transform() : nullptr);
  }

  // A static slab whose top face is at y = top.
  GameObject* Ground(float top = 0, Vector3 center = {}, Vector3 size = {60, 1, 60}) {
    GameObject* g = Make("Ground");
    g->transform()->SetPosition({center.x, top - size.y * 0.5f, center.z});
    g->AddComponent<BoxCollider>()->size = size;
    return g;
  }

  // A box volume (a trigger unless solid).
  GameObject* Volume(const std::string& name, const std::string& tag, Vector3 center, Vector3 size, bool solid = false,
                     GameObject* parent = nullptr) {
    GameObject* v = Make(name, parent);
    v->tag = tag;
    v->transform()->SetPosition(center);
    auto* c = v->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = !solid;
    return v;
  }

  // The canvas with the floating joystick over the lower half of the screen and the money label.
  void Hud() {
    GameObject* canvas = Make("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<UIRect>();
    GameObject* area = Make("Joystick", canvas);
    auto* r = area->AddComponent<UIRect>();
    r->SetAnchors({0, 0}, {1, 0.5f}, {0.5f, 0.5f});
    r->sizeDelta = {0, 0, 0};
    stick = area->AddComponent<Joystick>();
    stick->deadZone = 0;
    GameObject* bg = Make("Background", area);
    auto* br = bg->AddComponent<UIRect>();
    br->sizeDelta = {300, 300, 0};
    bg->AddComponent<Image>()->color = Color{1, 1, 1, 0.3f};
    GameObject* handle = Make("Handle", bg);
    handle->AddComponent<UIRect>()->sizeDelta = {120, 120, 0};
    handle->AddComponent<Image>()->color = Color{1, 1, 1, 0.6f};
    stick->background = bg;
    stick->handle = handle;
    GameObject* m = Make("Money", canvas);
    m->tag = "MoneyText";
    auto* mr = m->AddComponent<UIRect>();
    mr->SetAnchors({0.5f, 1}, {0.5f, 1}, {0.5f, 1});
    mr->sizeDelta = {500, 120, 0};
    mr->anchoredPosition = {0, -80, 0};
    money = m->AddComponent<Text>();
    money->fontSize = 80;
  }

  // The player's body from its prefab, at p, wired to the joystick. Call Hud first.
  void Player(Vector3 p, float yaw = 90) {
    std::vector<SceneError> errors;
    body = InstantiatePrefab("prefabs/Player.json", scene(), nullptr, &errors);
    ASSERT_NE(body, nullptr) << (errors.empty() ? "" : errors[0].Text());
    body->transform()->SetPosition(p);
    body->transform()->SetEulerAngles({0, yaw, 0});
    yeni = body->GetComponent<JoystickYeni>();
    rb = body->GetComponent<Rigidbody>();
    yeni->m_Joystick = stick;
    GameObject* character = body->transform()->GetChild(0)->gameObject();
    anim = character->GetComponent<Animator>();
    facing = character->GetComponent<JoystickRotation>();
    facing->joystick = stick;
    gm = body->transform()->GetChild(1)->gameObject()->GetComponent<GameManager>();
  }

  GameObject* Prefab(const std::string& path, Vector3 p) {
    std::vector<SceneError> errors;
    GameObject* o = InstantiatePrefab(path, scene(), nullptr, &errors);
    EXPECT_NE(o, nullptr) << (errors.empty() ? "" : errors[0].Text());
    if (o) o->transform()->SetPosition(p);
    return o;
  }

  // Screen pixels of a point given relative to the canvas centre, in canvas units.
  Vector2 FromCenter(Vector2 offset) {
    Vector2 c{input.screenWidth() * 0.5f, input.screenHeight() * 0.5f};
    return c + offset * ui.CanvasScale();
  }
  // Holds the joystick at (h, v) (finger down) from the next frame on.
  void Hold(float h, float v) {
    const float radius = 150 * ui.CanvasScale();
    Vector2 press = FromCenter({0, -700});
    if (!stick->isHeld()) input.Queue(InputEvent::Down(0, press));
    input.Queue(InputEvent::Move(0, press + Vector2{h, v} * radius));
  }
  void Release() { input.Queue(InputEvent::Up(0, FromCenter({0, -700}))); }
  // A touch outside the joystick's area (the upper half of the screen).
  void Touch() { input.Queue(InputEvent::Down(0, FromCenter({0, 500}))); }
  void Untouch() { input.Queue(InputEvent::Up(0, FromCenter({0, 500}))); }

  void Frames(int n) { engine.RunFrames(n); }
  void Seconds(float s) { engine.RunFrames(static_cast<int>(s / engine.config().frameTime + 0.5)); }
  Vector3 BodyPosition() const { return body->transform()->position(); }
  void Teleport(Vector3 p) { rb->SetPosition(p); }
};

// The buy-zone parts of a zone prefab instance, by the paths the handlers use.
struct ZoneParts {
  GameObject* group = nullptr;  // G
  GameObject* holder = nullptr;
  Ref<GameObject> holderRef;  // a bought zone frees its holder: ask this, never the pointer
  GameObject* sign = nullptr;
  GameObject* trigger = nullptr;
  Text* price = nullptr;
  Image* fill = nullptr;
  GameObject* target = nullptr;

  static ZoneParts Of(GameObject* group) {
    ZoneParts z;
    z.group = group;
    const BuyZone parts = BuyZone::OfGroup(group->transform());
    z.holder = parts.holder->gameObject();
    z.holderRef = Ref<GameObject>(z.holder);
    z.sign = parts.sign()->gameObject();
    z.trigger = parts.trigger->gameObject();
    z.price = parts.priceLabel();
    z.fill = parts.fill();
    z.target = parts.target()->gameObject();
    return z;
  }
};

}  // namespace sb::test
