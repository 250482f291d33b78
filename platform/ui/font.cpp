/*
 * Loads TrueType fonts with stb_truetype, draws glyphs on demand into one atlas per font, and
 * arranges text as positioned glyphs. Layout decodes UTF-8, fetches each glyph through the cache
 * in GetGlyph, breaks the lines, then places them. When the atlas has no room, GetGlyph returns
 * false and LayoutText stops with atlasFull set; clearing the atlas is left to the caller. After a
 * clear, glyphs from earlier layouts carry texture coordinates into erased pixels, so such text
 * has to be laid out again.
 */
#include "platform/ui/font.h"

#include <cmath>
#include <fstream>
#include <sstream>

// A private copy: Dear ImGui in the same program uses libstb's stb_truetype, whose rectangle
// packer has another layout than the fallback packer this copy is built with.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "platform/core/log.h"

namespace sb {

// A malformed sequence yields U+FFFD and skips a single byte, so decoding picks up again at the
// next valid lead byte. E2 82 AC builds up 0x2, 0x82, 0x20AC.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by sequence length: C0 80 decodes to 0, below the two-byte minimum 0x80, and
    // so becomes two U+FFFD.
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

size_t Utf8Length(std::string_view s) { return DecodeUtf8(s).size(); }

std::string Utf8DropLast(std::string_view s) {
  if (s.empty()) return {};
  // Step back over continuation bytes to a lead byte; a lone byte counts as one code point.
  size_t i = s.size() - 1;
  size_t steps = 0;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && steps < 3) { --i; ++steps; }
  std::string_view tail = s.substr(i);
  // The tail is cut whole only if it decodes to one code point. For 41 80 it decodes to two, so
  // just the stray 80 goes.
  if (DecodeUtf8(tail).size() == 1) return std::string(s.substr(0, i));
  return std::string(s.substr(0, s.size() - 1));
}

// info keeps pointers into data, so data must not change or move its buffer once stbtt_InitFont
// has run.
struct Font::Impl {
  std::vector<unsigned char> data;
  stbtt_fontinfo info;
};

std::unique_ptr<Font> Font::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "font " + path + " cannot be read";
    return nullptr;
  }
  std::unique_ptr<Font> f(new Font());
  f->impl_ = std::make_unique<Impl>();
  f->impl_->data.assign(std::istreambuf_iterator<char>(in), {});
  auto& d = f->impl_->data;
  int offset = d.empty() ? -1 : stbtt_GetFontOffsetForIndex(d.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&f->impl_->info, d.data(), offset)) {
    if (error) *error = "font " + path + " is not a TrueType font";
    return nullptr;
  }
  f->path_ = path;
  f->atlas_.width = f->atlas_.height = 2048;
  f->atlas_.pixels.assign(static_cast<size_t>(f->atlas_.width) * f->atlas_.height, 0);
  return f;
}

Font::~Font() = default;

FontMetrics Font::Metrics(int pixelSize) const {
  int a, d, g;
  stbtt_GetFontVMetrics(&impl_->info, &a, &d, &g);
  float s = stbtt_ScaleForPixelHeight(&impl_->info, static_cast<float>(pixelSize));
  return {a * s, d * s, g * s};
}

float Font::Kerning(uint32_t a, uint32_t b, int pixelSize) const {
  float s = stbtt_ScaleForPixelHeight(&impl_->info, static_cast<float>(pixelSize));
  return stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a), static_cast<int>(b)) * s;
}

// Pixels, cached glyphs and the shelf position must be reset together, since cached glyphs point
// at places in the atlas.
void Font::ClearAtlas() {
  std::fill(atlas_.pixels.begin(), atlas_.pixels.end(), 0);
  atlas_.changes.MarkAll();
  glyphs_.clear();
  shelfX_ = shelfY_ = 1;
  shelfHeight_ = 0;
  ++atlasClears_;
}

// Returns false only when the atlas lacks room; nothing is cached then and out is left alone. A
// code point the font lacks maps to glyph 0, the font's missing-glyph shape.
bool Font::GetGlyph(uint32_t codepoint, int pixelSize, Glyph* out) {
  auto key = std::make_pair(pixelSize, codepoint);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) {
    *out = it->second;
    return true;
  }
  const stbtt_fontinfo* info = &impl_->info;
  float s = stbtt_ScaleForPixelHeight(info, static_cast<float>(pixelSize));
  int index = stbtt_FindGlyphIndex(info, static_cast<int>(codepoint));
  int adv, lsb;
  stbtt_GetGlyphHMetrics(info, index, &adv, &lsb);
  int bx0, by0, bx1, by1;
  stbtt_GetGlyphBitmapBox(info, index, s, s, &bx0, &by0, &bx1, &by1);
  Glyph g;
  g.advance = adv * s;
  int w = bx1 - bx0, h = by1 - by0;
  if (w > 0 && h > 0) {
    // Glyphs fill shelves from left to right with a one-pixel gap. At shelfX_ 2040 a glyph 10 wide
    // needs 2051 > 2048, so a new shelf starts below the tallest glyph of this one.
    if (shelfX_ + w + 1 > atlas_.width) {
      shelfX_ = 1;
      shelfY_ += shelfHeight_ + 1;
      shelfHeight_ = 0;
    }
    // This must come before the bitmap is drawn, as stb writes w by h pixels without knowing where
    // the atlas ends.
    if (shelfY_ + h + 1 > atlas_.height || w + 2 > atlas_.width) return false;
    uint8_t* dst = atlas_.pixels.data() + static_cast<size_t>(shelfY_) * atlas_.width + shelfX_;
    stbtt_MakeGlyphBitmap(info, dst, w, h, atlas_.width, s, s, index);
    atlas_.changes.Mark({shelfX_, shelfY_, w, h});
    g.empty = false;
    // stb's box has y down from the baseline; ours is y up.
    g.x0 = static_cast<float>(bx0);
    g.x1 = static_cast<float>(bx1);
    // A box from by0 = -20 to by1 = 5 becomes y0 = -5, y1 = 20. v0 is the bitmap's top row and so
    // belongs to y1.
    g.y0 = static_cast<float>(-by1);
    g.y1 = static_cast<float>(-by0);
    g.u0 = static_cast<float>(shelfX_) / atlas_.width;
    g.u1 = static_cast<float>(shelfX_ + w) / atlas_.width;
    g.v0 = static_cast<float>(shelfY_) / atlas_.height;
    g.v1 = static_cast<float>(shelfY_ + h) / atlas_.height;
    shelfX_ += w + 1;
    if (h > shelfHeight_) shelfHeight_ = h;
  }
  glyphs_[key] = g;
  *out = g;
  return true;
}

