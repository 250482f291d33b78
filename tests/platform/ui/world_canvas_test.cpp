// World-space canvases: placement through a known camera, hiding, ordering, and that they take no
// presses. Expected pixels come from the pinhole formula, not from the engine's matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "platform/render/overlay.h"
#include "platform/render/render_components.h"
#include "platform/ui/raster.h"
#include "ui_fixture.h"

using namespace sb;
using namespace sb::testui;

namespace {

constexpr float kFov = 60;
constexpr int kW = 390, kH = 844;

// Screen pixel (origin bottom-left) of a point given in the frame of a camera at the origin
// looking along +z, y up.
Vector2 Pinhole(Vector3 p) {
  const float t = std::tan(kFov * 0.5f * kDeg2Rad), aspect = static_cast<float>(kW) / kH;
  return {kW * 0.5f * (1 + p.x / (p.z * t * aspect)), kH * 0.5f * (1 + p.y / (p.z * t))};
}

struct World : Fixture {
  Camera* camera = nullptr;

  World() {
    RegisterRenderComponents();
    input.SetScreenSize(kW, kH);
    GameObject* cam = engine.scene().CreateObject("Main Camera");
    cam->tag = "MainCamera";
    camera = cam->AddComponent<Camera>();
    camera->fieldOfView = kFov;
  }

