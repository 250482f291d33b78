// The platform services a run of the game needs, created together for the runner: each module
// that provides an EngineSystem (physics, renderer, input, scripted input ...) adds its creation to
// InstallPlatformServices, so every executable gets the same set in the same order.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/engine/app_options.h"

namespace sb {

struct PlatformServices {
  PlatformServices() = default;
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;
  ~PlatformServices() { Release(); }

  // Owned systems, in the order they were added to the engine. A later system may hold a
  // reference to an earlier one (the UI to the input it listens to), never the other way round.
  std::vector<std::unique_ptr<EngineSystem>> systems;
  // Other objects the run keeps alive (script player, recorder), freed before the systems.
  std::vector<std::shared_ptr<void>> owned;
  // Windowed runs: pumps window events; returns false when the window was closed.
  std::function<bool()> pollEvents;
  // Saves the last rendered frame as PNG; false (with a logged reason) when there are no pictures.
  std::function<bool(const std::string& path)> screenshot;
  // Presents the frame (swap buffers) in windowed runs.
  std::function<void()> present;
  // At the end of a run, before the summary line: save recordings, report a failed script.
  // A false return (with *error) ends the run with exit status 2.
  std::vector<std::function<bool(std::string* error)>> atEnd;
  // Called after the engine is gone, to close windows and libraries.
  std::vector<std::function<void()>> shutdown;

  // Frees the owned objects, then the systems, each in the reverse order of creation, so nothing
  // outlives what it was built on; then runs the shutdown calls. Call it after the engine is gone
  // (the engine's teardown may still call into the systems). Safe to call twice.
  void Release();

  template <class T>
  T* Add(Engine& engine, std::unique_ptr<T> system) {
    T* raw = system.get();
    engine.AddSystem(raw);
    systems.push_back(std::move(system));
    return raw;
  }
};

struct RunContext {
  AppOptions options;
  std::filesystem::path dataDir;
};

// Creates the services for this run. False with *error set when a requested service cannot be
// had (for example a script file that does not parse).
bool InstallPlatformServices(Engine& engine, const RunContext& run, PlatformServices* services,
                             std::string* error);

}  // namespace sb
