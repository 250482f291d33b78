/*
 * Opens an SDL window, visible or offscreen, with an OpenGL context, and keeps the engine in step
 * with it. Create takes the steps in the order SDL needs: driver hint, subsystem, GL attributes,
 * window, context; the destructor undoes them in reverse. From then on PollEvents carries the
 * changes: it asks the engine to quit, refreshes Screen after a resize and passes events on to the
 * handlers.
 */
#include "platform/window/window.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/core/screen.h"

namespace sb {

namespace {
// A variable that is set but empty counts as no display.
bool HasDisplay() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#else
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
#endif
}
}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
  bool offscreen = o.offscreen || !HasDisplay();
  // Must be chosen before SDL_Init.
  if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
#ifdef __EMSCRIPTEN__
  // WebGL2, which is OpenGL ES 3.0: the renderer's ES shaders.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
  // SDL reads these attributes while creating the window and the context, so they are set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (offscreen) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* win = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     o.width, o.height, flags);
  if (!win) {
    if (error) *error = std::string("SDL window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) {
    // The error text is taken before the cleanup, whose own SDL calls could replace it.
    if (error) *error = std::string("GL context: ") + SDL_GetError();
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_GL_MakeCurrent(win, ctx);
  std::unique_ptr<Window> w(new Window());
  w->window_ = win;
  w->context_ = ctx;
  w->offscreen_ = offscreen;
  // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
  w->SetVSync(o.vSync && !offscreen);
  w->UpdateScreen();
  return w;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void* Window::GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// The scale is pixels per logical unit: a window 390 wide with a 780-pixel drawable gives 2. A
// width of 0 gives 1 instead of a division by zero.
void Window::UpdateScreen() {
  int lw = width(), dw = drawableWidth(), dh = drawableHeight();
  Screen::Set(dw, dh, lw > 0 ? static_cast<float>(dw) / lw : 1.0f);
}

void Window::PollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      // The loop goes on after a close request, and the handlers still receive that event.
      closeRequested_ = true;
      if (Engine::Exists()) Engine::Get().Quit();
    } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                             e.window.event == SDL_WINDOWEVENT_RESIZED)) {
      UpdateScreen();
    }
    // Copy: a handler may add or remove handlers.
    auto handlers = handlers_;
    // A handler removed during this event can therefore still run for it, and one added now first
    // sees the next event.
    for (auto& [id, h] : handlers) h(e);
  }
}

// Ids count up from 1 and are not reused, so removing an old id cannot hit a newer handler.
int Window::AddEventHandler(std::function<void(const SDL_Event&)> handler) {
  handlers_.emplace_back(nextHandler_, std::move(handler));
  return nextHandler_++;
}

void Window::RemoveEventHandler(int id) {
  std::erase_if(handlers_, [id](auto& h) { return h.first == id; });
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(window_); }

// vSync_ keeps what was asked for, not what the driver granted; a nonzero result from SDL means
// the interval was refused.
void Window::SetVSync(bool on) {
  vSync_ = on;
  // Adaptive first, then plain; offscreen surfaces ignore it.
  if (on) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
}

int Window::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}
int Window::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}
int Window::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}
int Window::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

std::string Window::videoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

}  // namespace sb
