/*
 * Stores and edits texture pixels on the CPU, and converts between them and image files. Sizes and
 * storage are set in Reset, which the constructor and the file loader both go through, so the
 * pixel array matches width, height and format. Colours are floats at the interface and bytes in
 * storage. A load that fails still yields a usable texture, the checked placeholder.
 */
#include "platform/render/texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/core/file_read.h"
#include "platform/core/log.h"

namespace sb {

namespace {
// Clamps first, then rounds to nearest: 0.5 becomes 127.5 and is stored as 128, and 1.7 is stored
// as 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); }
}  // namespace

Texture::Texture(int width, int height, Format format) { Reset(width, height, format); }

// format_ is set before the size is computed because channels() reads it. Negative sizes count as
// 0 and give an empty texture.
void Texture::Reset(int width, int height, Format format, const uint8_t* data) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  format_ = format;
  size_t n = static_cast<size_t>(width_) * height_ * channels();
  if (data) pixels_.assign(data, data + n);
  else pixels_.assign(n, 0);
  MarkChanged();
}

// Writes outside the texture are ignored. The version does not move here, so a loop of edits must
// end with one MarkChanged.
void Texture::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  size_t i = (static_cast<size_t>(y) * width_ + x) * channels();
  if (format_ == Format::Alpha8) {
    pixels_[i] = ToByte(c.a);
    return;
  }
  pixels_[i] = ToByte(c.r);
  pixels_[i + 1] = ToByte(c.g);
  pixels_[i + 2] = ToByte(c.b);
  pixels_[i + 3] = ToByte(c.a);
}

// Coordinates outside are clamped to the nearest edge pixel; an Alpha8 pixel reads as white with
// the stored alpha.
Color Texture::GetPixel(int x, int y) const {
  if (width_ == 0 || height_ == 0) return Color::Clear();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  size_t i = (static_cast<size_t>(y) * width_ + x) * channels();
  if (format_ == Format::Alpha8) return {1, 1, 1, pixels_[i] / 255.0f};
  return {pixels_[i] / 255.0f, pixels_[i + 1] / 255.0f, pixels_[i + 2] / 255.0f, pixels_[i + 3] / 255.0f};
}

void Texture::Fill(Color c) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, c);
  MarkChanged();
}

TexturePtr Texture::Placeholder() {
  auto t = std::make_shared<Texture>(8, 8);
  t->name = "Placeholder";
  t->filter = Filter::Point;
  t->isPlaceholder = true;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      t->SetPixel(x, y, ((x / 2 + y / 2) % 2 == 0) ? Color(1, 0, 1) : Color(0.1f, 0, 0.1f));
  return t;
}

TexturePtr Texture::White() {
  auto t = std::make_shared<Texture>(1, 1);
  t->name = "White";
  t->Fill(Color::White());
  return t;
}

TexturePtr LoadTextureFile(const std::string& path, std::string* error) {
  // With error given the caller reports the fault; without, it is logged here, once.
  auto fail = [&](const std::string& why) {
    if (error) *error = "texture " + path + ": " + why;
    else Log::Error("texture " + path + ": " + why + "; using the magenta placeholder");
    auto t = Texture::Placeholder();
    t->assetPath = path;
    return t;
  };
  std::string bytes, why;
  if (!ReadRegularFile(path, &bytes, &why)) return fail(why);
  // The decoder takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return fail("is too large for a picture");
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds, which is the layout Reset copies; n only
  // reports the file's own channel count.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &w, &h, &n, 4);
  if (!data) {
    const char* reason = stbi_failure_reason();
    return fail(std::string("cannot read image (") + (reason ? reason : "unknown") + ")");
  }
  auto t = std::make_shared<Texture>();
  t->Reset(w, h, Texture::Format::RGBA8, data);
  stbi_image_free(data);
  // Without a slash, find_last_of gives npos, and adding 1 wraps it to 0, so the whole path
  // becomes the name.
  t->name = path.substr(path.find_last_of('/') + 1);
  t->assetPath = path;
  return t;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba) {
  return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

}  // namespace sb
