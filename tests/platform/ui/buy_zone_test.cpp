// The buy-zone prefabs' signs as world-space canvases: the price label and the fill show on the
// pad, reached by the child indices the zone code uses, and drawn offscreen for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/render/texture.h"
#include "platform/scene/resources.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/graphics_backend.h"
#include "player/buy_zone.h"
#include "tests/fixtures/scene_query.h"

using namespace sb;

namespace {

namespace fs = std::filesystem;

struct ZoneScene {
  Engine engine;
  InputSystem input;
  UiSystem ui{input};
  Camera* camera = nullptr;

  ZoneScene() {
    input.SetScreenSize(390, 844);
    RegisterRenderComponents();
    RegisterPhysicsComponents();
    RegisterUiComponents();
    RegisterSceneAssetKinds();
    RegisterRenderAssetKinds();
    engine.AddSystem(&input);
    engine.AddSystem(&ui);
    GameObject* cam = engine.scene().CreateObject("Main Camera");
    cam->tag = "MainCamera";
    // As the game's camera: looking along +x and down, so screen right is world -z.
    cam->transform()->SetPosition({-5, 5, 0});
    cam->transform()->SetEulerAngles({45, 90, 0});
    camera = cam->AddComponent<Camera>();
  }
  ~ZoneScene() {
    engine.RemoveSystem(&ui);
    engine.RemoveSystem(&input);
  }

  GameObject* Prefab(const std::string& path) {
    std::vector<SceneError> errors;
    GameObject* o = InstantiatePrefab(path, engine.scene(), nullptr, &errors);
    EXPECT_NE(o, nullptr) << (errors.empty() ? "" : errors[0].Text());
    EXPECT_TRUE(errors.empty()) << errors[0].Text();
    return o;
  }

  Vector2 Screen(Vector3 world) const {
    Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
};

// The sign and its parts as the zone handlers reach them.
struct Zone {
  Transform* sign = nullptr;
  Text* label = nullptr;
  Image* fill = nullptr;

  static Zone Of(Transform* g) {
    const BuyZone parts = BuyZone::OfGroup(g);
    return {parts.sign(), parts.priceLabel(), parts.fill()};
  }
};

struct ZonePrefab {
  const char* name;
  const char* path;
  int groupChild;  // G under the prefab root; -1: the root itself
  const char* price;
  const char* what;  // the sign's name for the zone
};

// Test listings and failure messages name the case.
void PrintTo(const ZonePrefab& c, std::ostream* os) { *os << c.name; }

class BuyZoneSign : public ::testing::TestWithParam<ZonePrefab> {};

struct Box2 {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void Add(Vector2 p) { x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y); }
  Vector2 Centre() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
  bool Empty() const { return x1 < x0; }
};

// The sign is a flat world-space canvas on the pad, upright for the camera: the price label is
// drawn at the pad's centre with the zone's name above it, the fill not at all while empty and,
// half full (clockwise from the top), over the right half of the pad only; the highlight's scale
// grows the ring around the same centre.
TEST_P(BuyZoneSign, LabelAndFillShowOnThePad) {
  const ZonePrefab& p = GetParam();
  ZoneScene s;
  GameObject* root = s.Prefab(p.path);
  ASSERT_NE(root, nullptr);
  Transform* g = p.groupChild < 0 ? root->transform() : root->transform()->GetChild(p.groupChild);
  Zone z = Zone::Of(g);
  ASSERT_NE(z.label, nullptr);
  ASSERT_NE(z.fill, nullptr);
  EXPECT_EQ(z.label->GetText(), p.price);
  auto* canvas = z.sign->gameObject()->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->isWorldSpace());
  const Vector3 centre = z.sign->position();
  const Vector2 centrePx = s.Screen(centre);
  Transform* what = z.sign->Find("What");
  ASSERT_NE(what, nullptr) << "the sign says what it sells";
  EXPECT_EQ(what->gameObject()->GetComponent<Text>()->GetText(), p.what);

  auto draw = [&](Box2* label, Box2* fill, std::vector<Vector2>* fillPoints) {
    s.engine.RunFrame();
    UiDrawList list;
    s.ui.BuildDrawList(list);
    for (const UiBatch& b : list.batches)
      for (const UiVertex& v : b.vertices) {
        if (b.source == UiBatch::Source::Font) label->Add(v.position);
        // The fill is the only opaque warm colour on the sign.
        if (b.source == UiBatch::Source::Sprite && v.color.a > 0.9f && v.color.b < 0.5f) {
          fill->Add(v.position);
          if (fillPoints) fillPoints->push_back(v.position);
        }
      }
  };

  Box2 label, fill, named, ignored;
  draw(&named, &ignored, nullptr);
  what->gameObject()->SetActive(false);
  draw(&label, &fill, nullptr);
  ASSERT_FALSE(label.Empty());
  EXPECT_TRUE(fill.Empty()) << "an empty fill draws nothing";
  EXPECT_NEAR(label.Centre().x, centrePx.x, 3);
  EXPECT_NEAR(label.Centre().y, centrePx.y, 6);
  EXPECT_GT(named.y1, label.y1 + 10) << "the name reads above the price";

