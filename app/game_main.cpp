// splashbreak: the game.
#include <cstdio>

#include "game/game_entry.h"
#include "platform/engine/app_options.h"
#include "platform/engine/app_runner.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser_runner.h"
#endif

// Bad options exit with 2, and help or version text exits with 0, before any game hooks are made;
// help wins when both are set. Otherwise the chosen runner's return value becomes the exit status.
int main(int argc, char** argv) {
  sb::AppOptions options;
  std::string error;
  if (!sb::ParseAppOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "splashbreak: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sb::AppUsage("splashbreak").c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("splashbreak %s\n", SB_VERSION);
    return 0;
  }
#ifdef __EMSCRIPTEN__
  return sb::RunInBrowser(options, sb::MakeGameHooks());
#else
  return sb::RunApp(options, sb::MakeGameHooks());
#endif
}