// The outcome is remembered per name, even a null one, so a failing font is read and logged once.
Font* FontCache::Get(std::string_view name) {
  if (auto it = aliases_.find(name); it != aliases_.end()) return it->second;
  std::string n(name);
  bool safe = !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
              n.find("..") == std::string::npos;
  Font* result = nullptr;
  if (safe) {
    std::string error;
    auto f = Font::Load(kFontDir + n + ".ttf", &error);
    if (f) {
      result = f.get();
      fonts_[n] = std::move(f);
    } else if (n != kDefaultFont) {
      Log::Error("Text font \"" + n + "\": " + error + "; using " + kDefaultFont);
    } else {
      Log::Error("Text font: " + error + "; text is not drawn");
    }
  } else {
    Log::Error("Text font \"" + n + "\" is not a font name; using " + kDefaultFont);
  }
  // The nested call has the default name and cannot recurse further.
  if (!result && n != kDefaultFont) result = Get(kDefaultFont);
  aliases_[n] = result;
  return result;
}

// Coordinates are y up from the top of the block. A maxWidth of 0 or less turns wrapping off, and
// empty text still counts as one line.
TextLayout LayoutText(Font& font, std::string_view text, int pixelSize, float maxWidth, float lineSpacing) {
  TextLayout out;
  FontMetrics m = font.Metrics(pixelSize);
  out.lineHeight = (m.ascent - m.descent + m.lineGap) * lineSpacing;
  std::vector<uint32_t> cps = DecodeUtf8(text);

  // Split into lines: explicit breaks, then word wrap.
  struct Item { uint32_t cp; Glyph g; };
  std::vector<std::vector<Item>> lines(1);
  float x = 0;
  size_t lastSpace = std::string::npos;  // index in the current line
  for (size_t i = 0; i < cps.size(); ++i) {
    uint32_t cp = cps[i];
    if (cp == '\r') continue;
    if (cp == '\n') {
      lines.emplace_back();
      x = 0;
      lastSpace = std::string::npos;
      continue;
    }
    Glyph g;
    if (!font.GetGlyph(cp, pixelSize, &g)) {
      out.atlasFull = true;
      return out;
    }
    auto& line = lines.back();
    float kern = line.empty() ? 0 : font.Kerning(line.back().cp, cp, pixelSize);
    // The glyph's right edge is tested, not its advance. Spaces never wrap, and a line's first
    // glyph is accepted however narrow maxWidth is.
    if (maxWidth > 0 && !line.empty() && cp != ' ' && x + kern + g.x1 > maxWidth) {
      // Wrap: move the word after the last space to a new line, or break the word here.
      std::vector<Item> carry;
      if (lastSpace != std::string::npos) {
        // Adding "e" to "ab cd" carries "cd" over and leaves "ab", dropping the space between
        // them.
        carry.assign(line.begin() + lastSpace + 1, line.end());
        line.resize(lastSpace);
      }
      lines.emplace_back(std::move(carry));
      x = 0;
      for (size_t k = 0; k < lines.back().size(); ++k)
        x += lines.back()[k].g.advance +
             (k ? font.Kerning(lines.back()[k - 1].cp, lines.back()[k].cp, pixelSize) : 0);
      lastSpace = std::string::npos;
      // The preceding glyph may have changed: with nothing carried, cp starts the line and needs
      // no kerning.
      kern = lines.back().empty() ? 0 : font.Kerning(lines.back().back().cp, cp, pixelSize);
    }
    // Fetched again because emplace_back may have reallocated lines, leaving the earlier reference
    // dangling.
    auto& cur = lines.back();
    if (cp == ' ') lastSpace = cur.size();
    cur.push_back({cp, g});
    x += kern + g.advance;
  }

  float baseline = -m.ascent;
  int lineIndex = 0;
  for (auto& line : lines) {
    // Trailing spaces do not count toward the width used for alignment.
    size_t n = line.size();
    while (n > 0 && line[n - 1].cp == ' ') --n;
    float pen = 0, width = 0;
    for (size_t k = 0; k < line.size(); ++k) {
      if (k) pen += font.Kerning(line[k - 1].cp, line[k].cp, pixelSize);
      if (!line[k].g.empty) out.glyphs.push_back({line[k].g, {pen, baseline}, lineIndex});
      pen += line[k].g.advance;
      // For a line of spaces n is 0, so the width stays 0.
      if (k + 1 == n) width = pen;
    }
    out.lineWidths.push_back(width);
    baseline -= out.lineHeight;
    ++lineIndex;
  }
  out.blockHeight = out.lineHeight * static_cast<float>(lines.size());
  return out;
}

}  // namespace sb
