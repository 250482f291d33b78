/*
 * Ties a window, its GL context and the renderer to the engine's frame, and optionally draws a
 * debug overlay on top of the picture. The factory functions return an attached backend even when
 * no window or GL could be had, so later calls check the window and overlay pointers and the game
 * runs on without pictures. In a frame, BeginFrame asks for a drawing if a screenshot is due,
 * Render saves it after the renderer's turn, and EndFrame swaps buffers and waits for the
 * frame-rate target.
 */
#include "platform/window/graphics_backend.h"

#include <SDL.h>
#ifndef SB_NO_IMGUI
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/screen.h"
#include "platform/render/debug_stats.h"

namespace sb {

#ifndef SB_NO_IMGUI
// Dear ImGui over the window: the F1 debug overlay and any extra panels.
class DebugOverlay {
 public:
  // The ImGui context has to exist before the SDL and OpenGL backends are initialised. The handler
  // and hook capture this, so the object must stay in place until its destructor removes both.
  DebugOverlay(Window& w, Renderer& r) : window_(w), renderer_(r) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // With no ini file name ImGui neither loads nor saves window positions.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(w.sdlWindow(), w.glContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
    handler_ = w.AddEventHandler([this](const SDL_Event& e) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      // Key repeats are ignored, or holding F1 would flicker the overlay.
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) visible = !visible;
    });
    hook_ = r.AddPostDrawHook([this] { Draw(); });
  }
  // Callbacks go first so that none can reach a dead overlay, then the backends, and last the
  // context they live in.
  ~DebugOverlay() {
    renderer_.RemovePostDrawHook(hook_);
    window_.RemoveEventHandler(handler_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }

  bool visible = false;
  std::vector<std::pair<int, std::function<void()>>> panels;
  int nextPanel = 1;

 private:
  void Draw() {
    // Extra panels are drawn even while the F1 statistics are hidden.
    if (!visible && panels.empty()) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (visible) DrawStats();
    // Iterating over a copy lets a panel add or remove panels while it runs; one removed during
    // the pass can still be called once more in it.
    auto copy = panels;
    for (auto& [id, p] : copy) p();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  void DrawStats() {
    // Frame time as a smoothed wall-clock interval between drawn frames.
    auto now = std::chrono::steady_clock::now();
    if (last_.time_since_epoch().count() != 0) {
      double ms = std::chrono::duration<double, std::milli>(now - last_).count();
      // The first interval is taken as it is, later ones count for a tenth: 16 ms followed by a 26
      // ms frame gives 14.4 + 2.6 = 17 ms.
      frameMs_ = frameMs_ == 0 ? ms : frameMs_ * 0.9 + ms * 0.1;
    }
    last_ = now;
    const RenderStats& s = renderer_.stats();
    int objects = Engine::Exists() ? Engine::Get().scene().ObjectCount() : 0;
    int fragments = 0;
    if (Engine::Exists())
      Engine::Get().scene().ForEachObject(
          [&](GameObject& o) {
            if (o.name == "Storage_Fragments") fragments += o.transform()->childCount();
          },
          true);
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("Debug (F1)", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::Text("frame %.2f ms (%.0f fps)", frameMs_, frameMs_ > 0 ? 1000.0 / frameMs_ : 0.0);
    ImGui::Text("submit %.2f ms, %d draw calls", s.submitMs, s.drawCalls);
    ImGui::Text("physics %.2f ms", DebugStats::Get("physics ms"));
    ImGui::Text("objects %d, fragments %d", objects, fragments);
    ImGui::Text("visible %d renderers, %d triangles, %d particles", s.visibleRenderers, s.triangles, s.particles);
    for (auto& [name, v] : DebugStats::All())
      if (name != "physics ms") ImGui::Text("%s %.3g", name.c_str(), v);
    ImGui::End();
  }

  Window& window_;
  Renderer& renderer_;
  int handler_ = 0, hook_ = 0;
  double frameMs_ = 0;
  std::chrono::steady_clock::time_point last_{};
};
#else
// Builds without Dear ImGui: the overlay's state alone, so that it draws nothing.
class DebugOverlay {
 public:
  DebugOverlay(Window&, Renderer&) {}
  bool visible = false;
  std::vector<std::pair<int, std::function<void()>>> panels;
  int nextPanel = 1;
};
#endif

std::unique_ptr<GraphicsBackend> GraphicsBackend::CreateWindowed(Engine& engine, const WindowOptions& options) {
  std::unique_ptr<GraphicsBackend> b(new GraphicsBackend(engine));
  std::string error;
  WindowOptions o = options;
  // The engine's setting overrides the one in the caller's options.
  o.vSync = engine.vSync;
  b->window_ = Window::Create(o, &error);
  if (!b->window_) {
    Log::Line("graphics: " + error + "; running without pictures");
  } else if (b->renderer_.AttachGL(&Window::GetProcAddress)) {
    if (!b->window_->offscreen() || o.imGuiWhenOffscreen)
      b->overlay_ = std::make_unique<DebugOverlay>(*b->window_, b->renderer_);
    // An offscreen window draws only on request; BeginFrame makes the request for screenshots.
    if (b->window_->offscreen()) b->renderer_.SetDrawEveryFrame(false);
  } else {
    b->window_.reset();
  }
  b->Attach();
  return b;
}

std::unique_ptr<GraphicsBackend> GraphicsBackend::CreateOffscreen(Engine& engine, int width, int height) {
  std::unique_ptr<GraphicsBackend> b(new GraphicsBackend(engine));
  std::string error;
  WindowOptions o;
  o.offscreen = true;
  o.highDpi = false;
  o.resizable = false;
  o.vSync = false;
  // A zero or negative size becomes 1, so 0 x 720 turns into 1 x 720.
  o.width = std::max(width, 1);
  o.height = std::max(height, 1);
  b->window_ = Window::Create(o, &error);
  if (!b->window_) {
    Log::Line("graphics: " + error + "; running without pictures");
    Screen::Set(o.width, o.height, 1);
  } else if (!b->renderer_.AttachGL(&Window::GetProcAddress)) {
    b->window_.reset();
    Screen::Set(o.width, o.height, 1);
  }
  b->renderer_.SetDrawEveryFrame(false);
  b->Attach();
  return b;
}

GraphicsBackend::GraphicsBackend(Engine& engine) : engine_(engine) {}

std::unique_ptr<GraphicsBackend> GraphicsBackend::CreateWithoutPictures(Engine& engine, int width, int height) {
  std::unique_ptr<GraphicsBackend> b(new GraphicsBackend(engine));
  Screen::Set(std::max(width, 1), std::max(height, 1), 1);
  b->Attach();
  return b;
}

// Systems render in the order they were added, so the renderer comes first and Render here finds
// the frame already drawn.
void GraphicsBackend::Attach() {
  engine_.AddSystem(&renderer_);
  engine_.AddSystem(this);
}

// Systems are removed only if the engine that holds them is still the current one. The overlay
// needs the renderer, the window and its GL context to shut down, and the renderer detaches while
// that context still exists, so the window goes last.
GraphicsBackend::~GraphicsBackend() {
  if (Engine::Exists() && &Engine::Get() == &engine_) {
    engine_.RemoveSystem(this);
    engine_.RemoveSystem(&renderer_);
  }
  overlay_.reset();
  renderer_.DetachGL();
  window_.reset();
}

// The frame must match exactly: a number already passed takes no picture. Several requests for one
// frame each save their own file.
void GraphicsBackend::ScreenshotAt(int64_t frame, std::string path) { shots_.push_back({frame, std::move(path)}); }

bool GraphicsBackend::TakeScreenshot(const std::string& path) {
  bool ok = renderer_.SaveScreenshot(path);
  (ok ? written_ : failed_)++;
  return ok;
}

void GraphicsBackend::SetDebugOverlayVisible(bool v) {
  if (overlay_) overlay_->visible = v;
}
bool GraphicsBackend::debugOverlayVisible() const { return overlay_ && overlay_->visible; }

// Ids start at 1, so 0 tells the caller that there is no overlay and the panel was dropped.
int GraphicsBackend::AddImGuiPanel(std::function<void()> panel) {
  if (!overlay_) return 0;
  overlay_->panels.emplace_back(overlay_->nextPanel, std::move(panel));
  return overlay_->nextPanel++;
}

void GraphicsBackend::RemoveImGuiPanel(int id) {
  if (overlay_) std::erase_if(overlay_->panels, [id](auto& p) { return p.first == id; });
}

// False means the user asked to close; without a window the answer is always true.
bool GraphicsBackend::PollEvents() {
  if (!window_) return true;
  window_->PollEvents();
  return !window_->closeRequested();
}

void GraphicsBackend::Present() {
  if (!window_ || window_->offscreen()) return;
  if (engine_.vSync != window_->vSync()) window_->SetVSync(engine_.vSync);
  window_->SwapBuffers();
}

void GraphicsBackend::BeginFrame() {
  if (autoPresent_) PollEvents();
  int64_t frame = engine_.frameCount();
  for (const Shot& s : shots_)
    if (s.frame == frame) renderer_.RequestDraw();
}

void GraphicsBackend::Render() {
  int64_t frame = engine_.frameCount();
  for (const Shot& s : shots_)
    if (s.frame == frame) TakeScreenshot(s.path);
}

void GraphicsBackend::EndFrame() {
  if (!autoPresent_ || !window_ || window_->offscreen()) return;
  Present();
  // Hold the frame-rate target (vertical sync may already do it).
  double now = engine_.realTime();
  // At a target of 50, a last present at 10.000 s and now 10.012 s, the next is due at 10.020 s,
  // so this sleeps about 8 ms. The clock is read again afterwards so that the following interval
  // starts at the real wake-up time.
  if (engine_.targetFrameRate > 0 && lastPresent_ >= 0) {
    double next = lastPresent_ + 1.0 / engine_.targetFrameRate;
    if (now < next) {
      std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
      now = engine_.realTime();
    }
  }
  lastPresent_ = now;
}

}  // namespace sb
