// The UI of one frame as CPU data: batches of coloured, textured triangles in screen pixels
// (origin bottom-left), in drawing order. A renderer uploads the textures and draws the batches
// with alpha blending (source over); a software rasteriser (raster.h) does the same on the CPU.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/sprite.h"
#include "platform/ui/font.h"

namespace sb {

struct UiVertex {
  Vector2 position;  // screen pixels
  Vector2 uv;        // texture coordinates, v = 0 at the texture's top row
  Color color;       // multiplies the texture sample
};

struct UiBatch {
  enum class Source {
    White,   // no texture: the colour alone
    Sprite,  // RGBA sprite
    Font,    // glyph atlas: coverage in the alpha channel, white in colour
  };
  Source source = Source::White;
  std::shared_ptr<const Sprite> sprite;  // Source::Sprite
  const GlyphAtlas* atlas = nullptr;     // Source::Font; owned by the UiSystem's fonts
  std::vector<UiVertex> vertices;        // a triangle list
};

struct UiDrawList {
  int width = 0, height = 0;  // screen size the list was built for
  std::vector<UiBatch> batches;
  void Clear() { batches.clear(); }
  size_t TriangleCount() const {
    size_t n = 0;
    for (auto& b : batches) n += b.vertices.size() / 3;
    return n;
  }
};

}  // namespace sb
