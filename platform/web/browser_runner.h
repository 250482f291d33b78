// Runs the game inside a web page (the WebAssembly build). The page's script (web/page.js) turns
// the query string into the desktop options, mounts the store's folder and keeps it saved; this
// side hands the frame loop to the browser (one frame per animation frame), sends log lines to
// the console by level (plain lines with --verbose only, warnings to console.warn, errors to
// console.error), prints each publisher-SDK notice as "event: {json}" (the line events.jsonl
// gets), vibrates through the browser, and tells the page after every frame
// (Module.sbFrameDone(frame, scene): the engine's frame count and the build index of the scene
// that frame ran, 0 the boot scene, 1 the gameplay scene) and at the end of the run
// (Module.sbRunEnded(status)).
// Module.sbSummary() returns the summary line as it reads now (tests read money and level).
// Module.sbHeadless (the page's "headless") runs on the simulated clock, frames back to back,
// drawing a picture every 0.5 s, and records each frame's cost in Module.sbFrameCosts.
#pragma once

#include "platform/engine/app_options.h"
#include "platform/engine/app_runner.h"

namespace sb {

// Starts the run and returns at once; the browser then drives the frames. Returns 2 when the run
// could not start (the reason is on the console and the page).
int RunInBrowser(const AppOptions& options, GameHooks hooks);

}  // namespace sb
