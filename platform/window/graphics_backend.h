// What an executable needs to make pictures: the window (or an offscreen surface), the renderer,
// screenshots and the debug overlay, as one EngineSystem. Both factories add the renderer and the
// backend to the engine; the backend removes both when destroyed (destroy it before the engine).
//
//   auto gfx = GraphicsBackend::CreateWindowed(engine);          // the game window
//   auto gfx = GraphicsBackend::CreateOffscreen(engine, 390, 844); // --headless with screenshots
//   gfx->ScreenshotAt(120, "out.png");
//
// When no GL context can be had (no display and no EGL), the backend still works: the renderer
// computes visibility without pictures, screenshots fail with one error each, and the reason is
// logged once.
//
// Each frame: BeginFrame polls window events (handlers registered on window()); Render writes the
// screenshots due this frame (after the renderer's Render); EndFrame shows the frame and, when
// windowed, holds the frame rate to Engine::targetFrameRate and applies Engine::vSync.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"

namespace sb {

class DebugOverlay;

class GraphicsBackend : public EngineSystem {
 public:
  static std::unique_ptr<GraphicsBackend> CreateWindowed(Engine& engine, const WindowOptions& options = {});
  // width x height pixels; only frames that are screenshotted are drawn.
  static std::unique_ptr<GraphicsBackend> CreateOffscreen(Engine& engine, int width = 390, int height = 844);
  // No window and no GL: visibility only (headless runs that take no screenshots).
  static std::unique_ptr<GraphicsBackend> CreateWithoutPictures(Engine& engine, int width = 390, int height = 844);
  ~GraphicsBackend() override;

  Renderer& renderer() { return renderer_; }
  Window* window() { return window_.get(); }  // null without GL
  bool hasGL() const { return renderer_.hasGL(); }

  // Writes a PNG at the end of the render of that frame (Engine::frameCount(), 1-based).
  void ScreenshotAt(int64_t frame, std::string path);
  // Writes the current picture now (drawing it first if this frame was not drawn).
  bool TakeScreenshot(const std::string& path);
  int screenshotsWritten() const { return written_; }
  int screenshotsFailed() const { return failed_; }

  // The F1 overlay (frame time, physics time, object and fragment counts); windowed only.
  void SetDebugOverlayVisible(bool visible);
  bool debugOverlayVisible() const;
  // Extra Dear ImGui windows drawn every frame (the editor's panels); windowed only. The
  // function runs between ImGui::NewFrame and ImGui::Render.
  int AddImGuiPanel(std::function<void()> panel);
  void RemoveImGuiPanel(int id);

  // When on (the default), BeginFrame polls the window's events and EndFrame presents the frame
  // and holds the frame rate. A runner with its own loop turns it off and calls PollEvents and
  // Present itself, between frames (screenshots go between the two).
  void SetAutoPresent(bool on) { autoPresent_ = on; }
  // False when the window was closed.
  bool PollEvents();
  // Shows the drawn frame (windowed) and applies Engine::vSync. No frame pacing.
  void Present();

  void BeginFrame() override;
  void Render() override;
  void EndFrame() override;

 private:
  explicit GraphicsBackend(Engine& engine);
  void Attach();

  Engine& engine_;
  Renderer renderer_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<DebugOverlay> overlay_;
  struct Shot {
    int64_t frame;
    std::string path;
  };
  std::vector<Shot> shots_;
  int written_ = 0, failed_ = 0;
  double lastPresent_ = -1;
  bool autoPresent_ = true;
};

}  // namespace sb
