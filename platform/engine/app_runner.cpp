#include "platform/engine/app_runner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <chrono>

#include "platform/core/log.h"
#include "platform/prefs/data_dir.h"

namespace sb {
namespace {
// A headless run with no stop condition of its own (no --frames, no --seconds) ends after this much
// game time, so that nothing runs forever unattended; an autopilot run gets kCapSecondsPerLevel for
// each level it was asked to play (it restarts a level after eight minutes, so this leaves room for
// a second try). A run that ends at the cap did not end as asked: it says so and exits with 1.
constexpr double kHeadlessCapSeconds = 600.0;
constexpr double kCapSecondsPerLevel = 900.0;

double HeadlessCap(const AppOptions& o) {
  if (o.autopilot && o.autopilotLevels > 0) return std::max(kHeadlessCapSeconds, o.autopilotLevels * kCapSecondsPerLevel);
  return kHeadlessCapSeconds;
}

enum class Stop { No, Asked, Cap };

Stop ShouldStop(const Engine& e, const AppOptions& o) {
  if (e.quitRequested()) return Stop::Asked;
  if (o.frames >= 0 && e.frameCount() >= o.frames) return Stop::Asked;
  if (o.seconds >= 0 && e.time() >= o.seconds) return Stop::Asked;
  if (o.headless && o.frames < 0 && o.seconds < 0 && e.time() >= HeadlessCap(o)) return Stop::Cap;
  return Stop::No;
}
// Windowed runs: holds the frame rate to Engine::targetFrameRate when vertical sync is not
// already doing it (or is off). -1 means as fast as possible.
void PaceFrame(const Engine& e, std::chrono::steady_clock::time_point* next) {
  using clock = std::chrono::steady_clock;
  if (e.targetFrameRate <= 0) return;
  auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / e.targetFrameRate));
  *next += period;
  auto now = clock::now();
  if (*next < now - period) *next = now;  // fell far behind: don't try to catch up
  if (*next > now) std::this_thread::sleep_until(*next);
}
}  // namespace

struct AppRun::State {
  PlatformServices services;
  std::shared_ptr<std::ofstream> logFile;
  int logSink = 0;
  // Screenshots are taken after the frame with their number has rendered; -1 means the last.
  std::vector<ScreenshotRequest> pending;
  std::chrono::steady_clock::time_point nextFrame;
  Stop stop = Stop::No;
  bool running = false;  // Start succeeded
  bool shotFailed = false;  // a screenshot could not be written: the run ends with status 2
};

AppRun::AppRun(const AppOptions& options, GameHooks hooks)
    : options_(options), hooks_(std::move(hooks)), state_(std::make_unique<State>()) {}

AppRun::~AppRun() {
  if (started_ && !finished_) Finish();
}

bool AppRun::Start() {
  started_ = true;
  // The game's plain diagnostic lines (several a frame while playing) go to --log FILE; stderr
  // keeps warnings and errors unless --verbose.
  Log::SetEchoLevel(options_.verbose ? LogLevel::Plain : LogLevel::Warning);
  run_.options = options_;
  run_.dataDir = options_.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(options_.dataDir);
  std::string why;
  if (!EnsureDataDir(run_.dataDir, &why)) {
    std::fprintf(stderr, "splashbreak: cannot use the data folder %s: %s\n", run_.dataDir.string().c_str(), why.c_str());
    status_ = 2;
    return false;
  }
  if (!options_.logFile.empty()) {
    auto logFile = std::make_shared<std::ofstream>(options_.logFile, std::ios::app);
    if (!*logFile) {
      std::fprintf(stderr, "splashbreak: cannot write the log file %s\n", options_.logFile.c_str());
      status_ = 2;
      return false;
    }
    state_->logFile = logFile;
    // Each line with its frame and writer ("[f 1234 GameManager] aktif"), so the file tells a
    // reader when and where each plain diagnostic line came from.
    state_->logSink = Log::AddSink([logFile](const LogLine& l) {
      *logFile << FormatLogFileLine(l) << '\n';
      logFile->flush();
    });
  }

  EngineConfig config;
  config.simulatedClock = options_.headless || forceSimulatedClock;
  engine_ = std::make_unique<Engine>(config);
  if (hooks_.registerComponents) hooks_.registerComponents();
  std::string error;
  if (!InstallPlatformServices(*engine_, run_, &state_->services, &error) ||
      (hooks_.start && !hooks_.start(*engine_, run_, state_->services, &error))) {
    std::fprintf(stderr, "splashbreak: %s\n", error.c_str());
    status_ = 2;
    return false;
  }
  state_->pending = options_.screenshots;
  state_->nextFrame = std::chrono::steady_clock::now();
  state_->running = true;
  return true;
}

