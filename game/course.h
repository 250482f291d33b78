// Courses: the content of each level, built into the gameplay scene while it loads.
//
// The gameplay scene (build index 1) holds what every level shares: the player, the HUD and panels,
// the managers. Its root object with a `Course` component lists one course file per level; when
// the scene is loaded by build index, the course of the stored level index ("CurrentLevel") is read
// in right behind that object (SceneIncludes), in the same build, so the route, the breakables, the
// zones and the finish building exist before anything of the scene runs, and every component
// starts on a complete level. A course file is an ordinary scene file (docs/SCENE-FORMAT.md) that
// the editor opens and saves; it finds the shared objects, and they find it, only through tags and
// names, never through references across the two files.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_file.h"

namespace sb {

template <class T>
class TypeBuilder;

class Course : public Component {
  SB_COMPONENT(Course)
 public:
  static void Describe(TypeBuilder<Course>& t);
  // Asset paths of the course files, one per level: entry 0 is level 1.
  std::vector<std::string> Courses;

  // The course file for a zero-based level index; a level with no course plays course 1, and the
  // first time a level index falls back in this run one log line says so. "" when none is listed.
  std::string CourseFor(int levelIndex) const;
};

// What a course sets for the whole scene: the sky, fog and ambient light, and how often the tank
// drains. It applies them when it awakes, which is before any component of the scene starts, and
// gives the look back to the engine's defaults when the course is unloaded.
class CourseSettings : public Component {
  SB_COMPONENT(CourseSettings)
 public:
  static void Describe(TypeBuilder<CourseSettings>& t);
  Color SkyColor = Color::Hex(0x8fd3ff);
  bool Fog = true;
  Color FogColor = Color::Hex(0x8fd3ff);
  float FogStart = 40;
  float FogEnd = 140;
  Color AmbientLight = Color(0.45f, 0.5f, 0.6f);
  // Seconds between two drain steps of the tank (the scene's repeating `TankDecrease` call), and
  // before the first one. 0 leaves the scene's own cadence.
  float DrainPeriod = 0;

  void Awake() override;
  void OnDestroy() override;
};

// The includes the game loads its scenes with: a root object with a `Course` component pulls in
// the course of the stored level index, or of the level that next level or select level is
// loading (GameManager::LevelBeingLoaded).
SceneIncludes CourseIncludes();

// The same for a given zero-based level index, for tests and tools that compose a level without a
// store.
SceneIncludes CourseIncludesFor(int levelIndex);

void RegisterCourseComponents();

}  // namespace sb
