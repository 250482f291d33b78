/*
 * Puts the flow's component types into the shared ComponentRegistry in one call; a new flow
 * component needs its own line here as well as its header, because nothing in this function
 * discovers types by itself.
 */
#include "flow/flow_components.h"

#include "flow/game_manager.h"
#include "flow/feedback.h"
#include "flow/hud.h"
#include "flow/loading.h"
#include "flow/occluder_fade.h"
#include "flow/sound_switch.h"
#include "platform/core/reflect.h"

namespace sb {

void RegisterFlowComponents() {
  ComponentRegistry& r = ComponentRegistry::Get();
  r.Register<GameManager>();
  r.Register<Loading>();
  r.Register<FadeOnStart>();
  r.Register<Load>();
  r.Register<Save>();
  r.Register<HandTutorial>();
  r.Register<CamManager>();
  r.Register<VibrationControl>();
  r.Register<LevelBarDriver>();
  r.Register<CoinFlight>();
  r.Register<CameraShake>();
  r.Register<OccluderFade>();
  r.Register<SoundSwitch>();
}

}  // namespace sb
