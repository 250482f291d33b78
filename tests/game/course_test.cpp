// Courses built into the gameplay scene: the stored level index picks the course, the course is
// complete before anything starts, a level with no course plays course 1 and says so once, and
// a course's settings reach the camera, the fog and the tank's drain before anything starts.
#include "game/course.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "economy/repeating_call.h"
#include "game/game_entry.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_manager.h"
#include "tests/flow/flow_fixture.h"

namespace sb::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Plays stored level indices through the gameplay scene and compares what comes out with the
// course files, so expectations follow the shipped data. The course list comes from the scene file
// and the expected sky from the course file; matching that sky against the camera's background
// tells which course was built. A level goes in through PlayerPrefs before LoadScene, and the new
// scene is there after the next frame. The last test uses no files and builds its settings by
// hand.
json ReadAsset(const std::string& assetPath) {
  fs::path file;
  EXPECT_TRUE(ResolveAssetPath(assetPath, &file, nullptr)) << assetPath;
  std::ifstream in(file);
  return json::parse(in);
}

// Position in the returned list is the stored level index. The result is empty when no Course
// component is found, so callers assert on that before they index it or call front().
std::vector<std::string> ShippedCourses() {
  const json scene = ReadAsset("scenes/Gameplay.json");
  for (const json& o : scene["objects"])
    for (const json& c : o.value("components", json::array()))
      if (c.value("type", "") == "Course") return c["fields"]["Courses"].get<std::vector<std::string>>();
  return {};
}

// The sky colour a course file sets, read from the file itself.
Color SkyOf(const std::string& course) {
  const json doc = ReadAsset(course);
  for (const json& o : doc["objects"])
    for (const json& c : o.value("components", json::array()))
      if (c.value("type", "") == "CourseSettings" && c["fields"].contains("SkyColor")) {
        auto v = c["fields"]["SkyColor"].get<std::vector<float>>();
        // Alpha is optional in the file: three numbers give an opaque colour, a fourth replaces
        // the 1.
        return Color(v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f);
      }
  // A course that sets no sky is expected to show the component's own default.
  return CourseSettings{}.SkyColor;
}

class CourseTest : public FlowTest {
 protected:
  CourseTest() { RegisterGameComponents(); }
  // Takes the first camera met, or null. The walk cannot stop early, so the guard keeps later
  // cameras from replacing it.
  Camera* SceneCamera() {
    Camera* found = nullptr;
    engine.scene().ForEachObject([&](GameObject& o) {
      if (!found) found = o.GetComponent<Camera>();
    });
    return found;
  }
};

TEST_F(CourseTest, TheStoredLevelIndexPicksTheCourseAndANumberWithoutOnePlaysCourseOne) {
  const std::vector<std::string> courses = ShippedCourses();
  ASSERT_FALSE(courses.empty());
  for (int level : {0, 1, 4, 9, 10, 57, -3}) {
    SCOPED_TRACE(level);
    // The list's length decides, so courses can be added without editing the test. With ten
    // courses, 9 would be the last with its own and 10 would fall back to course 1.
    const bool own = level >= 0 && level < static_cast<int>(courses.size());
    PlayerPrefs::SetInt(keys::CurrentLevel, level);
    PlayerPrefs::SetInt(keys::TotalMoney, 77);
    LogCapture log;
    ASSERT_TRUE(SceneManager::LoadScene(1));
    // One frame is enough: the swap comes at its end, so the colour is read before the new scene
    // starts.
    engine.RunFrame();
    Camera* cam = SceneCamera();
    ASSERT_NE(cam, nullptr);
    const Color want = SkyOf(own ? courses[level] : courses.front());
    EXPECT_EQ(cam->backgroundColor, want);
    int told = 0;
    for (const LogLine& l : log.Lines()) told += l.text.find("has no course of its own") != std::string::npos;
    // Two different levels without a course are each expected to be reported, so the notice is
    // remembered per level, not once per process.
    EXPECT_EQ(told, own ? 0 : 1);
    // Loading the same level again says nothing more.
    LogCapture again;
    ASSERT_TRUE(SceneManager::LoadScene(1));
    engine.RunFrame();
    for (const LogLine& l : again.Lines()) EXPECT_EQ(l.text.find("has no course of its own"), std::string::npos);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), level) << "choosing a course writes nothing";
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 77);
  }
}

