// The build scene list and scene loading by build index.
//
// Index 0 is the boot scene and 1 the gameplay scene; 2..10 name the gameplay scene too, so that
// selecting any level number loads a scene. Both kinds of load read and check the file at once;
// a file with errors, or an index with no scene, logs a clear error and changes nothing. A good
// scene replaces the current one at the end of the current frame (the code after the request
// still runs), and every object of the old scene is destroyed.
//
// A scene file is outside input: a damaged one is refused whole (nothing of it runs), and the
// reason names the file as its asset path, the object and the field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene/scene_file.h"

namespace sb {

class SceneManager {
 public:
  // Asset paths by build index.
  static void SetBuildList(std::vector<std::string> scenes);
  static const std::vector<std::string>& BuildList();
  static std::vector<std::string> DefaultBuildList();  // scenes/Boot.json, scenes/Gameplay.json x 10

  // What root objects of a scene loaded by build index pull in (SceneIncludes); the game sets it
  // once at start-up. The validate command checks the files it lists too.
  static void SetIncludes(SceneIncludes includes);
  static const SceneIncludes& Includes();

  // Loads at the end of this frame. False (nothing changes) for a bad index or a bad file, with
  // *error, when given, set to the reason in one line ("scenes/Gameplay.json: Root/Crate:
  // MeshFilter.sharedMesh: ..."). A refusal is logged as one error line; a refused file is also
  // recorded as the engine's dataFault (the first one of the run).
  static bool LoadScene(int buildIndex, std::string* error = nullptr);
  // As LoadScene, with a completion flag that turns true once the new scene is active; a timed
  // sequence can co_await it. A refused load comes back with failed set and error holding the
  // reason, and never completes.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);

  // The build index of the current scene (-1 when it did not come from the list).
  static int ActiveBuildIndex();
};

}  // namespace sb
