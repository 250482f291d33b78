// Packaged resources: pictures loaded by name, and the asset kinds this module provides.
#pragma once

#include <memory>
#include <string_view>

#include "platform/scene/sprite.h"

namespace sb {

namespace Resources {
// The sprite in assets/sprites/NAME.png ("Hand", "HandTouch", the skin pictures), decoded to RGBA.
// Loaded once and shared. A missing or unreadable picture logs an error and gives null.
std::shared_ptr<Sprite> LoadSprite(std::string_view name);
}  // namespace Resources

// Registers the "sprite" asset kind (PNG files) for scene files. Harmless to call twice.
void RegisterSceneAssetKinds();

}  // namespace sb
