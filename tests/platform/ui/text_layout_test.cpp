// Texts are laid out again only when what their layout depends on changes; a layout reused from
// an earlier frame draws exactly what a fresh layout draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/ui/ui_fixture.h"

namespace sb {
namespace {

using testui::Fixture;

// The font batches' vertices of a draw list: positions and colours (the texture coordinates
// depend on which glyphs the atlas took first, so two systems' atlases differ).
std::vector<float> TextGeometry(const UiDrawList& list) {
  std::vector<float> out;
  for (const UiBatch& b : list.batches) {
    if (b.source != UiBatch::Source::Font) continue;
    for (const UiVertex& v : b.vertices)
      out.insert(out.end(), {v.position.x, v.position.y, v.color.r, v.color.g, v.color.b, v.color.a});
  }
  return out;
}

struct TextChange {
  const char* what;
  std::function<void(Text&, UIRect&)> apply;
};
void PrintTo(const TextChange& c, std::ostream* os) { *os << c.what; }

class TextRelayout : public ::testing::TestWithParam<TextChange> {};

TEST_P(TextRelayout, AChangedTextDrawsAsAFreshLayoutDoes) {
  Fixture f;
  GameObject* label = f.Rect("Label", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 200});
  Text* text = label->AddComponent<Text>();
  text->text = "120$\nto go";
  text->fontSize = 40;
  f.engine.RunFrame();
  UiDrawList list;
  f.ui.BuildDrawList(list);
  const std::vector<float> before = TextGeometry(list);
  ASSERT_FALSE(before.empty());
  f.ui.BuildDrawList(list);
  EXPECT_EQ(TextGeometry(list), before) << "an unchanged text draws the same";

  GetParam().apply(*text, *label->GetComponent<UIRect>());
  f.engine.RunFrame();
  f.ui.BuildDrawList(list);
  const std::vector<float> after = TextGeometry(list);
  EXPECT_NE(after, before);
  // The same scene drawn by a system that has laid out nothing before.
  UiSystem fresh{f.input};
  UiDrawList reference;
  fresh.BuildDrawList(reference);
  EXPECT_EQ(after, TextGeometry(reference));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRelayout,
    ::testing::Values(TextChange{"text", [](Text& t, UIRect&) { t.text = "95$\nto go"; }},
                      TextChange{"font size", [](Text& t, UIRect&) { t.fontSize = 52; }},
                      TextChange{"font", [](Text& t, UIRect&) { t.font = "DejaVuSans-Bold"; }},
                      TextChange{"line spacing", [](Text& t, UIRect&) { t.lineSpacing = 1.8f; }},
                      TextChange{"width (wrapping)", [](Text&, UIRect& r) { r.sizeDelta.x = 60; }}));

// What each glyph quad of the font batches samples: the atlas pixels under its texture box.
// Two systems place glyphs in their atlases in different spots but sample the same pictures; a
// layout kept across a cleared atlas samples whatever lies where its glyphs used to be.
std::vector<std::vector<uint8_t>> SampledGlyphs(const UiDrawList& list) {
  std::vector<std::vector<uint8_t>> out;
  for (const UiBatch& b : list.batches) {
    if (b.source != UiBatch::Source::Font || !b.atlas) continue;
    const GlyphAtlas& a = *b.atlas;
    for (size_t q = 0; q + 5 < b.vertices.size(); q += 6) {
      float u0 = 1, v0 = 1, u1 = 0, v1 = 0;
      for (size_t k = q; k < q + 6; ++k) {
        u0 = std::min(u0, b.vertices[k].uv.x), u1 = std::max(u1, b.vertices[k].uv.x);
        v0 = std::min(v0, b.vertices[k].uv.y), v1 = std::max(v1, b.vertices[k].uv.y);
      }
      std::vector<uint8_t> box;
      for (int y = std::lround(v0 * a.height); y < std::lround(v1 * a.height); ++y)
        for (int x = std::lround(u0 * a.width); x < std::lround(u1 * a.width); ++x)
          box.push_back(a.pixels[static_cast<size_t>(y) * a.width + x]);
      out.push_back(std::move(box));
    }
  }
  return out;
}

TEST(TextRelayout, ALabelKeptAcrossAFullAtlasSamplesItsGlyphsInTheNewAtlas) {
  Fixture f;
  // Glyphs of about 700 pixels: two sets of eight fit in the 2048-pixel atlas, three do not.
  const int size = static_cast<int>(700 / f.ui.CanvasScale());
  auto big = [&](const char* name, const char* letters) {
    GameObject* o = f.Rect(name, nullptr, {0, 0}, {1, 1}, {0, 0});
    Text* t = o->AddComponent<Text>();
    t->text = letters;
    t->fontSize = size;
    return o;
  };
  GameObject* first = big("First", "ABCDEFGH");
  GameObject* second = big("Second", "IJKLMNOP");
  GameObject* third = big("Third", "QRSTUVWX");
  GameObject* label = f.Rect("Label", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 100});
  label->AddComponent<Text>()->text = "$0 Kg";
  third->SetActive(false);
  f.engine.RunFrame();
  UiDrawList list;
  f.ui.BuildDrawList(list);
  // The third set does not fit beside the other two: the atlas starts afresh with this frame's
  // glyphs, the label's among them.
  first->SetActive(false);
  second->SetActive(false);
  third->SetActive(true);
  f.engine.RunFrame();
  f.ui.BuildDrawList(list);
  UiSystem fresh{f.input};
  UiDrawList reference;
  fresh.BuildDrawList(reference);
  const auto seen = SampledGlyphs(list), expected = SampledGlyphs(reference);
  EXPECT_EQ(seen.size(), 8u + 4u) << "the third set and the label, all drawn";
  EXPECT_EQ(TextGeometry(list), TextGeometry(reference));
  EXPECT_TRUE(seen == expected) << "every glyph samples its own picture";
}

}  // namespace
}  // namespace sb
