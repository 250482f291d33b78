#include "player/player_components.h"

#include "platform/core/reflect.h"
#include "player/facing.h"
#include "player/joystick_yeni.h"

namespace sb {

void RegisterPlayerComponents() {
  ComponentRegistry& r = ComponentRegistry::Get();
  r.Register<JoystickYeni>();
  r.Register<JoystickYeniContacts>();
  r.Register<WaterControl>();
  r.Register<JoystickRotation>();
  r.Register<JoystickPlayerExample2>();
  r.Register<JoystickPlayerExample3>();
  r.Register<Rotate2>();
}

}  // namespace sb
