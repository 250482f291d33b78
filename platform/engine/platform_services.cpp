#include "platform/engine/platform_services.h"

#include "platform/render/graphics_backend.h"

namespace sb {

bool InstallPlatformServices(Engine& engine, const RunContext& run, PlatformServices* services,
                             std::string* error) {
  // Order matters: input first (BeginFrame), physics (FixedStep), then rendering (Render).
  (void)error;

  // Rendering: the game window; headless, an offscreen surface when screenshots are asked for,
  // otherwise no GL at all (visibility callbacks still run on the CPU).
  {
    const AppOptions& o = run.options;
    std::unique_ptr<GraphicsBackend> gfx;
    if (!o.headless) {
      WindowOptions w;
      w.width = o.width;
      w.height = o.height;
      gfx = GraphicsBackend::CreateWindowed(engine, w);
    } else if (!o.screenshots.empty()) {
      gfx = GraphicsBackend::CreateOffscreen(engine, o.width, o.height);
    } else {
      gfx = GraphicsBackend::CreateWithoutPictures(engine, o.width, o.height);
    }
    gfx->SetAutoPresent(false);  // the runner polls, shoots and presents between frames
    GraphicsBackend* g = services->Add(engine, std::move(gfx));
    if (g->window()) {
      services->pollEvents = [g] { return g->PollEvents(); };
      services->present = [g] { g->Present(); };
    }
    if (g->hasGL()) services->screenshot = [g](const std::string& path) { return g->TakeScreenshot(path); };
  }
  return true;
}

}  // namespace sb
