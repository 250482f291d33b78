#include "platform/scene/resources.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "platform/core/log.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb {
namespace {

TEST(Resources, ASpriteLoadsByNameWithItsPixels) {
  test::TempAssets assets;
  std::filesystem::create_directories(assets.dir() / "sprites");
  const uint8_t px[2 * 1 * 4] = {255, 0, 0, 255, 0, 0, 255, 128};
  ASSERT_TRUE(stbi_write_png((assets.dir() / "sprites/HandTouch.png").c_str(), 2, 1, 4, px, 8));
  auto s = Resources::LoadSprite("HandTouch");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "HandTouch");
  EXPECT_EQ(s->width, 2);
  EXPECT_EQ(s->height, 1);
  EXPECT_EQ(s->rgba, std::vector<uint8_t>(px, px + 8));
  EXPECT_EQ(Resources::LoadSprite("HandTouch"), s);  // shared, not read again
}

TEST(Resources, AMissingOrBadNameLogsAndGivesNone) {
  test::TempAssets assets;
  assets.Write("sprites/Broken.png", "not a picture");
  for (const char* name : {"Hand", "Broken", "../sprites/Hand", "", "a/b"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    EXPECT_EQ(Resources::LoadSprite(name), nullptr);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
  }
}

}  // namespace
}  // namespace sb
