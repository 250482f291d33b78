/*
 * Draws UI batches on the CPU into an image that can be saved as PNG. Each triangle is tested
 * pixel by pixel with edge functions, whose normalised values also interpolate texture coordinates
 * and vertex colours. Sample times colour is blended into a float buffer in batch order, so later
 * batches cover earlier ones. Only at the end is the buffer clamped, converted to bytes and
 * flipped, since it counts rows from the bottom and the image from the top.
 */
#include "platform/ui/raster.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

namespace sb {
namespace {

struct Sample {
  float r, g, b, a;
};

Sample Fetch(const UiBatch& b, float u, float v) {
  if (b.source == UiBatch::Source::White) return {1, 1, 1, 1};
  int w = b.source == UiBatch::Source::Sprite ? b.sprite->width : b.atlas->width;
  int h = b.source == UiBatch::Source::Sprite ? b.sprite->height : b.atlas->height;
  // Bilinear, clamped to the edge; v = 0 is the top row.
  float fx = u * w - 0.5f, fy = v * h - 0.5f;
  // Texel centres lie at half units. With w = 4, u = 0.5 gives fx = 1.5, an even mix of columns 1
  // and 2; u = 0 gives -0.5, where both columns clamp to 0.
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  Sample out{0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    int x = std::clamp(x0 + (k & 1), 0, w - 1), y = std::clamp(y0 + (k >> 1), 0, h - 1);
    float wt = ((k & 1) ? tx : 1 - tx) * ((k >> 1) ? ty : 1 - ty);
    if (b.source == UiBatch::Source::Sprite) {
      const uint8_t* p = &b.sprite->rgba[(static_cast<size_t>(y) * w + x) * 4];
      out.r += wt * p[0] / 255.0f; out.g += wt * p[1] / 255.0f;
      out.b += wt * p[2] / 255.0f; out.a += wt * p[3] / 255.0f;
    } else {
      // The atlas holds coverage only: the four weights add up to 1, so the colour stays white and
      // only alpha varies.
      float c = b.atlas->pixels[static_cast<size_t>(y) * w + x] / 255.0f;
      out.r += wt; out.g += wt; out.b += wt; out.a += wt * c;
    }
  }
  return out;
}

// Twice the signed area of triangle a, b, p; positive when p lies left of a to b with y up.
float Edge(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

}  // namespace

RgbaImage RasterizeDrawList(const UiDrawList& list, int width, int height, Color bg) {
  RgbaImage img;
  img.width = width;
  img.height = height;
  std::vector<float> acc(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < acc.size(); i += 4) {
    acc[i] = bg.r; acc[i + 1] = bg.g; acc[i + 2] = bg.b; acc[i + 3] = bg.a;
  }
  for (const UiBatch& b : list.batches) {
    for (size_t t = 0; t + 2 < b.vertices.size(); t += 3) {
      const UiVertex& A = b.vertices[t];
      const UiVertex& B = b.vertices[t + 1];
      const UiVertex& C = b.vertices[t + 2];
      float area = Edge(A.position, B.position, C.position);
      // A triangle without area covers nothing and would make the divisions by area below blow up.
      if (std::fabs(area) < 1e-9f) continue;
      float minX = std::min({A.position.x, B.position.x, C.position.x});
      float maxX = std::max({A.position.x, B.position.x, C.position.x});
      float minY = std::min({A.position.y, B.position.y, C.position.y});
      float maxY = std::max({A.position.y, B.position.y, C.position.y});
      int x0 = std::max(0, static_cast<int>(std::floor(minX))), x1 = std::min(width - 1, static_cast<int>(std::ceil(maxX)));
      int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(height - 1, static_cast<int>(std::ceil(maxY)));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          Vector2 p{x + 0.5f, y + 0.5f};
          // Dividing by the signed area makes the weights positive inside for either winding, and
          // they add up to 1.
          float w0 = Edge(B.position, C.position, p) / area;
          float w1 = Edge(C.position, A.position, p) / area;
          float w2 = Edge(A.position, B.position, p) / area;
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          float u = w0 * A.uv.x + w1 * B.uv.x + w2 * C.uv.x;
          float v = w0 * A.uv.y + w1 * B.uv.y + w2 * C.uv.y;
          Sample s = Fetch(b, u, v);
          float r = s.r * (w0 * A.color.r + w1 * B.color.r + w2 * C.color.r);
          float g = s.g * (w0 * A.color.g + w1 * B.color.g + w2 * C.color.g);
          float bl = s.b * (w0 * A.color.b + w1 * B.color.b + w2 * C.color.b);
          float a = s.a * (w0 * A.color.a + w1 * B.color.a + w2 * C.color.a);
          float* d = &acc[(static_cast<size_t>(y) * width + x) * 4];
          // Colour is not premultiplied, hence the factor a. An opaque background stays opaque: a
          // + 1 * (1 - a) = 1.
          d[0] = r * a + d[0] * (1 - a);
          d[1] = g * a + d[1] * (1 - a);
          d[2] = bl * a + d[2] * (1 - a);
          d[3] = a + d[3] * (1 - a);
        }
      }
    }
  }
  img.pixels.resize(acc.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        float v = acc[(static_cast<size_t>(y) * width + x) * 4 + c];
        // With height 3, buffer row 0 lands in image row 2.
        img.pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4 + c] =
            static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      }
  return img;
}

bool WritePng(const std::string& path, const RgbaImage& image, std::string* error) {
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
    if (error) *error = "screenshot " + path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace sb
