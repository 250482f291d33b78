/*
 * Checks loading sprites by name and the asset registry's cache, each against an assets folder
 * made for the test. Both tests of caching rest on pointer identity: a second load has to return
 * the same shared object, not an equal copy. Releasing must drop only entries of one kind that
 * nothing outside the cache still holds.
 */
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
  // The last argument is the bytes per row: 2 pixels of 4 channels make 8.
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
    // A new capture for each name starts the count at zero, so exactly one error belongs to this
    // load.
    LogCapture log;
    EXPECT_EQ(Resources::LoadSprite(name), nullptr);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
  }
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

TEST(AssetCache, ReleasingUnusedForgetsOnlyWhatNothingElseHoldsOfThatKind) {
  test::TempAssets assets;
  assets.Write("things/a.txt", "a");
  assets.Write("things/b.txt", "b");
  int reads = 0;
  AssetKindOps ops;
  // The loader never opens the file. It counts its calls and makes a new string each time, so a
  // cached result shows both as an unchanged count and as the same pointer.
  ops.load = [&](const std::filesystem::path&, const std::string& path, std::string*) -> std::shared_ptr<void> {
    ++reads;
    return std::make_shared<std::string>(path);
  };
  AssetRegistry& r = AssetRegistry::Get();
  r.RegisterKind("thing", ops);
  r.RegisterKind("other", ops);
  std::shared_ptr<void> held = r.Load("thing", "things/a.txt", nullptr);
  r.Load("thing", "things/b.txt", nullptr);
  r.Load("other", "things/b.txt", nullptr);
  ASSERT_EQ(reads, 3);
  // Both entries for b.txt are held by the cache alone, but only the one of kind "thing" may go,
  // which gives 1 and not 2.
  EXPECT_EQ(r.ReleaseUnused("thing"), 1);
  EXPECT_EQ(r.Load("thing", "things/a.txt", nullptr), held) << "a held asset stays the one cached";
  EXPECT_EQ(reads, 3);
  r.Load("other", "things/b.txt", nullptr);
  EXPECT_EQ(reads, 3) << "another kind keeps its cache";
  r.Load("thing", "things/b.txt", nullptr);
  EXPECT_EQ(reads, 4) << "the released one is read again";
  EXPECT_EQ(r.PathOf("thing", held), "things/a.txt");
  r.ClearCache();
}

}  // namespace
}  // namespace sb
