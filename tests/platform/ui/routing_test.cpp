#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "ui_fixture.h"

using namespace sb;
using namespace sb::testui;

using Calls = std::vector<std::string>;

namespace {
class Probe : public Component {
  SB_COMPONENT(Probe)
 public:
  std::vector<std::string> seen;
  void Update() override {
    // The tutorial hand's order: the press step, then the release step.
    if (Input::GetMouseButtonDown(0)) seen.push_back("HandTouch");
    if (Input::GetMouseButtonUp(0)) seen.push_back("Hand");
  }
};

class Late : public Component {
  SB_COMPONENT(Late)
 public:
  static void Describe(TypeBuilder<Late>& t) { t.Op("PlayButton", &Late::PlayButton); }
  std::vector<std::string> order;
  void Start() override { order.push_back("Start"); }
  void PlayButton() { order.push_back("PlayButton"); }
};
}  // namespace

// Button "PlayButton" 400x200 at the centre; what lies over or under it varies per case.
struct OverlapCase {
  const char* name;
  Vector2 tapAt;  // canvas units from the centre
  Calls expected;
};

// Test listings and failure messages name the case.
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class Overlaps : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlaps, ThePressGoesToTheTopmostTargetUnderIt) {
  Fixture f;
  // Drawn first (underneath): a full-screen background panel.
  f.Panel("Background", nullptr, {5000, 5000}, {0, 0}, Color::Black());
  Button* play = f.MakeButton("PlayButton", nullptr, {400, 200}, {0, 0}, "PlayButton");
  // The label on the button is a raycast target: presses on it bubble up to the button.
  GameObject* label = f.Rect("Label", play->gameObject(), {0, 0}, {1, 1}, {0, 0});
  label->AddComponent<Text>()->raycastTarget = true;
  // A panel over the right part of the play button shields it.
  f.Panel("Shield", nullptr, {200, 200}, {200, 0});
  // A panel over the left part that does not take presses lets them through.
  f.Panel("Glass", nullptr, {100, 200}, {-150, 0})->GetComponent<Image>()->raycastTarget = false;
  // A second button overlapping the top edge, drawn later, wins where both are.
  f.MakeButton("ChangeSkins 3", nullptr, {200, 100}, {0, 120}, "ChangeSkins(3)");
  f.engine.RunFrame();

  f.Tap(f.FromCenter(GetParam().tapAt));
  EXPECT_EQ(f.target->calls, GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Overlaps,
    ::testing::Values(OverlapCase{"button alone", {-30, -50}, {"PlayButton"}},
                      OverlapCase{"on the label", {0, 0}, {"PlayButton"}},
                      OverlapCase{"shielded by a panel", {150, 0}, {}},
                      OverlapCase{"through glass", {-170, 0}, {"PlayButton"}},
                      OverlapCase{"later button on top", {0, 90}, {"ChangeSkins 3"}},
                      OverlapCase{"background only", {0, -400}, {}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n) if (c == ' ') c = '_';
      return n;
    });

TEST(Buttons, HiddenOrNonInteractableButtonsIgnoreTapsAndShieldTheJoystick) {
  Fixture f;
  Joystick* stick = f.MakeJoystick();
  // Inside the joystick's area (the lower half), drawn above it.
  Button* b = f.MakeButton("RestartButton", nullptr, {300, 150}, {0, -600}, "RestartButton");
  f.engine.RunFrame();
  Vector2 at = f.FromCenter({0, -600});

  b->interactable = false;
  f.input.Queue(InputEvent::Down(0, at));
  f.engine.RunFrame();
  EXPECT_FALSE(stick->isHeld()) << "a press on a non-interactable button still belongs to it";
  f.input.Queue(InputEvent::Up(0, at));
  f.engine.RunFrame();
  EXPECT_TRUE(f.target->calls.empty());

  b->interactable = true;
  b->gameObject()->SetActive(false);
  f.Tap(at);
  EXPECT_TRUE(f.target->calls.empty());

  b->gameObject()->SetActive(true);
  b->SetEnabled(false);
  f.Tap(at);
  EXPECT_TRUE(f.target->calls.empty());

  b->SetEnabled(true);
  f.Tap(at);
  EXPECT_EQ(f.target->calls, Calls{"RestartButton"});
}

TEST(Buttons, ClickNeedsTheReleaseOverTheButtonAndShowsThePressedLook) {
  Fixture f;
  Button* b = f.MakeButton("PlayButton", nullptr, {400, 200}, {0, 0}, "PlayButton");
  f.engine.RunFrame();
  EXPECT_EQ(b->CurrentTint(), b->normalColor);
  f.input.Queue(InputEvent::Down(0, f.FromCenter({0, 0})));
  f.engine.RunFrame();
  EXPECT_EQ(b->CurrentTint(), b->pressedColor);
  f.input.Queue(InputEvent::Move(0, f.FromCenter({0, 500})));
  f.engine.RunFrame();
  EXPECT_EQ(b->CurrentTint(), b->normalColor) << "dragged off: no pressed look";
  f.input.Queue(InputEvent::Up(0, f.FromCenter({0, 500})));
  f.engine.RunFrame();
  EXPECT_TRUE(f.target->calls.empty());
  b->interactable = false;
  f.engine.RunFrame();
  EXPECT_EQ(b->CurrentTint(), b->disabledColor);
}

TEST(Buttons, PressAndReleaseInOneFrameClickOnceAndTheFlagsShowBoth) {
  Fixture f;
  f.MakeButton("PlayButton", nullptr, {400, 200}, {0, 0}, "PlayButton");
  auto* probe = f.engine.scene().CreateObject("probe")->AddComponent<Probe>();
  f.engine.RunFrame();
  f.Tap(f.FromCenter({0, 0}));
  EXPECT_EQ(f.target->calls, Calls{"PlayButton"});
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"HandTouch", "Hand"}));
}

