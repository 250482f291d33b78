/*
 * Runs scripted input through a small UI scene and checks what the game sees of it. Each test
 * builds a scene, gives the parsed steps to a player bound to that scene's UI, then runs frames
 * and reads the clicks, joystick values and field text that result. The player is created before
 * the first frame, so the frame numbers in a script match the engine's count from 0. The last test
 * also saves a run as a recording, plays it back in a second scene and compares the two per-frame
 * logs line by line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/input/script.h"
#include "platform/ui/script_player.h"
#include "ui_fixture.h"
#include "tests/fixtures/temp_dir.h"

using namespace sb;
using namespace sb::testui;

namespace {

using Calls = std::vector<std::string>;

// A bad script is reported with EXPECT because ASSERT can't be used in a function that returns a
// value; the caller still gets whatever steps were parsed.
std::vector<ScriptStep> Parse(const std::string& json) {
  ScriptLoad s = ParseScript(json, "test");
  EXPECT_TRUE(s.ok) << s.error;
  return s.steps;
}

// Writes one line per frame of what the game can see of the input.
class FrameLog : public Component {
  SB_COMPONENT(FrameLog)
 public:
  std::vector<std::string> lines;
  // Update follows these three pointers without a null check, so they must be set before a frame
  // runs.
  Joystick* stick = nullptr;
  Target* target = nullptr;
  InputField* field = nullptr;
  void Update() override {
    std::ostringstream o;
    Vector3 p = Input::mousePosition();
    // The line opens with the frame number, so a replay that runs one frame late differs even
    // where the input is the same.
    o << Time::frameCount() << " held=" << Input::GetMouseButton(0) << " down=" << Input::GetMouseButtonDown(0)
      << " up=" << Input::GetMouseButtonUp(0) << " at=" << p.x << "," << p.y << " mx=" << Input::GetAxis("Mouse X")
      << " touches=" << Input::touchCount() << " stick=" << stick->Horizontal() << "," << stick->Vertical()
      << " calls=" << target->calls.size() << " field=" << field->text();
    lines.push_back(o.str());
  }
};

// The scene both the scripted run and its replay use.
struct Game : Fixture {
  Joystick* stick;
  InputField* field;
  Button* play;
  FrameLog* log;
  Game() {
    ComponentRegistry::Get().Register<FrameLog>();
    stick = MakeJoystick();
    play = MakeButton("PlayButton", nullptr, {400, 200}, {0, 300}, "PlayButton");
    // The word before the space is what a bare name matches: "RestartButton" finds this one
    // button, while "ChangeSkins" fits both of the buttons below.
    MakeButton("RestartButton tank", nullptr, {300, 150}, {0, 600}, "RestartButton");
    MakeButton("ChangeSkins 3", nullptr, {200, 100}, {-300, 0}, "ChangeSkins(3)");
    MakeButton("ChangeSkins 4", nullptr, {200, 100}, {300, 0}, "ChangeSkins(4)");
    GameObject* fo = Panel("CheatLevel", nullptr, {300, 100}, {0, 800});
    field = fo->AddComponent<InputField>();
    field->textComponent = Rect("Text", fo, {0, 0}, {1, 1}, {0, 0})->AddComponent<Text>();
    log = engine.scene().CreateObject("log")->AddComponent<FrameLog>();
    log->stick = stick;
    log->target = target;
    log->field = field;
  }
};

}  // namespace

TEST(ScriptPlayerTaps, ResolveFullNamesAndUniqueBareNames) {
  Game g;
  ScriptPlayer player(g.ui, Parse(R"([
    {"frame": 2, "tap": "PlayButton"},
    {"frame": 3, "tap": "RestartButton"},
    {"frame": 4, "tap": "ChangeSkins 4"},
    {"frame": 5, "text": ["CheatLevel", "3"]}
  ])"));
  // Runs frames 0 to 7, past the last step at frame 5, so the player can report that it has
  // finished.
  g.engine.RunFrames(8);
  EXPECT_FALSE(player.failed()) << player.error();
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(g.target->calls, (Calls{"PlayButton", "RestartButton", "ChangeSkins 4"}));
  EXPECT_EQ(g.field->text(), "3");
  EXPECT_EQ(g.field->textComponent->GetText(), "3");
}

TEST(ScriptPlayerTaps, AStepLandsInTheFrameItNames) {
  Game g;
  ScriptPlayer player(g.ui, Parse(R"([{"frame": 4, "tap": "PlayButton"}])"));
  g.engine.RunFrames(4);  // frames 0..3
  EXPECT_TRUE(g.target->calls.empty());
  g.engine.RunFrame();  // frame 4
  EXPECT_EQ(g.target->calls.size(), 1u);
  // A tap presses and releases within one frame, so both flags show in the line logged for frame
  // 4.
  EXPECT_NE(g.log->lines.back().find("down=1 up=1"), std::string::npos) << g.log->lines.back();
}

struct FailCase {
  const char* name;
  const char* script;
  const char* error;
};

// Test listings and failure messages name the case.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ScriptPlayerFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(ScriptPlayerFailures, StopTheRunWithOneClearError) {
  Game g;
  // Hidden so that a tap on it finds no active button; the other cases don't name it.
  g.engine.scene().FindByName("PlayButton")->SetActive(false);
  ScriptPlayer player(g.ui, Parse(GetParam().script));
  LogCapture log;
  g.engine.RunFrames(10);
  EXPECT_TRUE(player.failed());
  EXPECT_EQ(player.error(), GetParam().error);
  EXPECT_TRUE(log.Contains(GetParam().error));
  EXPECT_TRUE(g.engine.quitRequested());
  // Each script has a second step that taps RestartButton, which would be recorded here if the
  // player went on after the failure.
  EXPECT_TRUE(g.target->calls.empty()) << "nothing after the failing step ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptPlayerFailures,
    ::testing::Values(
        FailCase{"NoSuchButton", R"([{"frame":1,"tap":"PlayButton"},{"frame":2,"tap":"RestartButton"}])",
                 "script: step 1 (frame 1): tap: no active button named \"PlayButton\""},
        FailCase{"AmbiguousButton", R"([{"frame":1,"tap":"ChangeSkins"},{"frame":2,"tap":"RestartButton"}])",
                 "script: step 1 (frame 1): tap: \"ChangeSkins\" matches 2 active buttons (\"ChangeSkins 3\", "
                 "\"ChangeSkins 4\"); name one in full"},
        FailCase{"NoSuchTextField", R"([{"frame":1,"text":["NoField","3"]},{"frame":2,"tap":"RestartButton"}])",
                 "script: step 1 (frame 1): text: no active text field named \"NoField\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptPlayerTaps, ANonInteractableButtonTakesTheTapWithoutClicking) {
  Game g;
  // The button stays active, so its name still resolves and the step succeeds; only the click is
  // held back.
  g.play->interactable = false;
  ScriptPlayer player(g.ui, Parse(R"([{"frame":1,"tap":"PlayButton"}])"));
  g.engine.RunFrames(3);
  EXPECT_FALSE(player.failed());
  EXPECT_TRUE(g.target->calls.empty());
}

TEST(ScriptPlayerJoystick, HoldsTheDeflectionWithTheFingerDownUntilReleased) {
  Game g;
  ScriptPlayer player(g.ui, Parse(R"([
    {"frame": 1, "joystick": [0.5, 0.5]},
    {"frame": 5, "joystick": [2, 0]},
    {"frame": 6, "tap": "PlayButton"},
    {"frame": 8, "joystick": [0, 0], "release": true}
  ])"));
  g.engine.RunFrames(2);
  // (0.5, 0.5) has a length of about 0.71, under 1, so it arrives unchanged.
  EXPECT_NEAR(g.stick->Horizontal(), 0.5f, 1e-4f);
  EXPECT_NEAR(g.stick->Vertical(), 0.5f, 1e-4f);
  g.engine.RunFrames(3);  // frames 2..4: still held, still there
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_NEAR(g.stick->Vertical(), 0.5f, 1e-4f);
  g.engine.RunFrame();  // frame 5
  // (2, 0) is longer than 1 and is cut to (1, 0).
  EXPECT_NEAR(g.stick->Horizontal(), 1, 1e-4f);
  EXPECT_NEAR(g.stick->Vertical(), 0, 1e-4f);
  g.engine.RunFrame();  // frame 6: a tap with another finger leaves the joystick alone
  EXPECT_EQ(g.target->calls, Calls{"PlayButton"});
  EXPECT_NEAR(g.stick->Horizontal(), 1, 1e-4f);
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  g.engine.RunFrames(2);  // frame 8
  // The up flag belongs to the frame of the release, so it is read right after frame 8, before
  // another frame runs.
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(g.stick->isHeld());
  EXPECT_EQ(g.stick->Direction(), (Vector2{0, 0}));
  EXPECT_FALSE(player.failed()) << player.error();
}

TEST(ScriptPlayerJoystick, FailsWhenTheJoystickIsHidden) {
  Game g;
  g.stick->gameObject()->SetActive(false);
  ScriptPlayer player(g.ui, Parse(R"([{"frame": 1, "joystick": [1, 0]}])"));
  g.engine.RunFrames(3);
  EXPECT_EQ(player.error(), "script: step 1 (frame 1): joystick: no active joystick");
}

TEST(ScriptRecording, AReplayOfTheRecordingSeesTheSameInputFrameByFrame) {
  // The raw press at (540, 1260) drags to (700, 1290) and still ends on PlayButton, which gives
  // the third click. Frame 12 holds two moves, so their order within a frame matters, and the
  // fractional position and the non-ASCII text must survive being saved and loaded. The last press
  // and release hit no button.
  const std::string script = R"([
    {"frame": 1, "move": [100, 1500]},
    {"frame": 2, "tap": "PlayButton"},
    {"frame": 3, "joystick": [0.3, -0.4]},
    {"frame": 6, "joystick": [-1, 1]},
    {"frame": 7, "tap": "ChangeSkins 3"},
    {"frame": 9, "joystick": [0, 0], "release": true},
    {"frame": 10, "text": ["CheatLevel", "Seviye 3 ğ"]},
    {"frame": 11, "down": [540, 1260]},
    {"frame": 12, "move": [545.5, 1266.25]},
    {"frame": 12, "move": [700, 1290]},
    {"frame": 14, "up": [700, 1290]},
    {"frame": 15, "down": [540, 1470]},
    {"frame": 15, "up": [540, 1470]}
  ])";
  const test::TempDir dir("sb_rec");
  const std::string path = dir.File("run.json");

  std::vector<std::string> first;
  // Input and Time are read through static calls, so the first game is destroyed before the replay
  // builds its own. Only the copied lines and calls, and the saved file, outlive the block.
  Calls firstCalls;
  {
    Game g;
    ScriptPlayer player(g.ui, Parse(script));
    // Attached before the first frame, so the recording covers the run from frame 0.
    Recorder recorder(g.ui);
    g.engine.RunFrames(20);
    ASSERT_FALSE(player.failed()) << player.error();
    std::string error;
    ASSERT_TRUE(recorder.Save(path, &error)) << error;
    first = g.log->lines;
    firstCalls = g.target->calls;
  }
  // The run did something worth replaying.
  ASSERT_EQ(firstCalls, (Calls{"PlayButton", "ChangeSkins 3", "PlayButton"}));

  ScriptLoad recorded = LoadScript(path);
  ASSERT_TRUE(recorded.ok) << recorded.error;
  Game g;
  ScriptPlayer player(g.ui, std::move(recorded.steps));
  g.engine.RunFrames(20);
  EXPECT_FALSE(player.failed()) << player.error();
  EXPECT_EQ(g.target->calls, firstCalls);
  // The sizes must match before the loop, which indexes both logs by the length of the first.
  ASSERT_EQ(g.log->lines.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(g.log->lines[i], first[i]) << "frame " << i;
}
