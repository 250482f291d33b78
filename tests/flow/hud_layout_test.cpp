// The gameplay scene's screen layout as shipped: on phone and tablet screens, with every panel
// that can show at one time shown (the developer menu too), no control covers another, each one
// takes a press at its centre, and the upgrade panel stays below the player and the path ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_entry.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "tests/fixtures/scene_query.h"

namespace sb::test {
namespace {

struct Box {
  float x0, y0, x1, y1;  // screen pixels, origin bottom-left
  bool Overlaps(const Box& o) const { return x0 < o.x1 - 0.5f && o.x0 < x1 - 0.5f && y0 < o.y1 - 0.5f && o.y0 < y1 - 0.5f; }
};

Box BoxOf(const UIRect& r) {
  std::vector<Vector2> c = r.WorldCorners();
  Box b{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const Vector2& p : c) {
    b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

std::string PathOf(const GameObject* o) {
  std::string p = o->name;
  for (Transform* t = o->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
  return p;
}

bool IsAncestor(const GameObject* a, const GameObject* b) {
  for (Transform* t = b->transform()->parent(); t; t = t->parent())
    if (t->gameObject() == a) return true;
  return false;
}

class HudLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterGameComponents(); }
  void SetUp() override {
    engine.AddSystem(&input);
    engine.AddSystem(&ui);
    std::filesystem::path file;
    ASSERT_TRUE(ResolveAssetPath("scenes/Gameplay.json", &file, nullptr));
    SceneLoadResult r = LoadSceneFile(file);
    for (const SceneError& e : r.errors) ADD_FAILURE() << e.Text();
    ASSERT_TRUE(r.ok());
    // Shown, not played: only the layout runs, so the panels stay as this test sets them.
    engine.ReplaceSceneForEditing(std::move(r.scene));
  }
  void TearDown() override {
    engine.RemoveSystem(&ui);
    engine.RemoveSystem(&input);
  }
  GameObject* Named(const std::string& name) {
    GameObject* found = test::Named(engine.scene(), name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void Show(const std::vector<std::string>& names, bool on) {
    for (const std::string& n : names)
      if (GameObject* o = Named(n)) o->SetActive(on);
  }
  // What a player looks at or presses: buttons, text fields, the level caption and bar, the money
  // counter, the tank gauge, the warnings, the hint, and the panel cards that hold buttons.
  std::vector<GameObject*> Controls() {
    static const std::vector<std::string> kDisplays = {
        "LevelText", "LevelBarBack", "MoneyPanel", "TankGauge", "Warning",     "GiftText",
        "TimerText", "Hint",         "DevMenu",    "FinishPanel", "OutOfTankPanel"};
    std::vector<GameObject*> out;
    engine.scene().ForEachObject([&](GameObject& o) {
      if (!o.activeInHierarchy() || !o.GetComponent<UIRect>()) return;
      const bool control = o.GetComponent<Button>() || o.GetComponent<InputField>() ||
                           std::find(kDisplays.begin(), kDisplays.end(), o.name) != kDisplays.end();
      if (!control) return;
      // A world-space sign in the level is not screen layout; neither are the modal skin panels.
      for (Transform* t = o.transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && (c->isWorldSpace() || t->gameObject()->name == "SkinsPanels"))
          return;
      out.push_back(&o);
    });
    return out;
  }

  Engine engine;
  InputSystem input;
  UiSystem ui{input};
};

TEST_F(HudLayout, NoControlCoversAnotherAndEachTakesAPressAtItsCentre) {
  struct Screen {
    int w, h;
  };
  const Screen screens[] = {{390, 844}, {1170, 2532}, {720, 1280}, {1080, 1920}, {768, 1024}};
  // Panels that can be on screen together: before play the start menu; in play the HUD with its
  // warnings and the gift countdown; then either the finish panel or, the joystick hidden, the
  // out-of-water panel.
  const std::vector<std::vector<std::string>> moments = {
      {"StartMenu"}, {"Joystick", "FinishPanel"}, {"OutOfTankPanel"}};
  const std::vector<std::string> always = {"DevMenu", "RestartButton", "Warning", "GiftText", "TimerText"};
  for (const Screen& s : screens) {
    for (const auto& moment : moments) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " with " + moment.back());
      input.SetScreenSize(s.w, s.h);
      Show({"StartMenu", "Joystick", "FinishPanel", "OutOfTankPanel"}, false);
      Show(always, true);
      Show(moment, true);
      ui.Layout();
      std::vector<GameObject*> controls = Controls();
      ASSERT_GT(controls.size(), 12u);
      for (size_t i = 0; i < controls.size(); ++i) {
        const Box a = BoxOf(*controls[i]->GetComponent<UIRect>());
        EXPECT_TRUE(a.x0 >= -0.5f && a.y0 >= -0.5f && a.x1 <= s.w + 0.5f && a.y1 <= s.h + 0.5f)
            << PathOf(controls[i]) << " leaves the screen";
        for (size_t k = i + 1; k < controls.size(); ++k) {
          if (IsAncestor(controls[i], controls[k]) || IsAncestor(controls[k], controls[i])) continue;
          EXPECT_FALSE(a.Overlaps(BoxOf(*controls[k]->GetComponent<UIRect>())))
              << PathOf(controls[i]) << " and " << PathOf(controls[k]) << " overlap";
        }
        if (auto* b = controls[i]->GetComponent<Button>()) {
          const Vector2 c{(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2};
          EXPECT_EQ(ui.PressTargetAt(c), b) << "a press at the centre of " << PathOf(controls[i]) << " goes elsewhere";
        }
      }
    }
  }
}

// The player stands about a third of the way up the screen (the camera's framing); the upgrade
// panel and everything below it keeps under that, and the joystick's area starts above the panel.
TEST_F(HudLayout, TheUpgradePanelRunsAlongTheBottomUnderThePlayer) {
  for (int h : {844, 1024, 2532}) {
    input.SetScreenSize(390, h);
    Show({"Joystick"}, true);
    ui.Layout();
    const Box panel = BoxOf(*Named("UpgradeButtons")->GetComponent<UIRect>());
    float top = panel.y1;
    Transform* row = Named("UpgradeButtons")->transform();
    for (int i = 0; i < row->childCount(); ++i) {
      const GameObject* badge = ChildAt(row->gameObject(), {i, 0});  // above the button when affordable
      ASSERT_TRUE(badge && badge->GetComponent<UIRect>()) << "button " << i << " has no badge";
      top = std::max(top, BoxOf(*badge->GetComponent<UIRect>()).y1);
    }
    EXPECT_LT(panel.y0, 0.05f * h) << "along the bottom edge";
    EXPECT_LT(top, 0.2f * h) << "below the player";
    const Box joystick = BoxOf(*Named("Joystick")->GetComponent<UIRect>());
    EXPECT_GE(joystick.y0, top) << "the joystick never takes a press meant for the panel";
  }
}

// Every caption of the screen layout is drawn whole, its outline too: no glyph is cut by a screen
// edge (the WATER label beside the gauge at the right edge, the warnings, the level caption), on
// a narrow phone as on the other screens, with every panel that holds text shown.
TEST_F(HudLayout, EveryCaptionIsDrawnWholeInsideTheScreen) {
  // The level's world-space signs are seen by the camera, not laid out on the screen.
  engine.scene().ForEachObject([](GameObject& o) {
    if (auto* c = o.GetComponent<Canvas>(); c && c->isWorldSpace()) o.SetActive(false);
  });
  struct Screen {
    int w, h;
  };
  for (const Screen s : {Screen{390, 844}, Screen{360, 780}, Screen{1170, 2532}, Screen{768, 1024}}) {
    for (const auto& moment : std::vector<std::vector<std::string>>{{"StartMenu"}, {"Joystick", "FinishPanel"}, {"OutOfTankPanel"}}) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " with " + moment.back());
      input.SetScreenSize(s.w, s.h);
      Show({"StartMenu", "Joystick", "FinishPanel", "OutOfTankPanel"}, false);
      Show({"DevMenu", "Warning", "GiftText", "TimerText"}, true);
      Show(moment, true);
      ui.Layout();
      UiDrawList list;
      ui.BuildDrawList(list);
      int glyphs = 0;
      for (const UiBatch& b : list.batches) {
        if (b.source != UiBatch::Source::Font) continue;
        for (const UiVertex& v : b.vertices) {
          ++glyphs;
          ASSERT_TRUE(v.position.x >= -0.5f && v.position.x <= s.w + 0.5f && v.position.y >= -0.5f &&
                      v.position.y <= s.h + 0.5f)
              << "a glyph corner at (" << v.position.x << ", " << v.position.y << ")";
        }
      }
      EXPECT_GT(glyphs, 100);
    }
  }
}

}  // namespace
}  // namespace sb::test
