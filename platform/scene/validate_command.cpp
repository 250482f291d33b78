/*
 * Checks the files named on the command line one after another and turns the outcome into an exit
 * code. A wrong file does not end the run, so the remaining ones are still checked. The asset
 * kinds are registered once, before the first file is validated.
 */
#include "platform/scene/validate_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/log.h"
#include "platform/scene/assets.h"
#include "platform/scene/resources.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_manager.h"

namespace sb {

int RunValidateCommand(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && !std::strcmp(argv[1], "--assets")) {
    SetAssetsDir(argv[2]);
    first = 3;
  }
  // Having no file is a usage error (text on stderr, exit 2), while --help is a successful request
  // (stdout, exit 0).
  if (argc <= first || !std::strcmp(argv[first], "--help")) {
    std::fprintf(argc <= first ? stderr : stdout,
                 "usage: splashbreak-tool validate [--assets DIR] FILE...\n"
                 "Checks scene and prefab files, and the files a scene's root objects pull in (the\n"
                 "gameplay scene's courses); prints each error and exits 2 when any file is wrong.\n");
    return argc <= first ? 2 : 0;
  }
  RegisterSceneAssetKinds();
  int bad = 0;
  for (int i = first; i < argc; ++i) {
    std::vector<SceneError> errors = ValidateSceneOrPrefabFile(argv[i], &SceneManager::Includes());
    for (const SceneError& e : errors) std::fprintf(stderr, "%s\n", e.Text().c_str());
    if (!errors.empty()) ++bad;
    else std::printf("%s: ok\n", argv[i]);
  }
  return bad ? 2 : 0;
}

}  // namespace sb
