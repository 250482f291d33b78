// Fonts for UI text: TrueType files rasterised with stb_truetype into one glyph atlas per font,
// glyphs added on demand at the pixel size they are drawn at (so text stays crisp at any scale).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/pixel_changes.h"

namespace sb {

// Decodes UTF-8; malformed bytes become U+FFFD, one per byte.
std::vector<uint32_t> DecodeUtf8(std::string_view s);
// Number of code points, as DecodeUtf8 counts them.
size_t Utf8Length(std::string_view s);
// s without its last code point.
std::string Utf8DropLast(std::string_view s);

// A single-channel (coverage) texture; rows top to bottom. changes records every edit: a new
// glyph marks its own box, a cleared atlas the whole.
struct GlyphAtlas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  PixelChanges changes;
};

struct Glyph {
  float advance = 0;        // pixels
  float x0 = 0, y0 = 0;     // bitmap box relative to the pen on the baseline, pixels, y up
  float x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas uv, v = 0 at the atlas's top row
  bool empty = true;        // nothing to draw (space)
};

struct FontMetrics {
  float ascent = 0, descent = 0, lineGap = 0;  // pixels at the requested size; descent < 0
};

class Font {
 public:
  // Null with *error set when the file cannot be read or is not a font.
  static std::unique_ptr<Font> Load(const std::string& path, std::string* error);
  ~Font();

  const std::string& path() const { return path_; }
  FontMetrics Metrics(int pixelSize) const;
  // The glyph of codepoint at pixelSize, rasterised into the atlas on first use. Returns false
  // when the atlas is full (the caller clears it and lays out again).
  bool GetGlyph(uint32_t codepoint, int pixelSize, Glyph* out);
  float Kerning(uint32_t a, uint32_t b, int pixelSize) const;
  const GlyphAtlas& atlas() const { return atlas_; }
  void ClearAtlas();
  // How many times the atlas was cleared: a glyph keeps its place in the atlas until then.
  uint64_t atlasClears() const { return atlasClears_; }

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  GlyphAtlas atlas_;
  std::map<std::pair<int, uint32_t>, Glyph> glyphs_;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
  uint64_t atlasClears_ = 0;
};

// Fonts by name ("DejaVuSans", "DejaVuSans-Bold"): files in the DejaVu folder only. An unknown
// or unreadable name falls back to DejaVuSans, with one error logged per name.
class FontCache {
 public:
  static constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
  static constexpr const char* kDefaultFont = "DejaVuSans";
  // Null only when even the default font cannot be loaded.
  Font* Get(std::string_view name);
  template <class Fn>
  void ForEach(Fn fn) {
    for (auto& [n, f] : fonts_)
      if (f) fn(*f);
  }

 private:
  std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts_;
  std::map<std::string, Font*, std::less<>> aliases_;
};

// Text laid out in pixels with the pen origin at the top-left of the block, y up.
struct TextLayoutGlyph {
  Glyph glyph;
  Vector2 pen;  // baseline position of the glyph's origin
  int line = 0;
};
struct TextLayout {
  std::vector<TextLayoutGlyph> glyphs;
  std::vector<float> lineWidths;
  float lineHeight = 0;
  float blockHeight = 0;
  bool atlasFull = false;
};

// Lays text out at pixelSize, wrapping words at maxWidth pixels (<= 0: no wrap).
TextLayout LayoutText(Font& font, std::string_view text, int pixelSize, float maxWidth, float lineSpacing);

}  // namespace sb
