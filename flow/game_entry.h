// The game as the runner sees it: which components exist, how a run starts, and what the summary
// line says about it.
#pragma once

#include "platform/engine/app_runner.h"

namespace sb {

GameHooks MakeGameHooks();

}  // namespace sb