namespace {
// False when the picture could not be written (the renderer has said why, in one error line).
bool Shoot(const PlatformServices& services, const ScreenshotRequest& s) {
  if (!services.screenshot) {
    Log::Warning("no pictures in this run: screenshot " + s.path + " skipped");
  } else if (!services.screenshot(s.path)) {
    return false;
  } else {
    std::printf("screenshot saved to %s\n", s.path.c_str());
    std::fflush(stdout);
  }
  return true;
}
}  // namespace

bool AppRun::Frame() {
  if (!state_->running || finished_ || state_->stop != Stop::No) return false;
  Engine& engine = *engine_;
  PlatformServices& services = state_->services;
  if ((state_->stop = ShouldStop(engine, options_)) != Stop::No) return false;
  if (services.pollEvents && !services.pollEvents()) {
    state_->stop = Stop::Asked;  // the window was closed
    return false;
  }
  engine.RunFrame();
  if (hooks_.afterFrame) hooks_.afterFrame(engine);
  auto& pending = state_->pending;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->frame >= 0 && it->frame <= engine.frameCount()) {
      if (!Shoot(services, *it)) state_->shotFailed = true;
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  if (services.present) services.present();
  if (!options_.headless && paceFrames) PaceFrame(engine, &state_->nextFrame);
  return (state_->stop = ShouldStop(engine, options_)) == Stop::No;
}

std::string AppRun::Summary() const {
  if (!engine_ || finished_) return "";
  return "frames=" + std::to_string(engine_->frameCount()) + " " +
         (hooks_.summary ? hooks_.summary() : "level=1 money=0 status=waiting events=0");
}

int AppRun::Finish() {
  if (finished_) return status_;
  finished_ = true;
  PlatformServices& services = state_->services;
  int64_t frames = 0;
  std::string summary;
  if (engine_) {
    Engine& engine = *engine_;
    const bool started = status_ == 0;  // Start succeeded
    if (started) {
      for (auto& s : state_->pending)
        if (!Shoot(services, s)) state_->shotFailed = true;
      if (state_->stop == Stop::Cap) {
        std::fprintf(stderr,
                     "splashbreak: the run stopped at its cap of %.0f s of game time before it was done "
                     "(--seconds or --frames end a run on purpose)\n",
                     HeadlessCap(options_));
        status_ = 1;
      }
    }
    for (auto& fn : services.atEnd) {
      std::string why;
      if (started && !fn(&why)) {
        std::fprintf(stderr, "splashbreak: %s\n", why.c_str());
        status_ = 2;
      }
    }
    // A data file the run needed was refused and the game stayed where it was (the boot screen
    // showing the reason): the run ends as usual, with status 2 and that reason on stderr.
    if (started && !engine.dataFault.empty()) {
      std::fprintf(stderr, "splashbreak: %s\n", engine.dataFault.c_str());
      status_ = 2;
    }
    if (started && state_->shotFailed) status_ = 2;
    frames = engine.frameCount();
    if (started) summary = hooks_.summary ? hooks_.summary() : "level=1 money=0 status=waiting events=0";
    if (hooks_.stop) hooks_.stop();
    engine_.reset();
  }
  // The engine's teardown may still call into the systems, so they go after it.
  services.Release();
  if (state_->logSink) Log::RemoveSink(state_->logSink);
  state_->logSink = 0;
  Log::SetEchoLevel(LogLevel::Plain);
  // A run that never started (bad data folder, log file, script or boot scene) ends without a
  // summary: its one line is the reason on stderr.
  if (!summary.empty()) {
    std::printf("frames=%lld %s\n", static_cast<long long>(frames), summary.c_str());
    std::fflush(stdout);
  }
  return status_;
}

int RunApp(const AppOptions& options, const GameHooks& hooks) {
  AppRun run(options, hooks);
  if (run.Start())
    while (run.Frame()) {
    }
  return run.Finish();
}

}  // namespace sb
