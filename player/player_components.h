// Registers the player's component types (JoystickYeni with its contact companion, WaterControl,
// JoystickRotation, JoystickPlayerExample2, JoystickPlayerExample3, Rotate2). Registering twice is
// harmless.
#pragma once

namespace sb {

void RegisterPlayerComponents();

}  // namespace sb