TEST(Buttons, BindingsCallOperationsWithAndWithoutAnArgumentAndReportBadOnes) {
  Fixture f;
  Button* b = f.MakeButton("ChangeSkins 3", nullptr, {400, 200}, {0, 0}, "ChangeSkins(3)");
  b->AddOnClick(f.target->gameObject(), "Target.PlayButton");
  b->AddOnClick(f.target->gameObject(), "NoSuchOperation");
  b->AddOnClick(f.target->gameObject(), "ChangeSkins(x)");
  b->AddOnClick(nullptr, "PlayButton");
  f.engine.RunFrame();
  LogCapture log;
  f.Tap(f.FromCenter({0, 0}));
  EXPECT_EQ(f.target->calls, (Calls{"ChangeSkins 3", "PlayButton"}));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 3);
}

TEST(Buttons, AClickBeforeTheTargetStartedRunsItsStartFirst) {
  Fixture f;
  ComponentRegistry::Get().Register<Late>();
  f.engine.RunFrame();
  Late* late = f.engine.scene().CreateObject("Late")->AddComponent<Late>();
  Button* b = f.MakeButton("PlayButton", nullptr, {400, 200}, {0, 0}, "PlayButton");
  b->onClickTargets[0] = late->gameObject();
  f.ui.Layout();
  f.Tap(f.FromCenter({0, 0}));
  EXPECT_EQ(late->order, (std::vector<std::string>{"Start", "PlayButton"}));
}

// Drags from the press point, in multiples of the joystick's radius.
struct DragCase {
  Vector2 drag;
  Vector2 expected;
};

// Test listings and failure messages describe the case.
void PrintTo(const DragCase& c, std::ostream* os) {
  *os << "drag (" << c.drag.x << ", " << c.drag.y << ") reads (" << c.expected.x << ", " << c.expected.y << ")";
}

class JoystickDrags : public ::testing::TestWithParam<DragCase> {};

