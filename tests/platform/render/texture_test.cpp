/*
 * Checks generated textures pixel by pixel, then writes pictures and material JSON to a temporary
 * folder and loads them back. Failed loads are tested through two routes: a caller that passes an
 * error string gets the message and nothing is logged, while a caller that passes none leaves one
 * logged error. In both routes the result is still a usable object, flagged by isPlaceholder and
 * coloured magenta. A LogCapture has to be alive before the load whose errors it counts, so it is
 * declared ahead of the call.
 */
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

// Names its folder after the running test, so tests with different names don't share files.
// Construct it inside a test body: current_test_info() is null when no test is running, and the
// constructor dereferences it.
class TempDir : public test::TempDir {
 public:
  TempDir() : test::TempDir(std::string("sb_render_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  std::string Write(const std::string& name, const std::string& content) const {
    // The name may hold a subfolder, as in "materials/hose.json"; an ofstream doesn't create
    // missing directories, so they must exist first.
    fs::create_directories((path() / name).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before the path is handed to a loader.
    std::ofstream(path() / name, std::ios::binary) << content;
    return (path() / name).string();
  }
  std::string str() const { return path().string(); }
};

TEST(ProceduralTexture, StripesAlternateWithTheirWidth) {
  Color a(1, 0, 0), b(0, 0, 1);
  auto t = procedural::Stripes(32, 4, a, b);
  // Integer division picks the band: x = 3 gives 0 and colour a, x = 4 gives 1 and colour b, x = 8
  // gives 2 and a again.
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
  // A cell's colour follows the parity of its column plus row. With 4-pixel cells, (4, 0) is cell
  // (1, 0), odd, so b; (15, 15) is cell (3, 3), sum 6, so a.
  EXPECT_EQ(t->GetPixel(0, 0), a);
  EXPECT_EQ(t->GetPixel(4, 0), b);
  EXPECT_EQ(t->GetPixel(4, 4), a);
  EXPECT_EQ(t->GetPixel(15, 15), a);
}

TEST(ProceduralTexture, DotsAreRoundAndCentredInTheirCells) {
  // Cells of 16 pixels put the dot centres at 8 and 24 on both axes, and the radius is 4.
  auto t = procedural::Dots(32, 16, 4, Color(1, 1, 1), Color(0, 0, 0));
  EXPECT_FLOAT_EQ(t->GetPixel(8, 8).r, 1.0f);   // centre of a cell
  EXPECT_FLOAT_EQ(t->GetPixel(0, 0).r, 0.0f);   // corner
  EXPECT_FLOAT_EQ(t->GetPixel(8, 2).r, 0.0f);   // 5.5 px above the centre
  EXPECT_FLOAT_EQ(t->GetPixel(24, 24).r, 1.0f);
}

TEST(ProceduralTexture, GradientRunsFromTopToBottom) {
  // Eleven rows make row 5 the exact middle: 5 / 10 = 0.5.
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
  // PNG is lossless, so the whole pixel buffer must match, not just samples of it.
  EXPECT_EQ(back->pixels(), t->pixels());
}

TEST(TextureFile, MissingOrMalformedGivesOneErrorAndTheMagentaPlaceholder) {
  TempDir dir;
  std::string junk = dir.Write("junk.png", "this is not a picture");
  for (std::string path : {dir.str() + "/absent.png", junk}) {
    // Declared inside the loop so the counts of 0 and then 1 start afresh for both paths.
    LogCapture log;
    std::string error;
    auto t = LoadTextureFile(path, &error);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isPlaceholder);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);  // the caller asked for the error: it reports it
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(t->GetPixel(0, 0), Color(1, 0, 1));
    // Same file again without an error string: now the loader itself has to log the failure.
    LoadTextureFile(path);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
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
  // The file gives three numbers, so alpha is expected to default to 1.
  EXPECT_EQ(m->color, Color(0.2f, 0.4f, 0.6f, 1));
  EXPECT_EQ(m->mainTextureScale, Vector2(3, 1));
  ASSERT_NE(m->mainTexture, nullptr);
  EXPECT_EQ(m->mainTexture->width(), 32);
  // With bands 4 wide, x = 4 is the first pixel of the second band, which takes colour "b".
  EXPECT_EQ(m->mainTexture->GetPixel(4, 0), Color(0, 0, 0));
}

TEST(MaterialFile, BadFilesGiveThePlaceholder) {
  TempDir dir;
  struct Case {
    const char* name;
    // A std::string rather than a literal because one entry is built at run time: 300 opening
    // brackets, past the 256-level nesting limit.
    std::string content;
    const char* mentions;
  } cases[] = {
      {"a.json", "{\"color\": [1, 0", "malformed JSON"},
      {"b.json", "{\"color\": [1]}", "color"},
      {"c.json", "{\"mainTexture\": \"../../etc/passwd\"}", "inside the assets folder"},
      {"d.json", "{\"mainTexture\": {\"procedural\": \"zigzag\"}}", "zigzag"},
      {"e.json", "[1, 2]", "object"},
      // Each of these once threw out of the reader (and out of main) or divided by zero.
      {"f.json", "{\"color\": [1e999, 0, 0]}", "at line 1, column 12: the number 1e999 is too large"},
      {"g.json", "{\"color\": [1e300, 0, 0]}", "field \"color\": the number 1e+300 is out of range"},
      {"h.json", "{\"name\": 7}", "field \"name\": expected a string, got number"},
      {"i.json", "{\"unlit\": \"yes\"}", "field \"unlit\": expected true or false, got string"},
      {"j.json", "{\"color\": [\"red\", 0, 0]}", "field \"color\": expected a number, got string"},
      {"k.json", "{\"mainTexture\": {\"procedural\": 3}}", "field \"mainTexture.procedural\": expected a name"},
      {"l.json", "{\"mainTexture\": {\"procedural\": \"stripes\", \"width\": 0}}",
       "field \"mainTexture.width\": expected a whole number from 1 to 64, got 0"},
      {"m.json", "{\"mainTexture\": {\"procedural\": \"checker\", \"size\": 4}}", ""},  // cell 4/8 = 0 -> 1
      {"n.json", "{\"mainTexture\": {\"procedural\": \"dots\", \"size\": 1e20}}",
       "field \"mainTexture.size\": expected a whole number from 1 to 4096, got 1e+20"},
      {"o.json", "{\"color\": [1, 1, 1], \"color\": [0, 0, 0]}", "the key \"color\" appears twice"},
      {"p.json", std::string(300, '['), "values nest deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    std::string p = dir.Write(c.name, c.content);
    LogCapture log;
    std::string error;
    auto m = LoadMaterialFile(p, dir.str(), &error);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0) << c.name;  // the caller reports it
    // An entry that expects no message is a file that must load, so the failure checks below are
    // skipped for it.
    if (!*c.mentions) {
      EXPECT_FALSE(m->isPlaceholder) << c.name << ": " << error;
      continue;
    }
    EXPECT_TRUE(m->isPlaceholder) << c.name;
    EXPECT_EQ(m->color, Color(1, 0, 1)) << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
    // The returned text should name the cause alone; what was substituted for the material is not
    // part of it.
    EXPECT_EQ(error.find("placeholder"), std::string::npos) << c.name << ": " << error;
    LoadMaterialFile(p, dir.str());
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << c.name;  // no one to report it: logged once
  }
}

TEST(MaterialFile, MissingTextureFileKeepsTheMaterialWithAMagentaTexture) {
  TempDir dir;
  std::string p = dir.Write("m.json", R"({"color":[1,1,1],"mainTexture":"textures/none.png"})");
  LogCapture log;
  auto m = LoadMaterialFile(p, dir.str());
  // Unlike a malformed material file, a missing texture doesn't discard the material: the
  // placeholder flag is set on the texture alone, and the single logged error comes from that
  // load.
  EXPECT_FALSE(m->isPlaceholder);
  ASSERT_NE(m->mainTexture, nullptr);
  EXPECT_TRUE(m->mainTexture->isPlaceholder);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
}

}  // namespace
}  // namespace sb
