// Registers the economy's component types (UpgradeManager, GiftAnimation, SkinManager,
// RepeatingCall, Mount). Registering twice is harmless.
#pragma once

namespace sb {

void RegisterEconomyComponents();

}  // namespace sb
