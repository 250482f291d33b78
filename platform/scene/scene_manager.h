// The build scene list and scene loading by build index.
//
// Index 0 is the boot scene and 1 the gameplay scene; 2..10 name the gameplay scene too, so that
// selecting any level number loads a scene. Both kinds of load read and check the file at once;
// a file with errors, or an index with no scene, logs a clear error and changes nothing. A good
// scene replaces the current one at the end of the current frame (the code after the request
// still runs), and every object of the old scene is destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace sb {

class SceneManager {
 public:
  // Asset paths by build index.
  static void SetBuildList(std::vector<std::string> scenes);
  static const std::vector<std::string>& BuildList();
  static std::vector<std::string> DefaultBuildList();  // scenes/Boot.json, scenes/Gameplay.json x 10

  // Loads at the end of this frame. False (nothing changes) for a bad index or a bad file.
  static bool LoadScene(int buildIndex);
  // As LoadScene, with a completion flag that turns true once the new scene is active; a timed
  // sequence can co_await it. For a bad index or file the operation never completes.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);

  // The build index of the current scene (-1 when it did not come from the list).
  static int ActiveBuildIndex();
};

}  // namespace sb
