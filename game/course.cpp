/*
 * Picks the course file that joins a scene while it loads, then applies that course's look and
 * drain rate. The include hooks take a level function, ask it for an index when they run, and pass
 * that index to CourseFor. CourseSettings writes to render settings shared by the whole process,
 * so it has to undo them when it is destroyed.
 */
#include "game/course.h"

#include <set>

#include "economy/repeating_call.h"
#include "flow/game_manager.h"
#include "flow/progress_keys.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/prefs/prefs_store.h"

namespace sb {

void Course::Describe(TypeBuilder<Course>& t) { t.Field("Courses", &Course::Courses); }

std::string Course::CourseFor(int levelIndex) const {
  if (Courses.empty()) return "";
  // With three courses, index 2 gives the third entry, while 3 and -1 both fall through to the
  // first.
  if (levelIndex >= 0 && levelIndex < static_cast<int>(Courses.size())) return Courses[levelIndex];
  // Static, so all Course instances share it and reloading the scene does not repeat a message.
  static std::set<int> told;
  if (told.insert(levelIndex).second)
    Log::Line("course: level " + std::to_string(levelIndex + 1) + " has no course of its own; it plays " +
              Courses.front());
  return Courses.front();
}

void CourseSettings::Describe(TypeBuilder<CourseSettings>& t) {
  t.Field("SkyColor", &CourseSettings::SkyColor);
  t.Field("Fog", &CourseSettings::Fog);
  t.Field("FogColor", &CourseSettings::FogColor);
  t.Field("FogStart", &CourseSettings::FogStart);
  t.Field("FogEnd", &CourseSettings::FogEnd);
  t.Field("AmbientLight", &CourseSettings::AmbientLight);
  t.Field("DrainPeriod", &CourseSettings::DrainPeriod);
}

void CourseSettings::Awake() {
  RenderSettings::fog = Fog;
  RenderSettings::fogColor = FogColor;
  RenderSettings::fogStartDistance = FogStart;
  RenderSettings::fogEndDistance = FogEnd;
  RenderSettings::ambientLight = AmbientLight;
  gameObject()->scene()->ForEachObject([&](GameObject& o) {
    if (auto* cam = o.GetComponent<Camera>()) cam->backgroundColor = SkyColor;
  });
  if (DrainPeriod <= 0) return;
  // The drain is a scene-placed repeating call; it schedules itself when it starts, after this.
  gameObject()->scene()->ForEachObject([&](GameObject& o) {
    // Matches on the operation name alone. A DrainPeriod of 2 puts the first drain 2 seconds after
    // the call starts and the next ones 2 seconds apart.
    for (auto& c : o.components())
      if (auto* call = dynamic_cast<RepeatingCall*>(c.get()); call && call->operation == "TankDecrease")
        call->delay = call->period = DrainPeriod;
  });
}

void CourseSettings::OnDestroy() {
  // Shadow distance is not a course setting, so its value is carried across the reset.
  const float shadows = RenderSettings::shadowDistance;
  RenderSettings::Reset();
  RenderSettings::shadowDistance = shadows;
}

namespace {
SceneIncludes MakeIncludes(std::function<int()> level) {
  SceneIncludes inc;
  // The level function is called in here, not at registration, so one registered hook follows the
  // level from load to load. A root without a Course returns an empty choice with no error; a
  // Course with an empty list returns one with an error.
  inc.after = [level](GameObject& root) {
    SceneInclude choice;
    auto* course = root.GetComponent<Course>();
    if (!course) return choice;
    choice.field = "Course.Courses";
    choice.path = course->CourseFor(level());
    if (choice.path.empty()) choice.error = "lists no course file";
    return choice;
  };
  inc.listed = [](GameObject& root) {
    auto* course = root.GetComponent<Course>();
    return course ? course->Courses : std::vector<std::string>{};
  };
  return inc;
}
}  // namespace

SceneIncludes CourseIncludes() {
  return MakeIncludes([] {
    // A level in the middle of loading wins over the stored one. With neither, as in a tool that
    // opened no store, index 0 selects the first course.
    if (GameManager::LevelBeingLoaded >= 0) return GameManager::LevelBeingLoaded;
    return PlayerPrefs::IsOpen() ? PlayerPrefs::GetInt(keys::CurrentLevel) : 0;
  });
}

SceneIncludes CourseIncludesFor(int levelIndex) {
  return MakeIncludes([levelIndex] { return levelIndex; });
}

void RegisterCourseComponents() {
  ComponentRegistry& r = ComponentRegistry::Get();
  r.Register<Course>();
  r.Register<CourseSettings>();
}

}  // namespace sb
