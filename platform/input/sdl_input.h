// Translation of SDL events into InputSystem events. The window calls it for every SDL_Event.
// Mouse and touch are unified: SDL's mouse events synthesised from touches, and touch events
// synthesised from the mouse, are skipped, so one physical press is one pointer press.
#pragma once

union SDL_Event;

namespace sb {

class InputSystem;

// Queues the input of e on input (no-op for events that carry no input). Window pixel positions
// are scaled to input's screen size and flipped to the bottom-left origin.
void HandleSdlEvent(InputSystem& input, const SDL_Event& e);
// Same, on InputSystem::Current() (nothing when there is none).
void HandleSdlEvent(const SDL_Event& e);

}  // namespace sb
