/*
 * Checks the input script format in both directions: JSON text parsed into steps, and steps
 * written back as JSON. Parsing yields an ok flag, the steps and a one-line error, and a table of
 * bad inputs pins the message for each broken rule. Some rules concern one step alone; others
 * depend on earlier steps, such as frame order and whether a pointer is down or held by the
 * joystick. The write tests close the loop by reading their own output back and comparing steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/input/script.h"
#include "tests/fixtures/temp_dir.h"

using namespace sb;
using A = ScriptStep::Action;

TEST(ScriptParse, ReadsEveryActionAndConvertsSecondsToFrames) {
  // Seconds become frames at 60 per second, so t 0.5 is frame 30 and t 2 is frame 120. Both forms
  // can be mixed as long as the resulting frames never go backwards. Pointer 0 goes up at frame 32
  // before the joystick starts at 40, because a joystick step is refused while that pointer is
  // down.
  ScriptLoad s = ParseScript(R"([
    {"t": 0.5, "tap": "PlayButton"},
    {"frame": 31, "down": [540, 300]},
    {"frame": 31, "move": [600.5, 300], "pointer": 0},
    {"frame": 32, "up": [600.5, 300]},
    {"frame": 40, "joystick": [0.5, -1]},
    {"frame": 90, "joystick": [0, 0], "release": true},
    {"t": 2, "text": ["CheatLevel", "3"]}
  ])", "inline");
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_EQ(s.steps.size(), 7u);
  EXPECT_EQ(s.steps[0].frame, 30);
  EXPECT_EQ(s.steps[0].action, A::Tap);
  EXPECT_EQ(s.steps[0].name, "PlayButton");
  EXPECT_EQ(s.steps[2].point, (Vector2{600.5f, 300}));
  EXPECT_EQ(s.steps[4].action, A::Joystick);
  EXPECT_EQ(s.steps[4].point, (Vector2{0.5f, -1}));
  EXPECT_TRUE(s.steps[5].release);
  EXPECT_EQ(s.steps[6].frame, 120);
  EXPECT_EQ(s.steps[6].text, "3");
}

// One broken script and the part of its message that matters. The match is on a substring, so
// wording outside that part can change without touching the case.
struct BadScript {
  const char* name;
  const char* json;
  const char* expect;  // part of the one-line error
};

// Test listings and failure messages name the case.
void PrintTo(const BadScript& c, std::ostream* os) { *os << c.name; }

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheStepAndTheProblem) {
  ScriptLoad s = ParseScript(GetParam().json, "bad.json");
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.error.find("script bad.json: "), std::string::npos) << s.error;
  EXPECT_NE(s.error.find(GetParam().expect), std::string::npos) << s.error;
  // The message must stay on one line, whatever piece of the input it quotes.
  EXPECT_EQ(s.error.find('\n'), std::string::npos);
}

// Steps are counted from 1 in the messages, so a bad second element is "step 2". The two upper
// limits agree: 86400 seconds at 60 frames each is 5184000. Huge numbers fail at different stages:
// 1e300 fits a double and is turned down by the range check of its key, while 1e999 does not fit
// and is refused as JSON, with the column where the number starts. In the nesting case column 257
// is the first bracket past the 256 allowed levels.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrors,
    ::testing::Values(
        BadScript{"TruncatedJson", "[{\"frame\": 1, \"tap\": \"A\"},", "not valid JSON at line 1"},
        BadScript{"NotAnArray", "{\"frame\": 1}", "must be a JSON array"},
        BadScript{"StepNotAnObject", "[{\"frame\":1,\"tap\":\"A\"}, 7]", "step 2: must be an object"},
        BadScript{"NoFrameNorTime", "[{\"tap\": \"A\"}]", "step 1: needs exactly one of \"frame\" and \"t\""},
        BadScript{"BothFrameAndTime", "[{\"frame\": 1, \"t\": 1, \"tap\": \"A\"}]", "step 1: needs exactly one"},
        BadScript{"NegativeFrame", "[{\"frame\": -1, \"tap\": \"A\"}]", "\"frame\" must be a whole number"},
        BadScript{"FractionalFrame", "[{\"frame\": 1.5, \"tap\": \"A\"}]", "\"frame\" must be a whole number"},
        BadScript{"TimeNotANumber", "[{\"t\": \"soon\", \"tap\": \"A\"}]", "\"t\" must be a number"},
        BadScript{"NoAction", "[{\"frame\": 1}]", "step 1: has no action"},
        BadScript{"TwoActions", "[{\"frame\": 1, \"tap\": \"A\", \"up\": [1,2]}]", "has two actions"},
        BadScript{"UnknownKey", "[{\"frame\": 1, \"tapp\": \"A\"}]", "unknown key \"tapp\""},
        BadScript{"EmptyTapName", "[{\"frame\": 1, \"tap\": \"\"}]", "\"tap\" must name a button"},
        BadScript{"DownWithOneNumber", "[{\"frame\": 1, \"down\": [1]}]", "\"down\" must be an array of two numbers"},
        BadScript{"MoveWithAText", "[{\"frame\": 1, \"move\": [1, \"x\"]}]", "\"move\" must be an array of two numbers"},
        BadScript{"TextValueNotAString", "[{\"frame\": 1, \"text\": [\"CheatLevel\", 3]}]", "\"text\" must be [field name, text]"},
        BadScript{"ReleaseAwayFromTheCentre", "[{\"frame\": 1, \"joystick\": [1, 0], \"release\": true}]", "release must be at [0,0]"},
        BadScript{"ReleaseOnATap", "[{\"frame\": 1, \"tap\": \"A\", \"release\": true}]", "belongs to joystick steps only"},
        BadScript{"PointerOutOfRange", "[{\"frame\": 1, \"down\": [1,1], \"pointer\": 12}]", "\"pointer\" must be a whole number from 0 to 9"},
        BadScript{"FramesBackwards", "[{\"frame\": 5, \"tap\": \"A\"}, {\"frame\": 4, \"tap\": \"B\"}]", "step 2: frames go backwards"},
        BadScript{"PointerDownTwice", "[{\"frame\": 1, \"down\": [1,1]}, {\"frame\": 2, \"down\": [1,1]}]", "step 2: pointer 0 is already down"},
        BadScript{"UpWithoutDown", "[{\"frame\": 1, \"up\": [1,1]}]", "step 1: pointer 0 is not down"},
        BadScript{"JoystickOnADownPointer", "[{\"frame\": 1, \"down\": [1,1]}, {\"frame\": 2, \"joystick\": [1,0]}]", "step 2: pointer 0 is down"},
        BadScript{"DownOnTheJoystickPointer", "[{\"frame\": 1, \"joystick\": [1,0]}, {\"frame\": 2, \"down\": [1,1]}]", "step 2: the joystick holds pointer 0"},
        BadScript{"ReleaseWithoutAHold", "[{\"frame\": 1, \"joystick\": [0,0], \"release\": true}]", "the joystick is not held"},
        // Values that once overflowed or were kept as infinity and written back by a recording as null.
        BadScript{"HugeFrame", "[{\"frame\": 1e300, \"tap\": \"A\"}]", "\"frame\" must be a whole number from 0 to 5184000, got 1e+300"},
        BadScript{"HugeTime", "[{\"t\": 1e300, \"tap\": \"A\"}]", "\"t\" must be a number of seconds from 0 to 86400"},
        BadScript{"InfiniteFrame", "[{\"frame\": 1e999, \"tap\": \"A\"}]", "not valid JSON at line 1, column 12: the number 1e999 is too large"},
        BadScript{"HugeCoordinate", "[{\"frame\": 1, \"down\": [1e300, 0]}]", "\"down\" must be an array of two numbers, got [1e+300,0]"},
        BadScript{"KeyTwice", "[{\"frame\": 1, \"frame\": 2, \"tap\": \"A\"}]", "not valid JSON: the key \"frame\" appears twice in one object"},
        BadScript{"DeepNesting", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                  "not valid JSON at line 1, column 257: values nest deeper than 256 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// The joystick occupies pointer 0 only, so pointer 1 may go down and up meanwhile. The script also
// ends with the joystick still held, and that is accepted.
TEST(ScriptParse, AFingerOtherThanZeroMayGoDownWhileTheJoystickIsHeld) {
  ScriptLoad s = ParseScript(R"([{"frame":1,"joystick":[1,0]},{"frame":2,"down":[5,5],"pointer":1},
                                 {"frame":3,"up":[5,5],"pointer":1}])", "x");
  EXPECT_TRUE(s.ok) << s.error;
}

TEST(ScriptParse, AMissingFileOrAFolderIsOneClearError) {
  ScriptLoad s = LoadScript("/nonexistent/dir/script.json");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "script /nonexistent/dir/script.json: does not exist");
  const std::string folder = std::filesystem::temp_directory_path().string();
  s = LoadScript(folder);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "script " + folder + ": is a folder, not a file");
}

TEST(ScriptWrite, WrittenStepsParseBackToTheSameSteps) {
  std::vector<ScriptStep> steps;
  auto add = [&](int64_t f, A a, Vector2 p = {}, int pointer = 0) {
    ScriptStep s;
    s.frame = f;
    s.action = a;
    s.point = p;
    s.pointer = pointer;
    steps.push_back(s);
  };
  // These floats have no short exact decimal form, so the steps compare equal only if the writer
  // keeps enough digits. Pointer 4 goes down and up within frame 3 while pointer 0 is still down,
  // which also checks that steps sharing a frame keep their order.
  add(0, A::Down, {0.1f, 1.0f / 3.0f});
  add(0, A::Move, {1079.9999f, 1e-7f});
  add(3, A::Down, {12.25f, 99.5f}, 4);
  add(3, A::Up, {12.25f, 99.5f}, 4);
  add(7, A::Up, {-3.5f, 2000.123f});
  // No action is set here, so the step relies on ScriptStep defaulting to a tap.
  ScriptStep tap;
  tap.frame = 9;
  tap.name = "ChangeSkins 3";
  steps.push_back(tap);
  ScriptStep text;
  text.frame = 9;
  text.action = A::Text;
  text.name = "CheatLevel";
  // The quotes and the line break have to be escaped in JSON, and the non-ASCII letters must come
  // back unchanged.
  text.text = "Seviye \"3\" çğü\n€";
  steps.push_back(text);
  ScriptStep stick;
  stick.frame = 10;
  stick.action = A::Joystick;
  stick.point = {0.70710677f, -0.70710677f};
  steps.push_back(stick);
  ScriptStep rel = stick;
  rel.frame = 11;
  // A release is only valid at [0,0] and after a joystick step that holds the stick, so the point
  // copied from the previous step is cleared.
  rel.point = {};
  rel.release = true;
  steps.push_back(rel);

  std::string json = WriteScript(steps);
  ScriptLoad back = ParseScript(json, "written");
  ASSERT_TRUE(back.ok) << back.error << "\n" << json;
  EXPECT_EQ(back.steps, steps) << json;
}

TEST(ScriptWrite, SaveReplacesTheFileWhole) {
  const test::TempDir tmp("sb_script_test");
  const std::filesystem::path dir = tmp.path();
  std::string path = (dir / "rec.json").string();
  { std::ofstream(path) << "old contents that are longer than the new ones ..........................."; }
  ScriptStep s;
  s.frame = 2;
  s.name = "PlayButton";
  std::string error;
  ASSERT_TRUE(SaveScript(path, {s}, &error)) << error;
  // Bytes left over from the longer old file would follow the new array and make this load fail.
  ScriptLoad back = LoadScript(path);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.steps, std::vector<ScriptStep>{s});
  // No temporary file may remain beside the script after a successful save.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // Missing parent folders are not created; the save returns false and fills in the error.
  EXPECT_FALSE(SaveScript((dir / "no" / "such" / "dir.json").string(), {s}, &error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos);
  std::filesystem::remove_all(dir);
}
