#include <gtest/gtest.h>

#include "platform/render/overlay.h"
#include "platform/ui/raster.h"
#include "ui_fixture.h"

using namespace sb;
using namespace sb::testui;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb At(const RgbaImage& img, Vector2 p) {
  const uint8_t* px = img.At(static_cast<int>(p.x), static_cast<int>(p.y));
  return {px[0], px[1], px[2]};
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8; }

}  // namespace

// The fixture canvas: a caption, three filled bars and a four-colour sprite, drawn to a PNG that
// is kept next to the test binary (ui_fixture.png) for people to look at.
TEST(Picture, FixtureCanvasShowsLegibleTextAndTheRightFillAmounts) {
  Fixture f;
  f.input.SetScreenSize(540, 960);  // half the reference: 1 pixel = 2 canvas units
  const Rgb bg{20, 20, 40};
  f.Panel("Background", nullptr, {1080, 1920}, {0, 0}, Color::Hex(0x141428));

  GameObject* caption = f.Rect("LevelText", nullptr, {0, 1}, {1, 1}, {0, 200}, {0, -150});
  auto* text = caption->AddComponent<Text>();
  text->text = "LEVEL 3 \xE2\x80\x94 \xC3\x87\xC4\xB1\xC4\x9F \xC3\x9C\xC5\x9E 1234$";  // "LEVEL 3 — Çığ ÜŞ 1234$"
  text->font = "DejaVuSans-Bold";
  text->fontSize = 90;
  text->color = Color::White();
  GameObject* small = f.Rect("Log", nullptr, {0, 1}, {1, 1}, {-80, 300}, {0, -400});
  auto* log = small->AddComponent<Text>();
  log->text = "Ladder Giris: bindi, indi. Money +15 each tick; the level bar runs down toward the finish.";
  log->fontSize = 44;
  log->alignment = "UpperLeft";

  auto bar = [&](const char* name, Vector2 size, Vector2 pos, uint32_t hex, const char* method, const char* origin,
                 float fill) {
    Image* img = f.Panel(name, nullptr, size, pos, Color::Hex(hex))->GetComponent<Image>();
    img->fillMethod = method;
    img->fillOrigin = origin;
    img->SetFillAmount(fill);
    return img;
  };
  bar("LevelBar", {800, 80}, {0, 200}, 0x20C040, "Horizontal", "Left", 0.5f);
  bar("Tank", {120, 600}, {-350, -350}, 0x3060FF, "Vertical", "Bottom", 0.25f);
  bar("Dial", {400, 400}, {150, -350}, 0xE03030, "Radial", "Top", 0.75f);
  // 2x2 sprite, rows top to bottom: red, green / blue, yellow.
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "Quad";
  sprite->width = sprite->height = 2;
  sprite->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  Image* pic = f.Panel("Picture", nullptr, {200, 200}, {300, 200 + 300})->GetComponent<Image>();
  pic->sprite = sprite;
  f.engine.RunFrame();

  UiDrawList list;
  f.ui.BuildDrawList(list);
  RgbaImage img = RasterizeDrawList(list, 540, 960, Color::Black());
  std::string error;
  ASSERT_TRUE(WritePng(std::string(SB_TEST_OUTPUT_DIR) + "/ui_fixture.png", img, &error)) << error;

  // Canvas offsets from the centre to pixels.
  auto P = [&](float x, float y) { return f.FromCenter({x, y}); };
  // Horizontal bar at half: the left part green, the right part background.
  EXPECT_TRUE(Near(At(img, P(-300, 200)), {32, 192, 64}));
  EXPECT_TRUE(Near(At(img, P(-20, 200)), {32, 192, 64}));
  EXPECT_TRUE(Near(At(img, P(20, 200)), bg));
  EXPECT_TRUE(Near(At(img, P(300, 200)), bg));
  // Tank at a quarter from the bottom (600 tall, bottom at -650).
  EXPECT_TRUE(Near(At(img, P(-350, -640)), {48, 96, 255}));
  EXPECT_TRUE(Near(At(img, P(-350, -510)), {48, 96, 255}));
  EXPECT_TRUE(Near(At(img, P(-350, -490)), bg));
  EXPECT_TRUE(Near(At(img, P(-350, -100)), bg));
  // Dial three quarters clockwise from the top: the upper-left quadrant stays empty.
  const Rgb red{224, 48, 48};
  EXPECT_TRUE(Near(At(img, P(150 + 100, -350 + 100)), red));
  EXPECT_TRUE(Near(At(img, P(150 + 100, -350 - 100)), red));
  EXPECT_TRUE(Near(At(img, P(150 - 100, -350 - 100)), red));
  EXPECT_TRUE(Near(At(img, P(150 - 100, -350 + 100)), bg));
  // The sprite keeps its orientation.
  EXPECT_TRUE(Near(At(img, P(250, 550)), {255, 0, 0}));
  EXPECT_TRUE(Near(At(img, P(350, 550)), {0, 255, 0}));
  EXPECT_TRUE(Near(At(img, P(250, 450)), {0, 0, 255}));
  EXPECT_TRUE(Near(At(img, P(350, 450)), {255, 255, 0}));

  // The caption: white strokes, centred, within its 200-unit band below the top.
  int lit = 0, minX = 10000, maxX = -1;
  Vector2 top = P(0, 960 - 50), bottom = P(0, 960 - 250);
  for (int y = static_cast<int>(bottom.y); y < static_cast<int>(top.y); ++y)
    for (int x = 0; x < 540; ++x) {
      Rgb c = At(img, {static_cast<float>(x), static_cast<float>(y)});
      if (c.r > 200 && c.g > 200 && c.b > 200) {
        ++lit;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  EXPECT_GT(lit, 800);
  EXPECT_NEAR((minX + maxX) / 2.0, 270, 6) << "centred";
  EXPECT_LT(maxX - minX, 530);
}

TEST(Picture, EachFrameTheUiGoesToTheRenderersOverlayCountedFromTheTop) {
  Fixture f;
  Overlay2D::Clear();
  // A 108x192-unit image in the bottom-left corner: a tenth of the reference each way.
  f.Rect("Corner", nullptr, {0, 0}, {0, 0}, {108, 192}, {0, 0}, {0, 0})->AddComponent<Image>();
  f.engine.RunFrame();
  const auto& v = Overlay2D::Vertices();
  ASSERT_EQ(v.size(), 6u);
  const float s = f.ui.CanvasScale(), H = static_cast<float>(f.input.screenHeight());
  float minY = 1e9f, maxY = -1e9f, maxX = -1e9f;
  for (auto& p : v) {
    minY = std::min(minY, p.position.y);
    maxY = std::max(maxY, p.position.y);
    maxX = std::max(maxX, p.position.x);
  }
  EXPECT_NEAR(maxY, H, 1e-3f);
  EXPECT_NEAR(minY, H - 192 * s, 1e-3f);
  EXPECT_NEAR(maxX, 108 * s, 1e-3f);
  Overlay2D::Clear();
}

namespace {
// Pixels in a band of the image (y from the bottom) darker than mid grey.
int CountDark(const RgbaImage& img, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.width; ++x)
      if (At(img, {static_cast<float>(x), static_cast<float>(y)}).r < 128) ++n;
  return n;
}
}  // namespace

// A white caption on a white floor is invisible; its dark rim is what reads. The rim lies around
// the strokes, so a wider rim darkens more pixels, and no rim leaves the band pure white.
TEST(Picture, AnOutlinedCaptionReadsOnAFloorOfItsOwnColour) {
  int dark[3] = {};
  const float widths[3] = {0, 3, 8};
  for (int i = 0; i < 3; ++i) {
    Fixture f;
    f.input.SetScreenSize(540, 960);
    f.Panel("Floor", nullptr, {1080, 1920}, {0, 0}, Color::White());
    auto* text = f.Rect("LevelText", nullptr, {0, 0.5f}, {1, 0.5f}, {0, 200})->AddComponent<Text>();
    text->text = "LEVEL 1";
    text->fontSize = 90;
    text->color = Color::White();
    text->outlineColor = Color::Black();
    text->outlineWidth = widths[i];
    f.engine.RunFrame();
    UiDrawList list;
    f.ui.BuildDrawList(list);
    RgbaImage img = RasterizeDrawList(list, 540, 960, Color::Black());
    dark[i] = CountDark(img, 430, 530);
    EXPECT_EQ(CountDark(img, 0, 380), 0) << "the rim stays with the text, width " << widths[i];
  }
  EXPECT_EQ(dark[0], 0);
  EXPECT_GT(dark[1], 300);
  EXPECT_GT(dark[2], dark[1] * 3 / 2);
}

// A disabled button is grey and opaque whatever lies behind it: on a dark and on a light floor it
// shows the same colour, and that colour has no hue left. Enabled it shows its own colour.
TEST(Picture, ADisabledButtonLooksGreyOnAnyBackground) {
  const Color floors[] = {Color::Hex(0x101010), Color::Hex(0xF0F0F0), Color::Hex(0x30C040)};
  Rgb seen[3];
  for (int i = 0; i < 3; ++i) {
    for (bool enabled : {false, true}) {
      Fixture f;
      f.input.SetScreenSize(540, 960);
      f.Panel("Floor", nullptr, {1080, 1920}, {0, 0}, floors[i]);
      GameObject* o = f.Panel("ChangeLength", nullptr, {300, 200}, {0, 0}, Color(0.2f, 0.55f, 0.95f, 1));
      o->AddComponent<Button>()->interactable = enabled;
      f.engine.RunFrame();
      UiDrawList list;
      f.ui.BuildDrawList(list);
      RgbaImage img = RasterizeDrawList(list, 540, 960, Color::Black());
      Rgb c = At(img, f.FromCenter({0, 0}));
      if (enabled) {
        EXPECT_TRUE(Near(c, {51, 140, 242})) << c.r << "," << c.g << "," << c.b;
        continue;
      }
      seen[i] = c;
      EXPECT_LT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 6) << "no hue left";
    }
  }
  EXPECT_TRUE(Near(seen[0], seen[1]) && Near(seen[1], seen[2])) << "the background does not show through";
}
