#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "platform/render/material.h"
#include "platform/render/procedural_texture.h"
#include "platform/render/texture.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

class TempDir : public test::TempDir {
 public:
  TempDir() : test::TempDir(std::string("sb_render_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  std::string Write(const std::string& name, const std::string& content) const {
    fs::create_directories((path() / name).parent_path());
    std::ofstream(path() / name, std::ios::binary) << content;
    return (path() / name).string();
  }
  std::string str() const { return path().string(); }
};

TEST(ProceduralTexture, StripesAlternateWithTheirWidth) {
  Color a(1, 0, 0), b(0, 0, 1);
  auto t = procedural::Stripes(32, 4, a, b);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(t->GetPixel(x, 5), (x / 4) % 2 ? b : a) << x;
  // Vertical bands: constant down a column.
  for (int y = 0; y < 32; ++y) EXPECT_EQ(t->GetPixel(6, y), t->GetPixel(6, 0));
  auto h = procedural::Stripes(32, 4, a, b, /*horizontal=*/true);
  EXPECT_EQ(h->GetPixel(10, 0), a);
  EXPECT_EQ(h->GetPixel(10, 4), b);
  // Tiles seamlessly: the last band before the wrap differs from the first.
  EXPECT_NE(t->GetPixel(31, 0), t->GetPixel(0, 0));
}

TEST(ProceduralTexture, CheckerCellsAndCorners) {
  Color a(1, 1, 1), b(0, 0, 0);
  auto t = procedural::Checker(16, 4, a, b);
  EXPECT_EQ(t->GetPixel(0, 0), a);
  EXPECT_EQ(t->GetPixel(4, 0), b);
  EXPECT_EQ(t->GetPixel(4, 4), a);
  EXPECT_EQ(t->GetPixel(15, 15), a);
}

TEST(ProceduralTexture, DotsAreRoundAndCentredInTheirCells) {
  auto t = procedural::Dots(32, 16, 4, Color(1, 1, 1), Color(0, 0, 0));
  EXPECT_FLOAT_EQ(t->GetPixel(8, 8).r, 1.0f);   // centre of a cell
  EXPECT_FLOAT_EQ(t->GetPixel(0, 0).r, 0.0f);   // corner
  EXPECT_FLOAT_EQ(t->GetPixel(8, 2).r, 0.0f);   // 5.5 px above the centre
  EXPECT_FLOAT_EQ(t->GetPixel(24, 24).r, 1.0f);
}

TEST(ProceduralTexture, GradientRunsFromTopToBottom) {
  auto t = procedural::Gradient(1, 11, Color(0, 0, 0), Color(1, 1, 1));
  EXPECT_FLOAT_EQ(t->GetPixel(0, 0).r, 0);
  EXPECT_NEAR(t->GetPixel(0, 5).r, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(t->GetPixel(0, 10).r, 1);
}

TEST(TextureFile, PngRoundTrip) {
  TempDir dir;
  auto t = procedural::Checker(8, 2, Color(1, 0, 0), Color(0, 1, 0));
  std::string path = dir.str() + "/c.png";
  ASSERT_TRUE(WritePng(path, 8, 8, t->pixels().data()));
  auto back = LoadTextureFile(path);
  EXPECT_FALSE(back->isPlaceholder);
  ASSERT_EQ(back->width(), 8);
  EXPECT_EQ(back->pixels(), t->pixels());
}

TEST(TextureFile, MissingOrMalformedGivesOneErrorAndTheMagentaPlaceholder) {
  TempDir dir;
  std::string junk = dir.Write("junk.png", "this is not a picture");
  for (std::string path : {dir.str() + "/absent.png", junk}) {
    LogCapture log;
    std::string error;
    auto t = LoadTextureFile(path, &error);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isPlaceholder);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(t->GetPixel(0, 0), Color(1, 0, 1));
  }
}

TEST(MaterialFile, ReadsColourScaleAndProceduralTexture) {
  TempDir dir;
  std::string p = dir.Write("materials/hose.json", R"({"color":[0.2,0.4,0.6],"mainTextureScale":[3,1],
      "mainTexture":{"procedural":"stripes","size":32,"width":4,"a":[1,1,1],"b":[0,0,0]}})");
  LogCapture log;
  auto m = LoadMaterialFile(p, dir.str());
  EXPECT_FALSE(m->isPlaceholder);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
  EXPECT_EQ(m->color, Color(0.2f, 0.4f, 0.6f, 1));
  EXPECT_EQ(m->mainTextureScale, Vector2(3, 1));
  ASSERT_NE(m->mainTexture, nullptr);
  EXPECT_EQ(m->mainTexture->width(), 32);
  EXPECT_EQ(m->mainTexture->GetPixel(4, 0), Color(0, 0, 0));
}

TEST(MaterialFile, BadFilesGiveThePlaceholder) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* content;
    const char* mentions;
  } cases[] = {
      {"a.json", "{\"color\": [1, 0", "malformed JSON"},
      {"b.json", "{\"color\": [1]}", "color"},
      {"c.json", "{\"mainTexture\": \"../../etc/passwd\"}", "inside the assets folder"},
      {"d.json", "{\"mainTexture\": {\"procedural\": \"zigzag\"}}", "zigzag"},
      {"e.json", "[1, 2]", "object"},
  };
  for (const Case& c : cases) {
    std::string p = dir.Write(c.name, c.content);
    LogCapture log;
    std::string error;
    auto m = LoadMaterialFile(p, dir.str(), &error);
    EXPECT_TRUE(m->isPlaceholder) << c.name;
    EXPECT_EQ(m->color, Color(1, 0, 1)) << c.name;
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
}

TEST(MaterialFile, MissingTextureFileKeepsTheMaterialWithAMagentaTexture) {
  TempDir dir;
  std::string p = dir.Write("m.json", R"({"color":[1,1,1],"mainTexture":"textures/none.png"})");
  LogCapture log;
  auto m = LoadMaterialFile(p, dir.str());
  EXPECT_FALSE(m->isPlaceholder);
  ASSERT_NE(m->mainTexture, nullptr);
  EXPECT_TRUE(m->mainTexture->isPlaceholder);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
}

}  // namespace
}  // namespace sb
