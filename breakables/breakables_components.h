// Registers the breakables' component types: activation (BreakableObjectTriggerControl,
// AddScriptChildren, PlayerTriggerControl, MoneyControl), payout and clean-up (ParticleDestroy,
// EnableControl, FloorDestroyer, DisableMeshRenderer, DestroyParticle, FinishObjectChildChange)
// and ambient motions (AnimationScriptM, Rotate, BreakerAnim, ColliderControl), plus the physics,
// render and destruction types their prefabs use. Registering twice is harmless.
#pragma once

namespace sb {

void RegisterBreakablesComponents();

}  // namespace sb
