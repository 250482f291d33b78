// Small UI scenes built in code for the UI tests.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace sb::testui {

// Records the operations buttons call on it.
class Target : public Component {
  SB_COMPONENT(Target)
 public:
  static void Describe(TypeBuilder<Target>& t) {
    t.Op("PlayButton", &Target::PlayButton);
    t.Op("RestartButton", &Target::RestartButton);
    t.Op("ChangeSkins", &Target::ChangeSkins);
  }
  std::vector<std::string> calls;
  void PlayButton() { calls.push_back("PlayButton"); }
  void RestartButton() { calls.push_back("RestartButton"); }
  void ChangeSkins(int n) { calls.push_back("ChangeSkins " + std::to_string(n)); }
};

struct Fixture {
  Engine engine;
  InputSystem input;
  UiSystem ui{input};
  GameObject* canvas = nullptr;
  Target* target = nullptr;

  Fixture() {
    input.SetScreenSize(390, 844);  // the game window's size; the screen is process-wide
    RegisterUiComponents();
    ComponentRegistry::Get().Register<Target>();
    engine.AddSystem(&input);
    engine.AddSystem(&ui);
    canvas = engine.scene().CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<UIRect>();
    target = engine.scene().CreateObject("GameManager")->AddComponent<Target>();
  }

  // A rectangle under parent (the canvas when null): anchors and pivot as fractions, size and
  // position in canvas units.
  GameObject* Rect(const std::string& name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax,
                   Vector2 size, Vector2 pos = {}, Vector2 pivot = {0.5f, 0.5f}) {
    GameObject* o = engine.scene().CreateObject(name, (parent ? parent : canvas)->transform());
    auto* r = o->AddComponent<UIRect>();
    r->SetAnchors(anchorMin, anchorMax, pivot);
    r->sizeDelta = {size.x, size.y, 0};
    r->anchoredPosition = {pos.x, pos.y, 0};
    return o;
  }
  // A centred image rectangle.
  GameObject* Panel(const std::string& name, GameObject* parent, Vector2 size, Vector2 pos, Color c = Color::White()) {
    GameObject* o = Rect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos);
    o->AddComponent<Image>()->color = c;
    return o;
  }
  Button* MakeButton(const std::string& name, GameObject* parent, Vector2 size, Vector2 pos, std::string call) {
    GameObject* o = Panel(name, parent, size, pos);
    auto* b = o->AddComponent<Button>();
    b->AddOnClick(target->gameObject(), std::move(call));
    return b;
  }
  // The floating joystick over the lower half of the screen, background 300 units across.
  Joystick* MakeJoystick() {
    GameObject* area = Rect("dynamicJoystick", nullptr, {0, 0}, {1, 0.5f}, {0, 0});
    auto* j = area->AddComponent<Joystick>();
    GameObject* bg = Rect("Background", area, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 300});
    bg->AddComponent<Image>()->color = Color{1, 1, 1, 0.5f};
    GameObject* handle = Rect("Handle", bg, {0.5f, 0.5f}, {0.5f, 0.5f}, {120, 120});
    handle->AddComponent<Image>();
    j->background = bg;
    j->handle = handle;
    return j;
  }

  // Canvas units to screen pixels.
  Vector2 Px(Vector2 canvasPoint) { return ui.CanvasToScreen(canvasPoint); }
  // Screen pixels of a point given relative to the canvas centre, in canvas units.
  Vector2 FromCenter(Vector2 offset) {
    Vector2 c{input.screenWidth() * 0.5f, input.screenHeight() * 0.5f};
    return c + offset * ui.CanvasScale();
  }
  void Tap(Vector2 px, int pointer = 0) {
    input.Queue(InputEvent::Down(pointer, px));
    input.Queue(InputEvent::Up(pointer, px));
    engine.RunFrame();
  }
};

}  // namespace sb::testui
