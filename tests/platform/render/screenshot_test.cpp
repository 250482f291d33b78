// Pictures: the fixture scene drawn offscreen (and in a window under Xvfb), written as PNG and
// read back. These need a GL context (Mesa's llvmpipe through EGL is enough).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/render/mesh_io.h"
#include "platform/render/overlay.h"
#include "platform/render/particle_system.h"
#include "platform/window/graphics_backend.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/render/fixture_scene.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

// The pictures go to a folder of this test process's own (SB_KEEP_TEST_FILES=1 keeps it).
std::string TempPng(const std::string& name) {
  static const test::TempDir dir("sb_render_shots");
  return dir.File(name);
}

float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// Mean colour of a (2r+1)^2 block around a picture pixel (origin top-left).
Color Mean(const Texture& t, int x, int y, int r = 2) {
  Color s(0, 0, 0, 0);
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      Color c = t.GetPixel(x + dx, y + dy);
      s = {s.r + c.r, s.g + c.g, s.b + c.b, s.a + c.a};
      ++n;
    }
  return {s.r / n, s.g / n, s.b / n, s.a / n};
}

// Where a world point lands in the picture (origin top-left).
std::pair<int, int> PixelOf(Vector3 world) {
  Vector3 s = Camera::main()->WorldToScreenPoint(world);
  return {static_cast<int>(s.x), Screen::height() - 1 - static_cast<int>(s.y)};
}

Color At(const Texture& t, Vector3 world, int r = 2) {
  auto [x, y] = PixelOf(world);
  return Mean(t, x, y, r);
}

// The checks on the fixture picture: sky, the red cube at its place, lit face brighter than the
// face turned away, and the cube's shadow on the ground.
void CheckFixturePicture(const Texture& shot, const test::Fixture& f) {
  ASSERT_FALSE(shot.isPlaceholder);
  ASSERT_EQ(shot.width(), Screen::width());
  // Not blank: the top rows are sky, the bottom ground, and they differ.
  Color sky = Mean(shot, shot.width() / 2, 4), ground = Mean(shot, shot.width() / 2, shot.height() - 6);
  EXPECT_NEAR(sky.b, 0.95f, 0.06f);
  EXPECT_GT(std::fabs(Luma(sky) - Luma(ground)) + std::fabs(sky.b - ground.b), 0.15f);

  Transform* cube = f.cube->transform();
  Color centre = At(shot, cube->position());
  EXPECT_GT(centre.r, 0.5f);
  EXPECT_LT(centre.g, 0.3f);
  EXPECT_LT(centre.b, 0.3f);
  // The light comes from the front left: the front face is lit, the right face is in the dark.
  Color front = At(shot, cube->TransformPoint({0, 0, -0.5f}));
  Color right = At(shot, cube->TransformPoint({0.5f, 0, 0}));
  EXPECT_GT(front.r, right.r + 0.2f) << "front " << front.r << " right " << right.r;
  EXPECT_GT(right.r, right.g);  // still red, just darker

  // The shadow of the cube's centre falls on the ground along the light's direction.
  Vector3 L = Light::main()->transform()->forward();
  Vector3 c = cube->position();
  Vector3 shadowPoint = c + L * (c.y / -L.y);
  Vector3 litPoint{-shadowPoint.x - 1.5f, 0, shadowPoint.z};  // same distance, off to the lit side
  float shadowed = Luma(At(shot, shadowPoint)), lit = Luma(At(shot, litPoint));
  EXPECT_LT(shadowed, lit * 0.8f) << "shadow " << shadowed << " lit " << lit;
}

TexturePtr Shoot(GraphicsBackend& gfx, const std::string& name) {
  std::string path = TempPng(name);
  fs::remove(path);
  EXPECT_TRUE(gfx.TakeScreenshot(path));
  return LoadTextureFile(path);
}

class OffscreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx_ = GraphicsBackend::CreateOffscreen(engine_, 390, 844);
    ASSERT_TRUE(gfx_->hasGL()) << "no GL context through EGL";
    fixture_ = test::BuildFixtureScene(engine_);
    fixture_.groundMaterial->mainTexture = nullptr;  // plain ground, so shadows measure cleanly
  }
  void TearDown() override { gfx_.reset(); }

  Engine engine_;
  std::unique_ptr<GraphicsBackend> gfx_;
  test::Fixture fixture_;
};

