/*
 * Fills textures pixel by pixel from integer coordinates, without reading any file. Each generator
 * gets a texture from Make(), computes a colour for every pixel and calls MarkChanged() once after
 * the last write. Sizes and periods below 1 are raised to 1, so the divisions and remainders by
 * them are always defined.
 */
#include "platform/render/procedural_texture.h"

#include <algorithm>
#include <cmath>

namespace sb::procedural {

namespace {
TexturePtr Make(int w, int h, const char* name) {
  auto t = std::make_shared<Texture>(std::max(w, 1), std::max(h, 1));
  t->name = name;
  return t;
}
int Positive(int v) { return std::max(v, 1); }
}  // namespace

TexturePtr Stripes(int size, int stripeWidth, Color a, Color b, bool horizontal, bool diagonal) {
  auto t = Make(size, size, "Stripes");
  stripeWidth = Positive(stripeWidth);
  for (int y = 0; y < t->height(); ++y)
    for (int x = 0; x < t->width(); ++x) {
      int s = diagonal ? (x + y) : (horizontal ? y : x);
      // With stripeWidth 4, s 0 to 3 gives a, 4 to 7 gives b, and 8 starts over. The pattern
      // repeats every two stripes, so the size must be a multiple of that to tile without a seam.
      t->SetPixel(x, y, (s / stripeWidth) % 2 == 0 ? a : b);
    }
  t->MarkChanged();
  return t;
}

TexturePtr Checker(int size, int cell, Color a, Color b) {
  auto t = Make(size, size, "Checker");
  cell = Positive(cell);
  // Point sampling keeps the cell edges hard when the texture is magnified.
  t->filter = Texture::Filter::Point;
  for (int y = 0; y < t->height(); ++y)
    for (int x = 0; x < t->width(); ++x) t->SetPixel(x, y, ((x / cell + y / cell) % 2 == 0) ? a : b);
  t->MarkChanged();
  return t;
}

TexturePtr Dots(int size, int cell, float radius, Color dot, Color background) {
  auto t = Make(size, size, "Dots");
  cell = Positive(cell);
  for (int y = 0; y < t->height(); ++y)
    for (int x = 0; x < t->width(); ++x) {
      // Offset of the pixel's centre from its cell's centre: in a cell of 8 it runs from -3.5 to
      // 3.5, so the dot is symmetric.
      float cx = (x % cell) + 0.5f - cell * 0.5f, cy = (y % cell) + 0.5f - cell * 0.5f;
      float d = std::sqrt(cx * cx + cy * cy);
      // One pixel of anti-aliasing at the rim.
      float k = mathf::Clamp01(radius - d + 0.5f);
      t->SetPixel(x, y, {background.r + (dot.r - background.r) * k, background.g + (dot.g - background.g) * k,
                         background.b + (dot.b - background.b) * k, background.a + (dot.a - background.a) * k});
    }
  t->MarkChanged();
  return t;
}

TexturePtr Gradient(int width, int height, Color a, Color b) {
  auto t = Make(width, height, "Gradient");
  // Repeating would let filtering blend the last row into the first at the ramp's ends.
  t->wrap = Texture::Wrap::Clamp;
  for (int y = 0; y < t->height(); ++y) {
    // Dividing by height - 1 makes the last row exactly b; a single row takes a and avoids
    // dividing by zero.
    float k = t->height() > 1 ? static_cast<float>(y) / (t->height() - 1) : 0.0f;
    Color c{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
    for (int x = 0; x < t->width(); ++x) t->SetPixel(x, y, c);
  }
  t->MarkChanged();
  return t;
}

}  // namespace sb::procedural
