/*
 * Feeds mixed samples to the system's sound output through SDL's queueing interface. The open
 * function starts SDL's audio subsystem and opens a device, and the object it returns then owns
 * both. AudioSystem reads the queue length each frame to decide how much to mix, then queues the
 * result.
 */
#include "platform/audio/sdl_audio.h"

#include <SDL.h>

#include <string>

#include "platform/core/log.h"

namespace sb {
namespace {

class SdlAudioDevice final : public AudioDevice {
 public:
  // SDL opens devices paused; without this call queued samples would pile up unheard.
  SdlAudioDevice(SDL_AudioDeviceID id, int rate) : id_(id), rate_(rate) { SDL_PauseAudioDevice(id_, 0); }
  ~SdlAudioDevice() override {
    // The device is closed before the subsystem it depends on is released.
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  int sampleRate() const override { return rate_; }
  // SDL counts bytes: 9600 queued bytes are 4800 mono samples, or 0.1 s at 48 kHz.
  int queuedSamples() const override { return static_cast<int>(SDL_GetQueuedAudioSize(id_) / sizeof(int16_t)); }
  void Queue(const int16_t* samples, int n) override {
    SDL_QueueAudio(id_, samples, static_cast<Uint32>(n * sizeof(int16_t)));
  }
  void Clear() override { SDL_ClearQueuedAudio(id_); }

 private:
  SDL_AudioDeviceID id_;
  int rate_;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(int sampleRate) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("audio: no sound (") + SDL_GetError() + "); the game plays silently");
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = nullptr;  // queued from the main thread
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts, so the mixer's rate and format hold whatever the hardware.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (id == 0) {
    Log::Warning(std::string("audio: no sound device (") + SDL_GetError() + "); the game plays silently");
    // Balances the successful init above, since no device object exists to do it later.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudioDevice>(id, sampleRate);
}

}  // namespace sb