TEST_F(OffscreenTest, FixtureSceneLooksRight) {
  engine_.RunFrames(2);
  auto shot = Shoot(*gfx_, "fixture.png");
  CheckFixturePicture(*shot, fixture_);
}

TEST_F(OffscreenTest, ScreenshotAtDrawsOnlyThatFrame) {
  std::string path = TempPng("at3.png");
  fs::remove(path);
  gfx_->ScreenshotAt(3, path);
  engine_.RunFrames(2);
  EXPECT_FALSE(fs::exists(path));
  engine_.RunFrames(3);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(gfx_->screenshotsWritten(), 1);
  EXPECT_EQ(gfx_->renderer().stats().framesDrawn, 1);
  auto shot = LoadTextureFile(path);
  CheckFixturePicture(*shot, fixture_);
}

TEST_F(OffscreenTest, SharedMaterialChangeShowsOnEveryRenderer) {
  GameObject* second = engine_.scene().CreateObject("Cube2");
  second->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
  second->AddComponent<MeshRenderer>()->sharedMaterial = fixture_.cubeMaterial;
  second->transform()->SetPosition({-2, 0.5f, 0});
  engine_.RunFrames(1);
  fixture_.cubeMaterial->color = Color(0.1f, 0.2f, 0.9f);
  engine_.RunFrames(1);
  auto shot = Shoot(*gfx_, "shared.png");
  for (GameObject* o : {fixture_.cube, second}) {
    Color c = At(*shot, o->transform()->position());
    EXPECT_GT(c.b, 0.5f) << o->name;
    EXPECT_LT(c.r, 0.3f) << o->name;
  }
}

TEST_F(OffscreenTest, TextureScaleTilesTheTexture) {
  // A two-band texture across the front face: scale 1 gives two bands, scale 4 gives eight.
  fixture_.cubeMaterial->color = Color::White();
  fixture_.cubeMaterial->mainTexture = procedural::Stripes(16, 8, Color(1, 1, 1), Color(0, 0, 0));
  fixture_.cubeMaterial->mainTexture->filter = Texture::Filter::Point;
  fixture_.cubeMaterial->mainTexture->mipmaps = false;
  fixture_.cube->transform()->SetEulerAngles({0, 0, 0});
  fixture_.cube->transform()->SetLocalScale({3, 3, 3});
  fixture_.cube->transform()->SetPosition({0, 1.5f, 0});
  auto countBands = [&](const Texture& shot) {
    Transform* t = fixture_.cube->transform();
    int bands = 0;
    bool dark = false;
    for (int i = 0; i <= 200; ++i) {
      float u = -0.45f + 0.9f * i / 200;
      bool d = Luma(At(shot, t->TransformPoint({u, 0, -0.5f}), 0)) < 0.25f;
      if (i == 0 || d != dark) ++bands;
      dark = d;
    }
    return bands;
  };
  engine_.RunFrames(1);
  int one = countBands(*Shoot(*gfx_, "scale1.png"));
  fixture_.cubeMaterial->mainTextureScale = {4, 1};
  engine_.RunFrames(1);
  int four = countBands(*Shoot(*gfx_, "scale4.png"));
  EXPECT_EQ(one, 2);
  EXPECT_EQ(four, 8);
}

TEST_F(OffscreenTest, BrokenAssetsShowMagenta) {
  LogCapture log;
  GameObject* o = engine_.scene().CreateObject("Broken");
  o->AddComponent<MeshFilter>()->sharedMesh = LoadMeshFile("/nonexistent/rock.obj");
  o->AddComponent<MeshRenderer>()->sharedMaterial = LoadMaterialFile("/nonexistent/rock.json", "/nonexistent");
  o->transform()->SetPosition({1.8f, 0.5f, -1});
  engine_.RunFrames(1);
  auto shot = Shoot(*gfx_, "broken.png");
  Color c = At(*shot, o->transform()->position());
  EXPECT_GT(c.r, 0.8f);
  EXPECT_GT(c.b, 0.8f);
  EXPECT_LT(c.g, 0.2f);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
}

