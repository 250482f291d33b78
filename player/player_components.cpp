/*
 * Adds the player's component types to the one shared ComponentRegistry, once the animation
 * components and the render asset kinds are in place.
 */
#include "player/player_components.h"

#include "platform/anim/animator.h"
#include "platform/core/reflect.h"
#include "platform/physics/physics_world.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "player/facing.h"
#include "player/joystick_yeni.h"

namespace sb {

void RegisterPlayerComponents() {
  RegisterAnimComponents();
  RegisterRenderAssetKinds();  // the prefabs refer to materials and built-in meshes by asset path
  // Get returns the registry by reference; a copy here would keep these types from every other
  // user of it.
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
