#include "platform/web/browser_runner.h"

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/haptics/web_vibration.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/window/graphics_backend.h"

namespace sb {
namespace {

// Headless page runs draw a picture this often (wall clock); the frames between are simulation
// only, run in slices of this length between the browser's own turns.
constexpr double kHeadlessDrawIntervalMs = 500;
constexpr double kHeadlessSliceMs = 12;

struct BrowserRun {
  std::unique_ptr<AppRun> run;
  bool headless = false;
  double lastDraw = -1;
  double frameStart = 0, simMs = 0;  // headless: the current frame's start, its engine time
  // The build index of the scene the current frame runs (and draws): read before the frame, since
  // a scene requested during a frame replaces the current one at that frame's end.
  int frameScene = -1;
  std::unique_ptr<WebVibrationHaptics> haptics;
  size_t eventsPrinted = 0;
  int logSink = 0;
};

void Console(LogLevel level, const std::string& text) {
  EM_ASM(
      {
        var t = UTF8ToString($1);
        if ($0 == 2) console.error(t);
        else if ($0 == 1) console.warn(t);
        else console.log(t);
      },
      static_cast<int>(level), text.c_str());
}

void PrintNewEvents(BrowserRun& b) {
  const PublisherSdk* sdk = PublisherSdk::Current();
  if (!sdk) return;
  const auto& events = sdk->events();
  // A new SDK instance (none today) would start its own list.
  if (b.eventsPrinted > events.size()) b.eventsPrinted = 0;
  for (; b.eventsPrinted < events.size(); ++b.eventsPrinted) {
    std::string line = events[b.eventsPrinted];
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::printf("event: %s\n", line.c_str());
  }
  std::fflush(stdout);
}

BrowserRun* g_current = nullptr;

void Ended(BrowserRun* b, int status) {
  if (g_current == b) g_current = nullptr;
  if (b->logSink) Log::RemoveSink(b->logSink);
  b->haptics.reset();
  EM_ASM({ if (Module.sbRunEnded) Module.sbRunEnded($0); }, status);
  delete b;
}

int ActiveScene(BrowserRun& b) { return b.run->engine() ? b.run->engine()->scene().buildIndex : -1; }

void Step(void* arg) {
  auto* b = static_cast<BrowserRun*>(arg);
  bool more = true;
  if (b->headless) {
    // Frames back to back for up to kHeadlessSlice, then the browser gets its turn (events, the
    // store's saving, a picture). Each frame's cost goes to Module.sbFrameCosts for the figures as
    // [frame, ms, drew, engineMs, scene]: engineMs is the engine's frame alone (input, game code,
    // physics, visibility), ms the whole turn with the page's work after it (the store's copy),
    // scene the build index of the scene the frame ran (a level is built in a boot-scene frame).
    const double start = emscripten_get_now();
    while (more && emscripten_get_now() - start < kHeadlessSliceMs) {
      GraphicsBackend* gfx = b->run->engine() ? b->run->engine()->FindSystem<GraphicsBackend>() : nullptr;
      const double t0 = emscripten_get_now();
      const bool draw = gfx && (b->lastDraw < 0 || t0 - b->lastDraw >= kHeadlessDrawIntervalMs);
      if (draw) {
        gfx->renderer().RequestDraw();
        b->lastDraw = t0;
      }
      b->frameStart = t0;
      b->simMs = 0;
      b->frameScene = ActiveScene(*b);
      more = b->run->Frame();
      const double ms = emscripten_get_now() - t0;
      const double frame = b->run->engine() ? static_cast<double>(b->run->engine()->frameCount()) : 0;
      EM_ASM({ (Module.sbFrameCosts = Module.sbFrameCosts || []).push([ $0, $1, $2, $3, $4 ]); }, frame, ms,
             draw ? 1 : 0, b->simMs, b->frameScene);
      if (draw) break;  // let the browser show it
    }
  } else {
    b->frameScene = ActiveScene(*b);
    more = b->run->Frame();
  }
  if (more) return;
  emscripten_cancel_main_loop();
  PrintNewEvents(*b);
  int status = b->run->Finish();
  Ended(b, status);
}

}  // namespace

// The page's Module.sbSummary(): the summary line of the running game, "" when none runs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sb_web_summary() {
  static std::string line;
  line = g_current && g_current->run ? g_current->run->Summary() : "";
  return line.c_str();
}

int RunInBrowser(const AppOptions& options, GameHooks hooks) {
  auto* b = new BrowserRun();
  g_current = b;
  EM_ASM({ Module.sbSummary = function() { return UTF8ToString(_sb_web_summary()); }; });
  Log::SetEchoToStderr(false);
  const bool verbose = options.verbose;
  b->logSink = Log::AddSink([verbose](const LogLine& l) {
    if (l.level != LogLevel::Plain || verbose) Console(l.level, l.text);
  });
  auto afterFrame = hooks.afterFrame;
  hooks.afterFrame = [b, afterFrame](Engine& engine) {
    if (b->headless) b->simMs = emscripten_get_now() - b->frameStart;
    if (afterFrame) afterFrame(engine);
    PrintNewEvents(*b);
    // The frame's store batch is committed by now: the page saves the store's folder. The page
    // also learns which scene this frame ran (its start-up figure ends at the level's first frame).
    EM_ASM({ if (Module.sbFrameDone) Module.sbFrameDone($0, $1); }, static_cast<double>(engine.frameCount()),
           b->frameScene);
  };
  // The page's "headless": the simulated clock, frames back to back, a picture now and then.
  b->headless = EM_ASM_INT({ return Module.sbHeadless ? 1 : 0; }) != 0;
  b->run = std::make_unique<AppRun>(options, std::move(hooks));
  b->run->paceFrames = false;  // the browser calls once per animation frame
  b->run->forceSimulatedClock = b->headless;
  if (!b->run->Start()) {
    int status = b->run->Finish();
    Ended(b, status);
    return status;
  }
  if (b->headless)
    if (GraphicsBackend* gfx = b->run->engine()->FindSystem<GraphicsBackend>()) gfx->renderer().SetDrawEveryFrame(false);
  b->haptics = std::make_unique<WebVibrationHaptics>();
  // 0 frames a second: one frame per animation frame; headless, one per event-loop turn. main()
  // returns after this; the runtime stays alive for the loop.
  emscripten_set_main_loop_arg(Step, b, 0, 0);
  if (b->headless) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
  return 0;
}

}  // namespace sb