TEST_F(OffscreenTest, ParticlesAndOverlaysAreDrawn) {
  GameObject* o = engine_.scene().CreateObject("Spray");
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->burstCount = 300;
  ps->startSpeed = 0;
  ps->gravityModifier = 0;
  ps->startSize = 0.6f;
  ps->startColor = Color(1, 1, 0, 1);
  ps->endColor = Color(1, 1, 1, 1);
  ps->startLifetime = 10;
  o->transform()->SetPosition({-2, 2, 0});
  ps->Play();
  engine_.RunFrames(1);
  Overlay2D::Quad(10, 20, 40, 30, Color(0, 1, 0));
  auto alpha = std::make_shared<Texture>(2, 2, Texture::Format::Alpha8);
  alpha->mutablePixels() = {255, 255, 255, 255};
  Overlay2D::PushScissor({100, 20, 10, 30});
  Overlay2D::Quad(60, 20, 100, 30, Color(1, 0, 0), alpha);  // clipped to x 100..110
  Overlay2D::PopScissor();
  OverlayLines::Add({-3, 0.01f, -3}, {3, 0.01f, -3}, Color(0, 0, 0));
  auto shot = Shoot(*gfx_, "overlay.png");
  Color spray = At(*shot, o->transform()->position());
  EXPECT_GT(spray.r, 0.8f);
  EXPECT_GT(spray.g, 0.8f);
  EXPECT_LT(spray.b, 0.3f);
  Color quad = Mean(*shot, 30, 35);
  EXPECT_GT(quad.g, 0.9f);
  EXPECT_LT(quad.r, 0.1f);
  EXPECT_GT(Mean(*shot, 105, 35, 1).r, 0.9f);
  EXPECT_LT(Mean(*shot, 80, 35, 1).r, 0.7f);  // outside the scissor: sky
  EXPECT_LT(Luma(At(*shot, {0, 0.01f, -3}, 0)), 0.2f);
}

TEST_F(OffscreenTest, AnEditedRectangleOfATextureIsSentAloneAndShows) {
  // An alpha texture on a 64x8 pixel quad, one texel a pixel: the first frame sends it whole;
  // after the left half is edited and marked, only that half is sent (a texel changed outside the
  // mark without telling is not), and the picture shows the edit.
  auto tex = std::make_shared<Texture>(64, 8, Texture::Format::Alpha8);
  tex->filter = Texture::Filter::Point;
  tex->mipmaps = false;
  auto draw = [&] {
    Overlay2D::Quad(20, 100, 64, 8, Color(1, 0, 0), tex);
    EXPECT_TRUE(gfx_->renderer().DrawFrame());
    return gfx_->renderer().stats();
  };
  engine_.RunFrames(1);
  ASSERT_TRUE(gfx_->renderer().DrawFrame());  // the scene's own textures go first
  RenderStats first = draw();
  EXPECT_EQ(first.textureUploads, 1);
  EXPECT_EQ(first.textureBytes, 64 * 8);
  EXPECT_EQ(draw().textureBytes, 0) << "an unchanged texture is not sent again";

  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) tex->mutablePixels()[y * 64 + x] = 255;
  tex->mutablePixels()[4 * 64 + 50] = 255;  // not marked
  tex->MarkChanged(PixelRect{0, 0, 32, 8});
  RenderStats edited = draw();
  EXPECT_EQ(edited.textureUploads, 0);
  EXPECT_EQ(edited.textureUpdates, 1);
  EXPECT_EQ(edited.textureBytes, 32 * 8);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gfx_->renderer().ReadPixels(&px, &w, &h));
  auto red = [&](int x, int y) { return px[(static_cast<size_t>(y) * w + x) * 4]; };
  EXPECT_GT(red(20 + 10, 104), 240) << "the edited half is drawn";
  EXPECT_LT(red(20 + 50, 104), 200) << "the texel outside the mark was not sent";

  tex->MarkChanged();
  RenderStats whole = draw();
  EXPECT_EQ(whole.textureUploads, 1);
  EXPECT_EQ(whole.textureUpdates, 0);
  ASSERT_TRUE(gfx_->renderer().ReadPixels(&px, &w, &h));
  EXPECT_GT(red(20 + 50, 104), 240) << "a whole change sends every texel";
}