TEST_F(CourseTest, EveryBreakableOfTheCourseIsAsleepWhenPlayCanStart) {
  const std::vector<std::string> courses = ShippedCourses();
  ASSERT_FALSE(courses.empty());
  for (int level = 0; level < static_cast<int>(courses.size()); ++level) {
    SCOPED_TRACE(courses[level]);
    PlayerPrefs::SetInt(keys::CurrentLevel, level);
    ASSERT_TRUE(SceneManager::LoadScene(1));
    engine.RunFrames(2);  // the load swaps at the end of the first; the second starts the scene
    int tagged = 0, awake = 0;
    engine.scene().ForEachObject([&](GameObject& o) {
      if (o.tag != "Breakable") return;
      ++tagged;
      awake += o.activeInHierarchy();
    });
    // Without this floor, a course with no tagged objects would pass the check below with nothing
    // examined.
    EXPECT_GE(tagged, 10);
    EXPECT_EQ(awake, 0) << "the level controller found every breakable of the course at its start";
  }
}

TEST_F(CourseTest, NextLevelAndSelectLevelBuildTheCourseOfTheLevelTheyGoTo) {
  const std::vector<std::string> courses = ShippedCourses();
  ASSERT_GE(courses.size(), 7u);
  // Looked up afresh after every load, because the swap replaces the scene's objects and an older
  // pointer would dangle.
  auto sceneManager = [&]() -> GameManager* {
    for (Component* c : engine.scene().AllComponents())
      if (auto* gm = dynamic_cast<GameManager*>(c); gm && !gm->IsDestroyed()) return gm;
    return nullptr;
  };
  PlayerPrefs::SetInt(keys::CurrentLevel, 0);
  ASSERT_TRUE(SceneManager::LoadScene(1));
  engine.RunFrames(2);
  ASSERT_NE(sceneManager(), nullptr);
  sceneManager()->NextLevel();
  engine.RunFrames(2);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 1);
  ASSERT_NE(SceneCamera(), nullptr);
  EXPECT_EQ(SceneCamera()->backgroundColor, SkyOf(courses[1]));
  ASSERT_NE(sceneManager(), nullptr);
  // Typed levels count from 1 and the list from 0, so "7" must build courses[6], which is why
  // seven courses are required above.
  sceneManager()->CheatLevel->SetText("7");
  sceneManager()->SelectLevel();
  engine.RunFrames(2);
  EXPECT_EQ(engine.scene().buildIndex, 7);
  EXPECT_EQ(SceneCamera()->backgroundColor, SkyOf(courses[6]));
  EXPECT_EQ(GameManager::LevelBeingLoaded, -1);
}

TEST_F(CourseTest, SettingsReachTheCameraFogAndDrainBeforeAnythingStartsAndLeaveWithTheCourse) {
  // These settings are static and shared by the whole process, so values left by another test are
  // cleared first.
  RenderSettings::Reset();
  // Between BeginBuild and EndBuild components do not wake, so the fields set after AddComponent
  // are in place when the settings are applied.
  engine.scene().BeginBuild();
  GameObject* cam = Make("Camera");
  auto* camera = cam->AddComponent<Camera>();
  GameObject* gear = Make("Gear");
  auto* drain = gear->AddComponent<RepeatingCall>();
  drain->operation = "TankDecrease";
  drain->delay = drain->period = 0.36f;
  // A second call on the same object, told apart by its operation alone, shows that the drain is
  // not picked by object or type.
  auto* other = gear->AddComponent<RepeatingCall>();
  other->operation = "ButtonControl";
  other->period = 1;
  GameObject* course = Make("Course Settings");
  auto* s = course->AddComponent<CourseSettings>();
  s->SkyColor = Color(0.2f, 0.1f, 0.3f);
  s->Fog = true;
  s->FogColor = Color(0.9f, 0.5f, 0.4f);
  s->FogStart = 12;
  s->FogEnd = 50;
  s->DrainPeriod = 0.9f;
  engine.scene().EndBuild();  // Awake and OnEnable; nothing has started yet
  EXPECT_EQ(camera->backgroundColor, Color(0.2f, 0.1f, 0.3f));
  EXPECT_EQ(RenderSettings::fogColor, Color(0.9f, 0.5f, 0.4f));
  EXPECT_EQ(RenderSettings::fogStartDistance, 12);
  EXPECT_EQ(RenderSettings::fogEndDistance, 50);
  EXPECT_EQ(drain->period, 0.9f);
  EXPECT_EQ(drain->delay, 0.9f);
  EXPECT_EQ(other->period, 1.0f) << "only the tank's drain follows the course";
  Destroy(course);
  // Destroy takes effect during the frame; the fog start then goes from the course's 12 back to
  // 40.
  engine.RunFrame();
  EXPECT_EQ(RenderSettings::fogStartDistance, 40) << "the next scene starts from the engine's look";
}

}  // namespace
}  // namespace sb::test
