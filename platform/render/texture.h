// Textures: pixels kept on the CPU (RGBA8, or one alpha channel for font atlases) with a version
// counter; the renderer uploads a texture when it is first drawn and again whenever the version
// moved: in full after MarkChanged(), only the edited rectangles after MarkChanged(rect) (a glyph
// added to an atlas costs its own few pixels, not the atlas). Textures are shared assets held by
// std::shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/pixel_changes.h"

namespace sb {

class Texture {
 public:
  enum class Format { RGBA8, Alpha8 };
  enum class Filter { Linear, Point };
  enum class Wrap { Repeat, Clamp };

  Texture() = default;
  Texture(int width, int height, Format format = Format::RGBA8);

  std::string name;
  std::string assetPath;  // relative to the assets folder when loaded from a file
  Filter filter = Filter::Linear;
  Wrap wrap = Wrap::Repeat;
  bool mipmaps = true;
  // True for the magenta stand-in given when a file could not be read.
  bool isPlaceholder = false;

  int width() const { return width_; }
  int height() const { return height_; }
  Format format() const { return format_; }
  int channels() const { return format_ == Format::RGBA8 ? 4 : 1; }
  // Row-major from the top row, channels() bytes a pixel.
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& mutablePixels() { return pixels_; }

  // Replaces size and content; data holds width*height*channels bytes (null: zeros).
  void Reset(int width, int height, Format format, const uint8_t* data = nullptr);
  void SetPixel(int x, int y, Color c);
  Color GetPixel(int x, int y) const;
  void Fill(Color c);

  // Call after editing pixels so the GPU copy is refreshed.
  void MarkChanged() { changes_.MarkAll(); }
  // Call after editing only the pixels inside r: the GPU copy is refreshed there alone.
  void MarkChanged(const PixelRect& r) { changes_.Mark(r); }
  uint64_t Version() const { return changes_.version(); }
  const PixelChanges& changes() const { return changes_; }

  // Magenta and black checks, the stand-in for a missing or unreadable image.
  static std::shared_ptr<Texture> Placeholder();
  static std::shared_ptr<Texture> White();

 private:
  int width_ = 0, height_ = 0;
  Format format_ = Format::RGBA8;
  std::vector<uint8_t> pixels_;
  PixelChanges changes_;
};

using TexturePtr = std::shared_ptr<Texture>;

// Reads a PNG/JPEG/TGA/BMP file. On failure logs one error naming the file and returns the
// magenta placeholder (never null), with *error set when given.
TexturePtr LoadTextureFile(const std::string& path, std::string* error = nullptr);
// Writes RGBA8 rows (top row first) as PNG.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba);

template <class T>
struct AssetKind;
template <>
struct AssetKind<Texture> {
  static constexpr std::string_view name = "texture";
};

}  // namespace sb
