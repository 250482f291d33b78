// Software rasterisation of a UI draw list into an RGBA8 image, for headless screenshots and
// tests where no GPU path is available. Same rules as the GPU path: triangles in screen pixels
// (origin bottom-left), colour times texture (bilinear), blended source-over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/draw_list.h"

namespace sb {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
  // Pixel at x, y with y counted from the bottom row, as screen pixels are.
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4]; }
};

RgbaImage RasterizeDrawList(const UiDrawList& list, int width, int height, Color background);
// PNG through stb_image_write. False with *error when it cannot be written.
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error);

}  // namespace sb
