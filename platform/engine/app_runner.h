// Runs the game: data folder, log file, engine, platform services, the first scene, the frame
// loop with its stop conditions and screenshots, and the summary line every run ends with:
//   frames=N level=L money=M status=playing|waiting|finished|out_of_water events=K
#pragma once

#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/engine/app_options.h"
#include "platform/engine/platform_services.h"

namespace sb {

struct GameHooks {
  // Registers every component type the game's scenes use.
  std::function<void()> registerComponents;
  // After the engine and services exist: opens the store and loads the first scene. False with
  // *error for bad files (the run then exits with status 2).
  std::function<bool(Engine&, const RunContext&, PlatformServices&, std::string* error)> start;
  // Called after every frame (the autopilot, progress lines).
  std::function<void(Engine&)> afterFrame;
  // "level=L money=M status=S events=K" for the summary line.
  std::function<std::string()> summary;
  // Before the engine is destroyed (flush logs, close the store).
  std::function<void()> stop;
};

// Returns the process exit status.
int RunApp(const AppOptions& options, const GameHooks& hooks);

}  // namespace sb
