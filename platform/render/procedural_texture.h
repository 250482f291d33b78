// Procedural textures, so that stripes and patterns never have to be drawn by hand. Each returns a
// new RGBA8 texture that tiles seamlessly (sizes are in pixels; a period divides the size).
#pragma once

#include "platform/render/texture.h"

namespace sb::procedural {

// Bands of width stripeWidth alternating a and b; vertical bands (varying along u) unless
// horizontal. diagonal slants them at 45 degrees.
TexturePtr Stripes(int size, int stripeWidth, Color a, Color b, bool horizontal = false,
                   bool diagonal = false);
TexturePtr Checker(int size, int cell, Color a, Color b);
// Round dots of the given radius on a square grid of pitch cell over a background.
TexturePtr Dots(int size, int cell, float radius, Color dot, Color background);
// Linear ramp from a (top row, v = 0) to b (bottom row); width 1 suffices for most uses.
TexturePtr Gradient(int width, int height, Color a, Color b);

}  // namespace sb::procedural
