// The game window: SDL2 with an OpenGL 3.3 core context (the shaders are GLES 3.0 compatible),
// portrait 390x844 logical by default, resizable and high-DPI aware. With no display (no DISPLAY
// or WAYLAND_DISPLAY) or when asked for offscreen, SDL's offscreen driver renders the same code
// through EGL into a hidden surface.
//
// SDL types stay out of this header (SDL_Event is forward-declared); the input module registers
// an event handler and includes SDL itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace sb {

struct WindowOptions {
  std::string title = "Splashbreak";
  int width = 390;   // logical units (points)
  int height = 844;
  bool resizable = true;
  bool highDpi = true;
  bool offscreen = false;  // force SDL's offscreen driver (headless screenshots)
  bool vSync = true;
  // GraphicsBackend::CreateWindowed: keep the Dear ImGui overlay (and AddImGuiPanel) on an
  // offscreen window too, so the editor's panels show in headless screenshots.
  bool imGuiWhenOffscreen = false;
};

class Window {
 public:
  // Null (with one line in *error) when SDL or the GL context cannot be set up.
  static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles every pending event: quit (closes the window: Engine::Quit), resize (updates Screen),
  // then hands each event to the registered handlers in the order they were added.
  void PollEvents();
  int AddEventHandler(std::function<void(const SDL_Event&)> handler);
  void RemoveEventHandler(int id);

  void SwapBuffers();
  void SetVSync(bool on);
  bool vSync() const { return vSync_; }

  int width() const;           // logical
  int height() const;
  int drawableWidth() const;   // pixels
  int drawableHeight() const;
  bool offscreen() const { return offscreen_; }
  bool closeRequested() const { return closeRequested_; }
  std::string videoDriver() const;

  SDL_Window* sdlWindow() const { return window_; }
  void* glContext() const { return context_; }
  // SDL_GL_GetProcAddress, for the renderer's function table.
  static void* GetProcAddress(const char* name);

 private:
  Window() = default;
  void UpdateScreen();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool offscreen_ = false;
  bool vSync_ = true;
  bool closeRequested_ = false;
  std::vector<std::pair<int, std::function<void(const SDL_Event&)>>> handlers_;
  int nextHandler_ = 1;
};

}  // namespace sb
