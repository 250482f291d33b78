// The game as the runner sees it: which components exist, how a run starts, and what the summary
// line says about it.
#pragma once

#include "platform/engine/app_runner.h"

namespace sb {

// Registers every component type of the game and the engine modules its scenes use, and the
// asset kinds (mesh, material, texture, sprite) its scene files refer to. The tools call it too,
// so that they read the game's scenes as the game does.
void RegisterGameComponents();

// Opens the store, loads the boot scene (build index 0), and reports level, money, status and
// SDK events for the summary line.
GameHooks MakeGameHooks();

}  // namespace sb