  // The pad's top face on screen.
  Box2 pad;
  for (float x : {-1.2f, 1.2f})
    for (float zz : {-1.2f, 1.2f}) pad.Add(s.Screen(centre + Vector3{x, 0.03f, zz}));

  z.fill->SetFillAmount(0.5f);
  Box2 half;
  std::vector<Vector2> points;
  draw(&ignored, &half, &points);
  ASSERT_FALSE(half.Empty());
  EXPECT_GT(half.x0, pad.x0);
  EXPECT_LT(half.x1, pad.x1);
  EXPECT_GT(half.y0, pad.y0);
  EXPECT_LT(half.y1, pad.y1);
  // The canvas's x is the world's -z, which this camera shows to the right.
  for (Vector2 q : points) EXPECT_GT(q.x, centrePx.x - 0.5f);
  EXPECT_GT(half.x1 - centrePx.x, 0.3f * (pad.x1 - pad.x0));

  // Highlighted: the sign scaled up by 1.15 about its own origin.
  z.sign->SetLocalScale({1.15f, 1.15f, 1.15f});
  Box2 big;
  draw(&ignored, &big, nullptr);
  EXPECT_NEAR((big.x1 - centrePx.x) / (half.x1 - centrePx.x), 1.15f, 0.03f);
}

INSTANTIATE_TEST_SUITE_P(Prefabs, BuyZoneSign,
                         ::testing::Values(ZonePrefab{"Ladder", "prefabs/LadderZone.json", -1, "50", "LADDER"},
                                           ZonePrefab{"Boat", "prefabs/BoatZone.json", 2, "60", "BOAT"},
                                           ZonePrefab{"Bridge", "prefabs/BridgeZone.json", -1, "80", "BRIDGE"}),
                         [](const auto& info) { return std::string(info.param.name); });

float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// The ladder zone drawn offscreen with its fill at 60%: the filled part of the ring is the fill's
// colour, the unfilled part is not, and the price is white on the pad. The picture is kept next to
// the test binary (buy_zone.png).
TEST(BuyZonePicture, LadderZoneWithAFillUnderway) {
  ZoneScene s;
  std::unique_ptr<GraphicsBackend> gfx = GraphicsBackend::CreateOffscreen(s.engine, 390, 844);
  ASSERT_TRUE(gfx->hasGL()) << "no GL context through EGL";
  s.camera->transform()->SetPosition({-3.6f, 4.2f, 0});
  s.camera->transform()->SetEulerAngles({50, 90, 0});
  GameObject* light = s.engine.scene().CreateObject("Light");
  light->transform()->SetEulerAngles({50, 30, 0});
  light->AddComponent<Light>();
  GameObject* ground = s.engine.scene().CreateObject("Ground");
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube({30, 1, 30});
  ground->AddComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(Color::Hex(0x7cc46a), "Grass");
  GameObject* root = s.Prefab("prefabs/LadderZone.json");
  ASSERT_NE(root, nullptr);
  Zone z = Zone::Of(root->transform());
  z.fill->SetFillAmount(0.6f);
  s.engine.RunFrames(2);

  const fs::path path = fs::path(SB_TEST_OUTPUT_DIR) / "buy_zone.png";
  fs::remove(path);
  ASSERT_TRUE(gfx->TakeScreenshot(path.string()));
  TexturePtr shot = LoadTextureFile(path.string());
  ASSERT_TRUE(shot && !shot->isPlaceholder);
  auto at = [&](Vector3 world) {
    Vector2 p = s.Screen(world);
    return shot->GetPixel(static_cast<int>(p.x), shot->height() - 1 - static_cast<int>(p.y));
  };
  // On the ring's middle line (radius 0.95 world units): 90 degrees clockwise from the top (the
  // canvas's right, world -z) is inside 60%, 270 degrees is not.
  const Vector3 c = z.sign->position() + Vector3{0, 0.04f, 0};
  Color filled = at(c + Vector3{0, 0, -0.95f}), empty = at(c + Vector3{0, 0, 0.95f});
  EXPECT_GT(filled.r, 0.85f);
  EXPECT_GT(filled.g, 0.7f);
  EXPECT_LT(filled.b, 0.45f);
  EXPECT_GT(empty.b, filled.b + 0.2f) << "the unfilled part shows the pad through the faint ring";
  // Some pixel of the label is white.
  Vector2 lp = s.Screen(c);
  float brightest = 0;
  for (int dy = -12; dy <= 12; ++dy)
    for (int dx = -20; dx <= 20; ++dx)
      brightest = std::max(brightest, Luma(shot->GetPixel(static_cast<int>(lp.x) + dx,
                                                          shot->height() - 1 - static_cast<int>(lp.y) + dy)));
  EXPECT_GT(brightest, 0.9f);
  gfx.reset();
}

}  // namespace
