/*
 * Opens a window, loads one scene and draws it with the editor's panels until the user quits or
 * the requested frames are done. Backend and session share one engine, and the panels work on the
 * session, so they are created in that order and destroyed in reverse.
 */
#include "authoring/editor/editor_app.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "authoring/editor/editor_session.h"
#include "authoring/editor/editor_ui.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/window/graphics_backend.h"

namespace sb {

int RunEditor(const EditorOptions& options) {
  Engine engine;
  WindowOptions wo;
  wo.title = "Splashbreak editor";
  wo.width = options.width;
  wo.height = options.height;
  wo.imGuiWhenOffscreen = true;
  auto gfx = GraphicsBackend::CreateWindowed(engine, wo);
  if (!gfx->hasGL()) {
    std::fprintf(stderr, "splashbreak-editor: no window or GL context can be made here\n");
    return 1;
  }
  // The loop presents by itself, which leaves room to take the screenshot between drawing and
  // presenting.
  gfx->SetAutoPresent(false);
  Renderer& renderer = gfx->renderer();
  renderer.SetDrawEveryFrame(true);

  EditorSession session(engine);
  std::string error;
  if (!session.Open(options.scene, &error)) {
    std::fprintf(stderr, "splashbreak-editor: %s\n", error.c_str());
    return 2;
  }
  if (!options.select.empty()) {
    GameObject* found = nullptr;
    session.scene().ForEachObject([&](GameObject& o) {
      // The first match wins, and the editor's own objects are passed over even when they bear the
      // name.
      if (!found && o.name == options.select && !session.IsEditorObject(o)) found = &o;
    });
    if (!found) {
      std::fprintf(stderr, "splashbreak-editor: --select: no object named \"%s\" in %s\n", options.select.c_str(),
                   options.scene.string().c_str());
      return 2;
    }
    session.Select(found);
  }
  int status = 0;
  {
    EditorUi ui(session);
    // The panel holds a reference to ui, so it has to be removed before this scope ends.
    int panel = gfx->AddImGuiPanel([&ui] { ui.Draw(); });
    const bool offscreen = gfx->window() && gfx->window()->offscreen();
    for (int frame = 1;; ++frame) {
      auto start = std::chrono::steady_clock::now();
      // A closed window only becomes a request; the loop goes on until quitRequested agrees.
      if (!gfx->PollEvents()) ui.RequestClose();
      if (ui.quitRequested()) break;
      renderer.BeginFrame();  // clears last frame's overlay lines
      session.ApplyView();
      ui.SubmitOverlays();
      renderer.DrawFrame();  // the scene, the overlays, then the panels
      // Frames count from 1, so a limit of 5 ends after the fifth is drawn; a limit of 0 means no
      // end.
      bool last = options.frames > 0 && frame >= options.frames;
      if (last && !options.screenshot.empty()) {
        if (gfx->TakeScreenshot(options.screenshot)) {
          std::printf("wrote %s\n", options.screenshot.c_str());
        } else {
          std::fprintf(stderr, "splashbreak-editor: cannot write the screenshot %s\n", options.screenshot.c_str());
          status = 1;
        }
      }
      gfx->Present();
      session.EndFrame();
      if (last) break;
      if (!offscreen) {
        // About 60 frames a second when vertical sync does not hold the pace.
        auto spent = std::chrono::steady_clock::now() - start;
        auto budget = std::chrono::microseconds(16000);
        // A frame that took 6 ms sleeps for the remaining 10; offscreen runs skip this and go at
        // full speed.
        if (spent < budget) std::this_thread::sleep_for(budget - spent);
      }
    }
    gfx->RemoveImGuiPanel(panel);
  }
  return status;
}

}  // namespace sb
