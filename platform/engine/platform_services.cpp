#include "platform/engine/platform_services.h"

#include "platform/audio/audio_system.h"
#include "platform/audio/sdl_audio.h"
#include "platform/haptics/haptics.h"
#include "platform/haptics/sdl_rumble.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/input/sdl_input.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/script_player.h"
#include "platform/ui/ui_system.h"
#include "platform/window/graphics_backend.h"
#include "platform/window/window.h"

namespace sb {

void PlatformServices::Release() {
  while (!owned.empty()) owned.pop_back();
  while (!systems.empty()) systems.pop_back();
  // Shutdown calls close what the systems ran on (windows, libraries): last opened, first closed.
  auto calls = std::move(shutdown);
  shutdown.clear();
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) (*it)();
}

bool InstallPlatformServices(Engine& engine, const RunContext& run, PlatformServices* services,
                             std::string* error) {
  // Order matters: input first (BeginFrame), then physics (FixedStep), then the UI, which submits
  // its draw list before the renderer draws (Render).
  const AppOptions& opts = run.options;
  ScriptLoad script;
  if (!opts.script.empty()) {
    script = LoadScript(opts.script);
    if (!script.ok) {
      *error = script.error;
      return false;
    }
  }
  InputSystem* input = services->Add(engine, std::make_unique<InputSystem>());
  services->Add(engine, std::make_unique<PhysicsWorld>());
  UiSystem* ui = services->Add(engine, std::make_unique<UiSystem>(*input));
  if (!opts.script.empty()) {
    auto player = std::make_unique<ScriptPlayer>(*ui, std::move(script.steps));
    ScriptPlayer* p = player.get();
    services->owned.push_back(std::move(player));
    services->atEnd.push_back([p](std::string* why) {
      if (!p->failed()) return true;
      *why = p->error();
      return false;
    });
  }
  if (!opts.record.empty()) {
    auto recorder = std::make_shared<Recorder>(*ui);
    std::string path = opts.record;
    services->owned.push_back(recorder);
    services->atEnd.push_back([recorder, path](std::string* why) { return recorder->Save(path, why); });
  }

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
      g->window()->AddEventHandler([input](const SDL_Event& e) { HandleSdlEvent(*input, e); });
      services->pollEvents = [g] { return g->PollEvents(); };
      services->present = [g] { g->Present(); };
    }
    if (g->hasGL()) services->screenshot = [g](const std::string& path) { return g->TakeScreenshot(path); };
  }

  // Sound: the device in windowed runs (none is a warning), the file with --audio-out; a
  // headless run without a file makes no sound at all and skips the synthesis.
  if (!opts.headless || !opts.audioOut.empty()) {
    AudioSystem* audio = services->Add(engine, std::make_unique<AudioSystem>(engine));
    if (!opts.audioOut.empty()) {
      if (!audio->OpenWav(opts.audioOut, error)) return false;
      services->atEnd.push_back([audio](std::string* why) { return audio->CloseWav(why); });
    }
    if (!opts.headless) audio->SetDevice(OpenSdlAudioDevice(AudioSystem::kDefaultRate));
  }

  // Haptics: every pulse goes to DIR/haptics.jsonl; windowed runs also rumble a game controller.
  services->owned.push_back(std::make_shared<LogHaptics>(run.dataDir / "haptics.jsonl"));
  if (!opts.headless) services->owned.push_back(std::make_shared<SdlRumbleHaptics>());
  return true;
}

}  // namespace sb
