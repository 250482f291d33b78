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

int RunApp(const AppOptions& options, const GameHooks& hooks) {
  // The game's plain diagnostic lines (several a frame while playing) go to --log FILE; stderr
  // keeps warnings and errors unless --verbose.
  Log::SetEchoLevel(options.verbose ? LogLevel::Plain : LogLevel::Warning);
  struct RestoreEcho {
    ~RestoreEcho() { Log::SetEchoLevel(LogLevel::Plain); }
  } restoreEcho;
  RunContext run;
  run.options = options;
  run.dataDir = options.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(options.dataDir);
  std::string why;
  if (!EnsureDataDir(run.dataDir, &why)) {
    std::fprintf(stderr, "splashbreak: cannot use the data folder %s: %s\n", run.dataDir.string().c_str(), why.c_str());
    return 2;
  }

  std::shared_ptr<std::ofstream> logFile;
  int logSink = 0;
  if (!options.logFile.empty()) {
    logFile = std::make_shared<std::ofstream>(options.logFile, std::ios::app);
    if (!*logFile) {
      std::fprintf(stderr, "splashbreak: cannot write the log file %s\n", options.logFile.c_str());
      return 2;
    }
    // Each line with its frame and writer ("[f 1234 GameManager] aktif"), so the file tells a
    // reader when and where each plain diagnostic line came from.
    logSink = Log::AddSink([logFile](const LogLine& l) {
      *logFile << FormatLogFileLine(l) << '\n';
      logFile->flush();
    });
  }

  int status = 0;
  int64_t frames = 0;
  std::string summary;
  PlatformServices services;
  {
    EngineConfig config;
    config.simulatedClock = options.headless;
    Engine engine(config);
    if (hooks.registerComponents) hooks.registerComponents();

    std::string error;
    if (!InstallPlatformServices(engine, run, &services, &error) ||
        (hooks.start && !hooks.start(engine, run, services, &error))) {
      std::fprintf(stderr, "splashbreak: %s\n", error.c_str());
      status = 2;
    } else {
      // Screenshots are taken after the frame with their number has rendered; -1 means the last.
      std::vector<ScreenshotRequest> pending = options.screenshots;
      auto nextFrame = std::chrono::steady_clock::now();
      auto shoot = [&](const ScreenshotRequest& s) {
        if (!services.screenshot) {
          Log::Warning("no pictures in this run: screenshot " + s.path + " skipped");
        } else if (services.screenshot(s.path)) {
          std::printf("screenshot saved to %s\n", s.path.c_str());
          std::fflush(stdout);
        }
      };
      Stop stop = Stop::No;
      while ((stop = ShouldStop(engine, options)) == Stop::No) {
        if (services.pollEvents && !services.pollEvents()) break;
        engine.RunFrame();
        if (hooks.afterFrame) hooks.afterFrame(engine);
        for (auto it = pending.begin(); it != pending.end();) {
          if (it->frame >= 0 && it->frame <= engine.frameCount()) {
            shoot(*it);
            it = pending.erase(it);
          } else {
            ++it;
          }
        }
        if (services.present) services.present();
        if (!options.headless) PaceFrame(engine, &nextFrame);
      }
      for (auto& s : pending) shoot(s);
      if (stop == Stop::Cap) {
        std::fprintf(stderr,
                     "splashbreak: the run stopped at its cap of %.0f s of game time before it was done "
                     "(--seconds or --frames end a run on purpose)\n",
                     HeadlessCap(options));
        status = 1;
      }
    }
    const bool started = status == 0 || status == 1;
    for (auto& fn : services.atEnd) {
      std::string why;
      if (started && !fn(&why)) {
        std::fprintf(stderr, "splashbreak: %s\n", why.c_str());
        status = 2;
      }
    }
    // A data file the run needed was refused and the game stayed where it was (the boot screen
    // showing the reason): the run ends as usual, with status 2 and that reason on stderr.
    if (started && !engine.dataFault.empty()) {
      std::fprintf(stderr, "splashbreak: %s\n", engine.dataFault.c_str());
      status = 2;
    }
    frames = engine.frameCount();
    summary = hooks.summary ? hooks.summary() : "level=1 money=0 status=waiting events=0";
    if (hooks.stop) hooks.stop();
  }
  // The engine's teardown may still call into the systems, so they go after it.
  services.Release();
  if (logSink) Log::RemoveSink(logSink);

  std::printf("frames=%lld %s\n", static_cast<long long>(frames), summary.c_str());
  std::fflush(stdout);
  return status;
}

}  // namespace sb