  Canvas* WorldCanvas(const std::string& name, Vector3 position, Vector2 size, float ppu = 100,
                      GameObject* parent = nullptr) {
    GameObject* o = engine.scene().CreateObject(name, parent ? parent->transform() : nullptr);
    o->transform()->SetLocalPosition(position);
    auto* c = o->AddComponent<Canvas>();
    c->renderMode = "WorldSpace";
    c->worldSize = {size.x, size.y, 0};
    c->pixelsPerUnit = ppu;
    return c;
  }
  // A centred w x h image at pos, in canvas units, under parent.
  Image* Box(GameObject* parent, Vector2 size, Vector2 pos, Color c) {
    return Panel("Box", parent, size, pos, c)->GetComponent<Image>();
  }
  UiDrawList Draw() {
    engine.RunFrame();
    UiDrawList list;
    ui.BuildDrawList(list);
    return list;
  }
};

std::vector<UiVertex> AllVertices(const UiDrawList& list) {
  std::vector<UiVertex> v;
  for (const UiBatch& b : list.batches) v.insert(v.end(), b.vertices.begin(), b.vertices.end());
  return v;
}

int ErrorsStartingWith(const LogCapture& log, const std::string& prefix) {
  int n = 0;
  for (const LogLine& l : log.Lines()) n += l.level == LogLevel::Error && l.text.starts_with(prefix);
  return n;
}

bool HasVertexNear(const std::vector<UiVertex>& verts, Vector2 p, float tol) {
  for (const UiVertex& v : verts)
    if (std::fabs(v.position.x - p.x) < tol && std::fabs(v.position.y - p.y) < tol) return true;
  return false;
}

struct PlacementCase {
  const char* name;
  Vector3 parentPosition;  // the canvas hangs under a parent object when not zero
  Vector3 canvasPosition;
  float yaw;                // the canvas object's rotation about y, degrees
  float scale;              // the canvas object's own scale (as a highlight tween would set it)
  Vector2 boxPosition;      // canvas units
};

// Test listings and failure messages name the case.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class WorldPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The corners of an image in a world canvas land where the pinhole camera puts the corresponding
// world points: the canvas is its object's x-y plane, 1 / pixelsPerUnit world units a canvas unit,
// times the object's own scale, and its transform stays as the scene set it.
TEST_P(WorldPlacement, ImageCornersLandAtTheirProjectedPixels) {
  const PlacementCase& c = GetParam();
  World w;
  GameObject* parent = nullptr;
  if (!(c.parentPosition == Vector3{})) {
    parent = w.engine.scene().CreateObject("Zone");
    parent->transform()->SetPosition(c.parentPosition);
  }
  Canvas* canvas = w.WorldCanvas("Label", c.canvasPosition, {2, 1}, 100, parent);
  Transform* t = canvas->transform();
  t->SetLocalEulerAngles({0, c.yaw, 0});
  t->SetLocalScale({c.scale, c.scale, c.scale});
  w.Box(canvas->gameObject(), {20, 20}, c.boxPosition, Color::White());
  auto verts = AllVertices(w.Draw());
  ASSERT_EQ(verts.size(), 6u);

  EXPECT_EQ(t->localPosition(), c.canvasPosition) << "the layout left the canvas where it was";
  EXPECT_NEAR(t->localScale().x, c.scale, 1e-6f);
  // The canvas's x axis after a turn by yaw about y (+z toward +x); y stays up.
  const float yr = c.yaw * kDeg2Rad;
  const Vector3 ax{std::cos(yr), 0, -std::sin(yr)}, ay{0, 1, 0};
  const Vector3 origin = c.parentPosition + c.canvasPosition;
  for (Vector2 corner : {Vector2{-10, -10}, Vector2{-10, 10}, Vector2{10, 10}, Vector2{10, -10}}) {
    Vector2 u = (c.boxPosition + corner) * (c.scale / 100);
    Vector2 expected = Pinhole(origin + ax * u.x + ay * u.y);
    EXPECT_TRUE(HasVertexNear(verts, expected, 0.05f)) << c.name << ": no vertex at " << expected.x << ", " << expected.y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, WorldPlacement,
    ::testing::Values(PlacementCase{"RootStraightAhead", {}, {0, 0, 10}, 0, 1, {50, 0}},
                      PlacementCase{"RootOffToTheSideAndTurned", {}, {1, 2, 8}, 30, 1, {50, 20}},
                      PlacementCase{"NestedAndScaled", {0, -1, 12}, {0, 1, 0}, 0, 2, {25, -25}},
                      PlacementCase{"NestedTurnedAndScaled", {-2, 0, 9}, {0, 0.5f, 1}, -40, 1.15f, {-60, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// A label's glyphs sit on its rectangle's centre and are as tall on screen as the font size in
// world units seen from that distance: twice as far, half as tall. They are rasterised at about
// the size they show, so they stay crisp.
TEST(WorldText, LabelIsCentredAndSizedByItsDistance) {
  float heights[2] = {};
  const float distances[2] = {10, 20};
  for (int i = 0; i < 2; ++i) {
    World w;
    Canvas* canvas = w.WorldCanvas("Sign", {0, 0, distances[i]}, {4, 2});
    GameObject* o = w.Rect("Price", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 80}, {-50, 30});
    auto* text = o->AddComponent<Text>();
    text->text = "88";
    text->fontSize = 40;  // 0.4 world units
    UiDrawList list = w.Draw();
    ASSERT_EQ(list.batches.size(), 1u);
    ASSERT_EQ(list.batches[0].source, UiBatch::Source::Font);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const UiVertex& v : list.batches[0].vertices) {
      x0 = std::min(x0, v.position.x), y0 = std::min(y0, v.position.y);
      x1 = std::max(x1, v.position.x), y1 = std::max(y1, v.position.y);
    }
    const Vector2 centre = Pinhole({-0.5f, 0.3f, distances[i]});
    const float em = Pinhole({0, 0.4f, distances[i]}).y - Pinhole({0, 0, distances[i]}).y;
    EXPECT_NEAR((x0 + x1) * 0.5f, centre.x, 1.5f) << distances[i];
    EXPECT_NEAR((y0 + y1) * 0.5f, centre.y, 0.25f * em) << distances[i];
    // Digits stand about three quarters of the em.
    heights[i] = y1 - y0;
    EXPECT_GT(heights[i], 0.55f * em) << distances[i];
    EXPECT_LT(heights[i], 0.9f * em) << distances[i];
    // Each glyph quad (six vertices: 00 01 11, 00 11 10) covers as many screen pixels across as
    // it takes from the atlas.
    const auto& v = list.batches[0].vertices;
    const float atlasWidth = static_cast<float>(list.batches[0].atlas->width);
    ASSERT_EQ(v.size(), 12u);
    for (size_t q = 0; q < v.size(); q += 6) {
      float onScreen = v[q + 2].position.x - v[q].position.x;
      float inAtlas = (v[q + 2].uv.x - v[q].uv.x) * atlasWidth;
      EXPECT_NEAR(inAtlas / onScreen, 1.0f, 0.15f) << distances[i];
    }
  }
  EXPECT_NEAR(heights[1] / heights[0], 0.5f, 0.08f);
}

struct HiddenCase {
  const char* name;
  Vector3 position;
  float yaw;
  bool shown;
};

// Test listings and failure messages name the case.
void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }

class WorldHiding : public ::testing::TestWithParam<HiddenCase> {};

// Only a canvas wholly in front of the near plane, partly on screen and nearer than the far plane
// is drawn; the first case is the control.
TEST_P(WorldHiding, CanvasesOutOfViewSubmitNothing) {
  const HiddenCase& c = GetParam();
  World w;
  Canvas* canvas = w.WorldCanvas("Label", c.position, {2, 1});
  canvas->transform()->SetEulerAngles({0, c.yaw, 0});
  w.Box(canvas->gameObject(), {200, 100}, {}, Color::White());
  auto text = w.Rect("Price", canvas->gameObject(), {0, 0}, {1, 1}, {0, 0})->AddComponent<Text>();
  text->text = "50";
  UiDrawList list = w.Draw();
  EXPECT_EQ(list.TriangleCount() > 0, c.shown) << c.name;
  // What the UI submits to the overlay is the same.
  Overlay2D::Clear();
  w.engine.RunFrame();
  EXPECT_EQ(!Overlay2D::Vertices().empty(), c.shown) << c.name;
  Overlay2D::Clear();
}

INSTANTIATE_TEST_SUITE_P(Canvases, WorldHiding,
                         ::testing::Values(HiddenCase{"InFront", {0, 0, 10}, 0, true},
                                           HiddenCase{"BehindTheCamera", {0, 0, -10}, 0, false},
                                           HiddenCase{"AcrossTheNearPlane", {0, 0, 0.5f}, 90, false},
                                           HiddenCase{"OffScreenToTheRight", {40, 0, 10}, 0, false},
                                           HiddenCase{"BeyondTheFarPlane", {0, 0, 1500}, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldCanvas, NothingIsDrawnWithoutACamera) {
  World w;
  Destroy(w.camera->gameObject());
  w.engine.RunFrame();
  Canvas* canvas = w.WorldCanvas("Label", {0, 0, 10}, {2, 1});
  w.Box(canvas->gameObject(), {200, 100}, {}, Color::White());
  EXPECT_EQ(w.Draw().TriangleCount(), 0u);
}

// Colours in the order their vertices were drawn, repeats folded.
std::vector<uint32_t> ColourOrder(const UiDrawList& list) {
  std::vector<uint32_t> out;
  for (const UiVertex& v : AllVertices(list)) {
    uint32_t c = (mathf::RoundToInt(v.color.r * 255) << 16) | (mathf::RoundToInt(v.color.g * 255) << 8) |
                 mathf::RoundToInt(v.color.b * 255);
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

// World canvases draw far to near whatever order they were made in, and all before the screen
// UI; turning the camera round turns their order round.
TEST(WorldCanvas, DrawsFarToNearThenTheScreenUi) {
  World w;
  const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, yellow = 0xffff00;
  auto make = [&](const char* name, float z, uint32_t colour) {
    Canvas* c = w.WorldCanvas(name, {0, 0, z}, {2, 2});
    w.Box(c->gameObject(), {100, 100}, {}, Color::Hex(colour));
  };
  w.Panel("Hud", nullptr, {200, 200}, {0, 600}, Color::Hex(yellow));
  make("Near", 5, red);
  make("Far", 20, blue);
  make("Middle", 10, green);
  EXPECT_EQ(ColourOrder(w.Draw()), (std::vector<uint32_t>{blue, green, red, yellow}));

  w.camera->transform()->SetPosition({0, 0, 30});
  w.camera->transform()->SetEulerAngles({0, 180, 0});
  EXPECT_EQ(ColourOrder(w.Draw()), (std::vector<uint32_t>{red, green, blue, yellow}));
}

// A world-space button and image drawn over the joystick's area and over empty screen take no
// press: the joystick still gets its press there, and the button never clicks.
TEST(WorldCanvas, TakesNoPresses) {
  World w;
  Joystick* stick = w.MakeJoystick();
  Canvas* canvas = w.WorldCanvas("Billboard", {0, 0, 5}, {6, 10});
  const Color pink = Color::Hex(0xff40c0);
  GameObject* low = w.Panel("LowButton", canvas->gameObject(), {300, 300}, {0, -250}, pink);
  low->AddComponent<Button>()->AddOnClick(w.target->gameObject(), "PlayButton");
  GameObject* high = w.Panel("HighButton", canvas->gameObject(), {300, 300}, {0, 250}, pink);
  high->AddComponent<Button>()->AddOnClick(w.target->gameObject(), "RestartButton");
  UiDrawList list = w.Draw();

  const Vector2 lowAt = Pinhole({0, -2.5f, 5}), highAt = Pinhole({0, 2.5f, 5});
  ASSERT_LT(lowAt.y, kH * 0.5f);  // over the joystick's area
  RgbaImage img = RasterizeDrawList(list, kW, kH, Color::Black());
  for (Vector2 p : {lowAt, highAt}) {
    const uint8_t* px = img.At(static_cast<int>(p.x), static_cast<int>(p.y));
    ASSERT_EQ(px[0], 255) << "the world buttons are drawn there";
    ASSERT_EQ(px[2], 192);
  }

  EXPECT_EQ(w.ui.PressTargetAt(lowAt), stick);
  EXPECT_EQ(w.ui.RaycastTop(highAt), nullptr);
  w.Tap(highAt);
  w.input.Queue(InputEvent::Down(0, lowAt));
  w.input.Queue(InputEvent::Move(0, lowAt + Vector2{60, 0}));
  w.engine.RunFrame();
  EXPECT_TRUE(stick->isHeld());
  EXPECT_GT(stick->Horizontal(), 0.1f);
  w.input.Queue(InputEvent::Up(0, lowAt));
  w.engine.RunFrame();
  EXPECT_TRUE(w.target->calls.empty());
  EXPECT_TRUE(w.ui.ActiveButtons().empty()) << "world buttons are not among the pressable ones";
}

// A world canvas below a screen canvas is not part of the screen UI: the screen layout leaves
// it and its contents alone, and it is drawn once, projected from where its transform puts it.
TEST(WorldCanvas, NestedUnderAScreenCanvasIsDrawnOnceInTheWorld) {
  World w;
  Canvas* nested = w.WorldCanvas("Nested", {0, 0, 0}, {1, 1}, 100, w.canvas);
  // A centred box, then moved 10 canvas units right as other code would move it.
  Image* box = w.Box(nested->gameObject(), {40, 40}, {}, Color::White());
  w.engine.RunFrame();
  box->transform()->SetLocalPosition({10, 0, 0});
  w.engine.RunFrame();
  // Ten units ahead of the nested canvas, wherever the screen canvas put it.
  const Vector3 at = nested->transform()->position();
  w.camera->transform()->SetPosition({at.x, at.y, at.z - 10});
  UiDrawList list = w.Draw();
  EXPECT_EQ(list.TriangleCount(), 2u);
  EXPECT_TRUE(nested->transform()->localPosition() == Vector3{});
  EXPECT_TRUE(box->transform()->localPosition() == (Vector3{10, 0, 0}));
  // The screen canvas scales its subtree by the canvas scale; the box's right edge is 30 canvas
  // units right of the nested canvas's origin.
  const float s = w.ui.CanvasScale();
  auto verts = AllVertices(list);
  EXPECT_TRUE(HasVertexNear(verts, Pinhole({0.3f * s, 0.2f * s, 10}), 0.05f));
}

TEST(WorldCanvas, BadSettingsLogOneErrorEach) {
  World w;
  LogCapture log;
  Canvas* odd = w.WorldCanvas("OddMode", {0, 0, 10}, {2, 1});
  odd->renderMode = "World";
  w.Box(odd->gameObject(), {20, 20}, {}, Color::White());
  Canvas* flat = w.WorldCanvas("NoSize", {0, 0, 10}, {0, 1});
  w.Box(flat->gameObject(), {20, 20}, {}, Color::White());
  Canvas* nan = w.WorldCanvas("NanUnits", {0, 0, 10}, {2, 1}, std::nanf(""));
  w.Box(nan->gameObject(), {20, 20}, {}, Color::White());
  UiDrawList list;
  for (int i = 0; i < 3; ++i) list = w.Draw();
  EXPECT_EQ(ErrorsStartingWith(log, "UI: canvas OddMode: renderMode \"World\""), 1);
  EXPECT_EQ(ErrorsStartingWith(log, "UI: canvas NoSize: worldSize and pixelsPerUnit must be positive"), 1);
  EXPECT_EQ(ErrorsStartingWith(log, "UI: canvas NanUnits: worldSize and pixelsPerUnit must be positive"), 1);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 3);
  // The odd one is a screen canvas: its box is drawn in canvas pixels around its transform; the
  // other two draw nothing.
  EXPECT_EQ(list.TriangleCount(), 2u);
}

}  // namespace