TEST_F(OffscreenTest, APreparedTextureIsSentBeforeItShowsAndNotAgainWhenItDoes) {
  engine_.RunFrames(1);
  ASSERT_TRUE(gfx_->renderer().DrawFrame());  // the scene's own textures go first
  auto tex = std::make_shared<Texture>(16, 16);
  tex->Fill(Color(0, 0, 1));
  Overlay2D::Prepare(tex);
  Overlay2D::Prepare(tex);  // asked twice, sent once
  ASSERT_TRUE(gfx_->renderer().DrawFrame());
  RenderStats prepared = gfx_->renderer().stats();
  EXPECT_EQ(prepared.textureUploads, 1);
  EXPECT_EQ(prepared.textureBytes, 16 * 16 * 4);
  Overlay2D::Quad(20, 100, 16, 16, Color::White(), tex);
  ASSERT_TRUE(gfx_->renderer().DrawFrame());
  EXPECT_EQ(gfx_->renderer().stats().textureUploads, 0) << "it showed without being sent again";
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gfx_->renderer().ReadPixels(&px, &w, &h));
  EXPECT_GT(px[(static_cast<size_t>(108) * w + 28) * 4 + 2], 240) << "and it is drawn";
}

TEST_F(OffscreenTest, DrawCallsStayFewForManyRenderers) {
  for (int i = 0; i < 400; ++i) {
    GameObject* o = engine_.scene().CreateObject("Crate");
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube({0.2f, 0.2f, 0.2f});
    o->AddComponent<MeshRenderer>()->sharedMaterial = i % 2 ? fixture_.cubeMaterial : fixture_.groundMaterial;
    o->transform()->SetPosition({(i % 20) * 0.3f - 3, 0.1f, (i / 20) * 0.3f - 2});
  }
  engine_.RunFrames(1);
  ASSERT_TRUE(gfx_->renderer().DrawFrame());
  const RenderStats& s = gfx_->renderer().stats();
  EXPECT_GE(s.visibleRenderers, 300);
  // Two materials: one batch each in the shadow pass and the lit pass.
  EXPECT_LE(s.drawCalls, 4);
}

// An open surface whose side toward the light is its back (a roof turned face down, like the
// inside of a tube or the far side of an extruded strip): the shadow pass draws casters' faces
// toward the light only, so such a surface casts nothing unless its material is two-sided, and
// then it casts its whole shadow. The closed cube casts from its front faces either way.
TEST_F(OffscreenTest, AnOpenSurfaceCastsFromItsBackOnlyWhenTwoSided) {
  auto roof = std::make_shared<Material>(Color(0.2f, 0.8f, 0.2f), "Roof");
  GameObject* o = engine_.scene().CreateObject("Roof");
  o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Plane(1, 1);
  o->AddComponent<MeshRenderer>()->sharedMaterial = roof;
  o->transform()->SetPosition({-1.2f, 1.0f, -2.5f});
  o->transform()->SetEulerAngles({180, 0, 0});  // faces down, away from the light
  const Vector3 L = Light::main()->transform()->forward();
  const Vector3 at = o->transform()->position();
  const Vector3 centre = at + L * (at.y / -L.y);  // where the roof's centre falls on the ground
  const Vector3 lit{0.9f, 0, centre.z};            // open ground beside it
  struct Case {
    bool twoSided;
    bool shadowed;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.twoSided ? "two-sided" : "one-sided");
    roof->twoSided = c.twoSided;
    engine_.RunFrames(1);
    auto shot = Shoot(*gfx_, c.twoSided ? "roof-two-sided.png" : "roof-one-sided.png");
    CheckFixturePicture(*shot, fixture_);
    const float ground = Luma(At(*shot, lit));
    // The whole roof's shadow: its centre and points near its four corners.
    for (Vector3 d : {Vector3{0, 0, 0}, Vector3{-0.35f, 0, -0.35f}, Vector3{0.35f, 0, -0.35f},
                      Vector3{-0.35f, 0, 0.35f}, Vector3{0.35f, 0, 0.35f}}) {
      const float here = Luma(At(*shot, centre + d, 1));
      if (c.shadowed) EXPECT_LT(here, ground * 0.8f) << "at " << d.x << "," << d.z;
      else EXPECT_NEAR(here, ground, 0.03f) << "at " << d.x << "," << d.z;
    }
  }
}

