/*
 * Adds the economy's component types, WaterSpray among them, to the shared ComponentRegistry; a
 * new type in this folder needs its own line in the list.
 */
#include "economy/economy_components.h"

#include "economy/gift_animation.h"
#include "economy/mount.h"
#include "economy/water_spray.h"
#include "economy/repeating_call.h"
#include "economy/skin_manager.h"
#include "economy/upgrade_manager.h"
#include "platform/core/reflect.h"

namespace sb {

void RegisterEconomyComponents() {
  ComponentRegistry& r = ComponentRegistry::Get();
  r.Register<UpgradeManager>();
  r.Register<GiftAnimation>();
  r.Register<SkinManager>();
  r.Register<RepeatingCall>();
  r.Register<Mount>();
  r.Register<WaterSpray>();
}

}  // namespace sb