TEST_P(JoystickDrags, GiveTheOffsetOverTheRadiusCutToLengthOne) {
  Fixture f;
  Joystick* stick = f.MakeJoystick();
  f.engine.RunFrame();
  const float radius = 150 * f.ui.CanvasScale();  // half the background's 300 units
  Vector2 press = f.FromCenter({-100, -500});
  f.input.Queue(InputEvent::Down(0, press));
  f.input.Queue(InputEvent::Move(0, press + GetParam().drag * radius));
  f.engine.RunFrame();
  ASSERT_TRUE(stick->isHeld());
  EXPECT_NEAR(stick->Horizontal(), GetParam().expected.x, 1e-4f);
  EXPECT_NEAR(stick->Vertical(), GetParam().expected.y, 1e-4f);
  // The background came up under the finger; the handle sits within the radius.
  Vector3 bg = stick->background->transform()->position();
  EXPECT_NEAR(bg.x, press.x, 1e-3f);
  EXPECT_NEAR(bg.y, press.y, 1e-3f);
  Vector3 handle = stick->handle->transform()->position();
  float len = std::min(1.0f, GetParam().drag.Magnitude());
  EXPECT_NEAR((Vector2{handle.x, handle.y} - press).Magnitude(), len * radius, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoystickDrags,
                         ::testing::Values(DragCase{{0.5f, 0}, {0.5f, 0}}, DragCase{{0, -0.25f}, {0, -0.25f}},
                                           DragCase{{0.3f, 0.4f}, {0.3f, 0.4f}}, DragCase{{2, 0}, {1, 0}},
                                           DragCase{{-3, 4}, {-0.6f, 0.8f}}, DragCase{{0.02f, 0.02f}, {0, 0}},
                                           DragCase{{0, 0}, {0, 0}}));

TEST(JoystickControl, ShowsOnlyWhileHeldAndReadsZeroAfterReleaseOrWhenHidden) {
  Fixture f;
  Joystick* stick = f.MakeJoystick();
  f.engine.RunFrame();
  EXPECT_FALSE(stick->background->activeSelf());
  Vector2 press = f.FromCenter({0, -500});
  f.input.Queue(InputEvent::Down(0, press));
  f.input.Queue(InputEvent::Move(0, press + Vector2{0, 100}));
  f.engine.RunFrame();
  EXPECT_TRUE(stick->background->activeSelf());
  EXPECT_GT(stick->Vertical(), 0);
  f.input.Queue(InputEvent::Up(0, press));
  f.engine.RunFrame();
  EXPECT_FALSE(stick->background->activeSelf());
  EXPECT_EQ(stick->Direction(), (Vector2{0, 0}));

  // Hidden while held: the values drop to zero at once.
  f.input.Queue(InputEvent::Down(0, press));
  f.input.Queue(InputEvent::Move(0, press + Vector2{50, 0}));
  f.engine.RunFrame();
  EXPECT_GT(stick->Horizontal(), 0);
  stick->gameObject()->SetActive(false);
  EXPECT_EQ(stick->Direction(), (Vector2{0, 0}));
  f.input.Queue(InputEvent::Up(0, press));
  f.engine.RunFrame();

  // Hidden, a press in its area does nothing; shown again, it works.
  f.input.Queue(InputEvent::Down(0, press));
  f.input.Queue(InputEvent::Move(0, press + Vector2{50, 0}));
  f.engine.RunFrame();
  EXPECT_FALSE(stick->isHeld());
  f.input.Queue(InputEvent::Up(0, press));
  f.engine.RunFrame();
  stick->gameObject()->SetActive(true);
  f.input.Queue(InputEvent::Down(0, press));
  f.input.Queue(InputEvent::Move(0, press + Vector2{50, 0}));
  f.engine.RunFrame();
  EXPECT_GT(stick->Horizontal(), 0);
}

TEST(JoystickControl, APressStartedOnAButtonNeverMovesTheJoystick) {
  Fixture f;
  Joystick* stick = f.MakeJoystick();
  f.MakeButton("ChangeLength", nullptr, {200, 200}, {0, -500}, "PlayButton");
  f.engine.RunFrame();
  Vector2 onButton = f.FromCenter({0, -500});
  f.input.Queue(InputEvent::Down(0, onButton));
  f.engine.RunFrame();
  // Dragged out over the open joystick area.
  f.input.Queue(InputEvent::Move(0, f.FromCenter({300, -700})));
  f.engine.RunFrame();
  EXPECT_FALSE(stick->isHeld());
  EXPECT_EQ(stick->Direction(), (Vector2{0, 0}));
  EXPECT_TRUE(Input::GetMouseButton(0)) << "the pointer itself is held";
  // A second finger on the open area drives the joystick while the first stays on the button.
  Vector2 second = f.FromCenter({-300, -700});
  f.input.Queue(InputEvent::Down(1, second));
  f.input.Queue(InputEvent::Move(1, second + Vector2{0, -40}));
  f.engine.RunFrame();
  EXPECT_TRUE(stick->isHeld());
  EXPECT_LT(stick->Vertical(), 0);
  // A press above the joystick's area goes nowhere.
  f.input.Queue(InputEvent::Up(1, second));
  f.input.Queue(InputEvent::Up(0, onButton));
  f.input.Queue(InputEvent::Down(0, f.FromCenter({0, 400})));
  f.engine.RunFrame();
  EXPECT_FALSE(stick->isHeld());
}

TEST(TextFields, TypingGoesToTheFocusedFieldAndShowsInItsLabel) {
  Fixture f;
  GameObject* fieldObj = f.Panel("CheatLevel", nullptr, {400, 100}, {0, 0});
  auto* field = fieldObj->AddComponent<InputField>();
  GameObject* labelObj = f.Rect("Text", fieldObj, {0, 0}, {1, 1}, {0, 0});
  field->textComponent = labelObj->AddComponent<Text>();
  f.engine.RunFrame();
  InputEvent typed;
  typed.type = InputEventType::TextTyped;
  typed.text = "7";
  f.input.Queue(typed);
  f.engine.RunFrame();
  EXPECT_EQ(field->text(), "") << "not focused yet";
  f.Tap(f.FromCenter({0, 0}));
  EXPECT_TRUE(field->isFocused());
  typed.text = "1";
  f.input.Queue(typed);
  typed.text = "2\xC4\x9E";  // "2Ğ"
  f.input.Queue(typed);
  InputEvent backspace;
  backspace.type = InputEventType::Backspace;
  f.input.Queue(backspace);
  f.engine.RunFrame();
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(field->textComponent->GetText(), "12");
  // A press elsewhere ends editing.
  f.Tap(f.FromCenter({0, 600}));
  EXPECT_FALSE(field->isFocused());
  f.input.Queue(typed);
  f.engine.RunFrame();
  EXPECT_EQ(field->text(), "12");
}

// Where scripted input and the autopilot put the finger on the joystick: the area's centre while
// it takes a press there, another point of the area when a button covers the centre, none when
// buttons cover all of it.
struct PressPointCase {
  const char* name;
  Vector2 cover;  // size of a button on the centre of the joystick's area; zero: no button
  bool atCentre;
  bool found;
};

// Test listings and failure messages name the case.
void PrintTo(const PressPointCase& c, std::ostream* os) { *os << c.name; }

class JoystickPressPoints : public ::testing::TestWithParam<PressPointCase> {};

TEST_P(JoystickPressPoints, LandWhereAPressReachesTheJoystick) {
  const PressPointCase& c = GetParam();
  Fixture f;
  Joystick* stick = f.MakeJoystick();
  if (c.cover.x > 0) f.MakeButton("Cover", stick->gameObject(), c.cover, {0, 0}, "PlayButton");
  f.engine.RunFrame();
  const Vector2 centre = stick->gameObject()->GetComponent<UIRect>()->WorldCenter();
  const std::optional<Vector2> p = f.ui.JoystickPressPoint(*stick);
  ASSERT_EQ(p.has_value(), c.found);
  if (!p) return;
  EXPECT_EQ(*p == centre, c.atCentre) << p->x << "," << p->y;
  EXPECT_EQ(f.ui.PressTargetAt(*p), stick);
  f.input.Queue(InputEvent::Down(0, *p));
  f.engine.RunFrame();
  EXPECT_TRUE(stick->isHeld());
  EXPECT_TRUE(f.target->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, JoystickPressPoints,
                         ::testing::Values(PressPointCase{"Open", {0, 0}, true, true},
                                           PressPointCase{"CentreCovered", {200, 200}, false, true},
                                           PressPointCase{"AllCovered", {5000, 5000}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });
