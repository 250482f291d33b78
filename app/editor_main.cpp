// splashbreak-editor: the level designer's editor.
#include <cstdio>

#include "authoring/editor/editor_app.h"
#include "authoring/editor/editor_options.h"
#include "game/game_entry.h"

int main(int argc, char** argv) {
  sb::EditorOptions options;
  std::string error;
  if (!sb::ParseEditorOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "splashbreak-editor: %s\n%s", error.c_str(), sb::EditorUsage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sb::EditorUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("splashbreak-editor %s\n", SB_VERSION);
    return 0;
  }
  // With the game's components come the render asset kinds, so meshes built in memory (paths,
  // simplified colliders) are written as assets when saving.
  sb::RegisterGameComponents();
  return sb::RunEditor(options);
}
