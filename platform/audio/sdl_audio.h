// The sound device over SDL audio (desktop and, through SDL's emscripten driver, the browser):
// mono 16-bit at the asked rate, fed by queueing from the main thread (no callback thread, so
// the mixer needs no lock). Open() returns null after one warning when there is no device.
#pragma once

#include <memory>

#include "platform/audio/audio_system.h"

namespace sb {

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(int sampleRate);

}  // namespace sb
