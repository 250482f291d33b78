/*
 * Fills the shared ComponentRegistry with the types breakable prefabs use. The physics, render and
 * destruction groups go in through their own functions, and this folder's types are listed one by
 * one, so a new component here also needs its own line in the list.
 */
#include "breakables/breakables_components.h"

#include "breakables/activation.h"
#include "breakables/ambient.h"
#include "breakables/fragments.h"
#include "platform/core/reflect.h"
#include "platform/destruction/destruction.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"

namespace sb {

void RegisterBreakablesComponents() {
  RegisterPhysicsComponents();
  RegisterRenderComponents();
  RegisterDestructionComponents();
  ComponentRegistry& r = ComponentRegistry::Get();
  r.Register<BreakableObjectTriggerControl>();
  r.Register<AddScriptChildren>();
  r.Register<PlayerTriggerControl>();
  r.Register<MoneyControl>();
  r.Register<ParticleDestroy>();
  r.Register<EnableControl>();
  r.Register<FloorDestroyer>();
  r.Register<DisableMeshRenderer>();
  r.Register<DestroyParticle>();
  r.Register<FinishObjectChildChange>();
  r.Register<AnimationScriptM>();
  r.Register<Rotate>();
  r.Register<BreakerAnim>();
  r.Register<ColliderControl>();
}

}  // namespace sb
