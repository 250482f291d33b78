// Pictures of a crate shattering, drawn offscreen (Mesa's llvmpipe through EGL is enough): the
// orange crate before, and its orange fragments spread over the ground after.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/render/render_assets.h"
#include "platform/render/texture.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "platform/window/graphics_backend.h"
#include "tests/breakables/breakables_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace sb::test {
namespace {

namespace fs = std::filesystem;

// The pictures go to a folder of this test process's own (SB_KEEP_TEST_FILES=1 keeps it).
std::string ShotPath(const std::string& name) {
  static const TempDir dir("sb_breakables_shots");
  return dir.File(name);
}

// Pixels of the crate's orange (lit or shaded) and the box around them.
struct OrangeArea {
  int count = 0;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  int width() const { return count ? maxX - minX + 1 : 0; }
};

OrangeArea FindOrange(const Texture& t) {
  OrangeArea a;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Color c = t.GetPixel(x, y);
      if (c.r > 0.35f && c.r > c.g * 1.6f && c.g > c.b * 1.4f) {
        ++a.count;
        a.minX = std::min(a.minX, x), a.maxX = std::max(a.maxX, x);
        a.minY = std::min(a.minY, y), a.maxY = std::max(a.maxY, y);
      }
    }
  return a;
}

class ShatterPictureTest : public BreakablesTest {
 protected:
  void SetUp() override {
    gfx = GraphicsBackend::CreateOffscreen(engine, 390, 844);
    if (!gfx->hasGL()) GTEST_SKIP() << "no GL context through EGL";
    RegisterRenderAssetKinds();
  }
  void TearDown() override { gfx.reset(); }
  std::unique_ptr<GraphicsBackend> gfx;
};

TEST_F(ShatterPictureTest, FragmentsFlyAndSpreadOverTheGround) {
  Make("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, 60, 0});
  GameObject* cam = Make("Main Camera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>();
  cam->transform()->SetPosition({-8, 10, 4});  // the game's follow offset
  cam->transform()->LookAt({0, 0.5f, 4});
  GameObject* ground = InstantiatePrefab("prefabs/GroundArea.json", engine.scene());
  GameObject* site = InstantiatePrefab("prefabs/CrateSite.json", engine.scene());
  ASSERT_TRUE(ground && site);
  site->transform()->SetPosition({0, 0, 4});
  auto grass = std::make_shared<Material>(Color(0.45f, 0.62f, 0.42f));
  for (MeshRenderer* r : ground->GetComponentsInChildren<MeshRenderer>()) r->sharedMaterial = grass;
  GameObject* crate = site->transform()->GetChild(1)->gameObject();
  crate->GetComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(Color(0.95f, 0.5f, 0.12f));
  crate->SetActive(true);  // no level controller here: awake from the start
  const Ref<GameObject> crateRef(crate);
  site->transform()->GetChild(0)->gameObject()->SetActive(false);
  engine.RunFrames(2);

  ASSERT_TRUE(gfx->TakeScreenshot(ShotPath("crate_before.png")));
  const OrangeArea before = FindOrange(*LoadTextureFile(ShotPath("crate_before.png")));
  ASSERT_GT(before.count, 200);

  GameObject* jet = Box("Activator", {0, 0.5f, 1}, {1.2f, 0.6f, 1.2f});
  jet->tag = "Player";
  jet->GetComponent<BoxCollider>()->isTrigger = true;
  jet->AddComponent<Rigidbody>()->isKinematic = true;
  for (int i = 1; i <= 10; ++i) {
    jet->GetComponent<Rigidbody>()->MovePosition({0, 0.5f, 1 + 0.3f * i});
    engine.RunFrames(1);
  }
  // The crate may be freed by now: look at it through a handle, never the old pointer.
  ASSERT_TRUE(!crateRef || crateRef->IsDestroyed() || !crateRef->activeSelf());
  ASSERT_TRUE(gfx->TakeScreenshot(ShotPath("crate_flying.png")));
  Destroy(jet);
  engine.RunFrames(90);
  ASSERT_TRUE(gfx->TakeScreenshot(ShotPath("crate_fragments.png")));
  const OrangeArea after = FindOrange(*LoadTextureFile(ShotPath("crate_fragments.png")));
  EXPECT_GT(after.count, before.count / 3);          // the pieces are still there to see
  EXPECT_GT(after.width(), before.width() * 5 / 4);  // spread wider than the crate was
  EXPECT_GT(Money(), 0);
}

}  // namespace
}  // namespace sb::test