// A see-through renderer: in the share of its pixels it is given, what is behind it shows (the
// red cube behind a blue wall); where it is drawn it hides what is behind, its depth intact. An
// equal wall of the same material that is not see-through stays whole.
TEST_F(OffscreenTest, ASeeThroughRendererShowsWhatIsBehindInItsShare) {
  auto blue = std::make_shared<Material>(Color(0.1f, 0.2f, 0.9f), "Blue");
  auto wall = [&](const char* name, Vector3 at) {
    GameObject* o = engine_.scene().CreateObject(name);
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
    auto* r = o->AddComponent<MeshRenderer>();
    r->sharedMaterial = blue;
    r->castShadows = false;  // the cube stays lit, so its red reads plainly
    o->transform()->SetPosition(at);
    o->transform()->SetLocalScale({2.4f, 2.4f, 0.2f});
    return r;
  };
  MeshRenderer* front = wall("Front", {0, 0.6f, -2});
  MeshRenderer* other = wall("Other", {-2.6f, 1.4f, -2});
  const Vector3 cube = fixture_.cube->transform()->position();
  // Shares of red and blue pixels in a block around the cube's centre, and blue around the other
  // wall's centre.
  auto shares = [&](const Texture& shot, Vector3 at) {
    auto [cx, cy] = PixelOf(at);
    int red = 0, wallBlue = 0, n = 0;
    for (int y = cy - 8; y < cy + 8; ++y)
      for (int x = cx - 8; x < cx + 8; ++x, ++n) {
        Color c = shot.GetPixel(x, y);
        red += c.r > c.g + 0.2f && c.r > c.b + 0.2f;
        wallBlue += c.b > c.r + 0.2f && c.b > c.g + 0.2f;
      }
    return std::pair<float, float>{float(red) / n, float(wallBlue) / n};
  };
  for (float share : {0.0f, 0.25f, 0.7f, 1.0f}) {
    SCOPED_TRACE(share);
    front->seeThrough = share;
    engine_.RunFrames(1);
    auto shot = Shoot(*gfx_, "see-through.png");
    auto [red, blueThere] = shares(*shot, cube);
    const float expected = std::round(share * 16) / 16;
    EXPECT_NEAR(red, expected, 0.02f) << "red through the wall";
    EXPECT_NEAR(blueThere, 1 - expected, 0.02f) << "the wall where it is drawn";
    EXPECT_FLOAT_EQ(shares(*shot, other->transform()->position()).second, 1) << "the solid wall";
  }
}

TEST_F(OffscreenTest, WindowEventsReachHandlersAndQuitStopsTheEngine) {
  Window* w = gfx_->window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->offscreen());
  std::vector<Uint32> seen;
  int id = w->AddEventHandler([&](const SDL_Event& e) { seen.push_back(e.type); });
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  SDL_PushEvent(&e);
  EXPECT_TRUE(gfx_->PollEvents());
  EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<Uint32>(SDL_FINGERDOWN)), seen.end());
  w->RemoveEventHandler(id);
  seen.clear();
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_FALSE(gfx_->PollEvents());
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(engine_.quitRequested());
}

// The same frame in a real window (run under Xvfb by ctest when xvfb-run is present).
TEST(WindowedTest, FixtureInAWindowUnderX) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    if (std::getenv("SB_EXPECT_WINDOW")) FAIL() << "SB_EXPECT_WINDOW set but no DISPLAY";
    GTEST_SKIP() << "no DISPLAY";
  }
  Engine engine;
  auto gfx = GraphicsBackend::CreateWindowed(engine);
  ASSERT_TRUE(gfx->hasGL());
  ASSERT_NE(gfx->window(), nullptr);
  EXPECT_FALSE(gfx->window()->offscreen());
  EXPECT_EQ(gfx->window()->videoDriver(), "x11");
  EXPECT_EQ(gfx->window()->width(), 390);
  EXPECT_EQ(gfx->window()->height(), 844);
  auto fixture = test::BuildFixtureScene(engine);
  fixture.groundMaterial->mainTexture = nullptr;
  engine.vSync = false;
  engine.RunFrames(3);
  std::string path = TempPng("windowed.png");
  ASSERT_TRUE(gfx->TakeScreenshot(path));
  CheckFixturePicture(*LoadTextureFile(path), fixture);

  // F1 toggles the debug overlay, drawn over the top left corner.
  EXPECT_FALSE(gfx->debugOverlayVisible());
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_F1;
  SDL_PushEvent(&key);
  engine.RunFrames(2);
  EXPECT_TRUE(gfx->debugOverlayVisible());
  ASSERT_TRUE(gfx->TakeScreenshot(path));
  auto withOverlay = LoadTextureFile(path);
  Color corner = Mean(*withOverlay, 60, 40);
  EXPECT_LT(corner.b, 0.8f);  // the panel, not the sky
}

}  // namespace
}  // namespace sb
