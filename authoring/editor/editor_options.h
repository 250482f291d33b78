// Command line of splashbreak-editor:
//   splashbreak-editor [SCENE.json] [--frames N] [--screenshot FILE.png] [--select NAME] [--size WxH]
//                      [--help] [--version]
// SCENE defaults to the assets folder's scenes/Gameplay.json. --frames stops after N frames;
// --screenshot writes the picture of the last frame (with --frames, else after kScreenshotFrames).
#pragma once

#include <filesystem>
#include <string>

namespace sb {

struct EditorOptions {
  std::filesystem::path scene;
  int frames = 0;  // 0: until the window is closed
  std::string screenshot;
  std::string select;  // name of an object to select at start
  int width = 1280, height = 800;
  bool help = false;
  bool version = false;
};

inline constexpr int kScreenshotFrames = 5;

// False with *error (one line) on a bad argument; nothing is opened here.
bool ParseEditorOptions(int argc, const char* const* argv, EditorOptions* options, std::string* error);
std::string EditorUsage();

}  // namespace sb
