// Sprite: an RGBA8 picture for UI images. Rows run top to bottom, as in image files (row 0 is the
// top row). Sprites are shared, immutable assets: change a picture by assigning another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"

namespace sb {

struct Sprite {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  // A w x h sprite of one colour (channels 0..255).
  static std::shared_ptr<Sprite> Solid(std::string name, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                                       uint8_t a = 255) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->width = w;
    s->height = h;
    s->rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < s->rgba.size(); i += 4) {
      s->rgba[i] = r; s->rgba[i + 1] = g; s->rgba[i + 2] = b; s->rgba[i + 3] = a;
    }
    return s;
  }
};

template <>
struct AssetKind<Sprite> {
  static constexpr std::string_view name = "sprite";
};

}  // namespace sb
