// Runs the built executables the way CI and designers do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/render/texture.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

// Wraps s in single quotes so that the shell takes it as one literal word. A single quote cannot
// stand inside such quotes, so each one closes them, adds an escaped quote and opens them again:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

using test::ReadText;

// A status of -1 means that no ordinary exit code was obtained.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs exe with args, stdout and stderr to files in dir.
RunResult Execute(const std::string& exe, const std::vector<std::string>& args, const fs::path& dir) {
  std::string cmd = Quote(exe);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // The shell truncates both files on opening them, so a second run in the same dir replaces the
  // output of the first. Execute reads them back before it returns.
  cmd += " >" + Quote((dir / "stdout.txt").string()) + " 2>" + Quote((dir / "stderr.txt").string());
  RunResult r;
  const int raw = std::system(cmd.c_str());
  // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS turns it back into 2.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(dir / "stdout.txt");
  r.err = ReadText(dir / "stderr.txt");
  return r;
}

// Gives each test a temporary folder that carries the test's name. tmp has to stay declared before
// dir, because members are initialised in that order and dir is read from tmp.
class AppTest : public ::testing::Test {
 protected:
  test::TempDir tmp{std::string("sb-app-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path dir = tmp.path();
};

std::vector<std::string> JsonFilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  // With the error code a folder that cannot be opened yields an empty list instead of an
  // exception; the caller has to check that it found enough files.
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path().string());
  // Directory order is unspecified, so sorting keeps the argument order the same on each machine.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(AppTest, EveryScenePrefabInTheAssetsFolderValidates) {
  const fs::path assets = SB_SOURCE_ASSETS_DIR;
  std::vector<std::string> files = JsonFilesIn(assets / "scenes");
  // Stops here when the folder is wrong or nearly empty; otherwise the loop over the files below
  // would have nothing to check.
  ASSERT_GE(files.size(), 2u) << "the boot and gameplay scenes";
  for (const std::string& p : JsonFilesIn(assets / "prefabs")) files.push_back(p);
  std::vector<std::string> args = {"validate", "--assets", assets.string()};
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = Execute(SB_TOOL_EXE, args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& f : files) EXPECT_NE(r.out.find(f + ": ok\n"), std::string::npos) << f;
}

TEST_F(AppTest, ValidateKnowsTheGamesComponentsAndTheirFields) {
  // A field the game's level controller does not have, on a component only the game registers.
  std::ofstream(dir / "bad.json") << R"({"format": "splashbreak-scene", "objects": [
      {"name": "GameManager", "components": [{"type": "GameManager", "fields": {"noSuchField": 1}}]}]})";
  RunResult r = Execute(SB_TOOL_EXE, {"validate", (dir / "bad.json").string()}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("GameManager: GameManager.noSuchField: unknown field"), std::string::npos) << r.err;
  // Together with the line above this tells two failures apart: the type has to be known and only
  // its field refused.
  EXPECT_EQ(r.err.find("unknown component type"), std::string::npos) << r.err;
}

TEST_F(AppTest, HeadlessGameSavesANonBlankScreenshot) {
  const fs::path shot = dir / "shot.png";
  // The picture is taken at 200 of 240 frames, so the run also has to carry on after writing it.
  RunResult r = Execute(SB_GAME_EXE,
                  {"--headless", "--frames", "240", "--data-dir", (dir / "data").string(), "--screenshot", shot.string(),
                   "--screenshot-at", "200"},
                  dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames=240 "), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(shot)) << r.out << r.err;
  std::string why;
  TexturePtr t = LoadTextureFile(shot.string(), &why);
  ASSERT_FALSE(t->isPlaceholder) << why;
  EXPECT_EQ(t->width(), 390);
  EXPECT_EQ(t->height(), 844);
  // Not one flat colour: the HUD's text and buttons stand out from the background.
  std::map<uint32_t, int> colours;
  // Sampling every second pixel both ways gives 195 x 422 = 82290 samples of the 390 x 844
  // picture.
  for (int y = 0; y < t->height(); y += 2)
    for (int x = 0; x < t->width(); x += 2) {
      // Rows follow each other with four bytes per pixel. The key packs the first three bytes and
      // leaves out the fourth, so bytes 1, 2, 3 give 1 + 512 + 196608 = 197121.
      const uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * t->width() + x) * 4];
      colours[p[0] | p[1] << 8 | p[2] << 16]++;
    }
  int most = 0, total = 0;
  for (auto& [c, n] : colours) {
    most = std::max(most, n);
    total += n;
  }
  EXPECT_GE(colours.size(), 16u);
  // With 82290 samples the integer limit is 78175; the commonest colour has to stay below it.
  EXPECT_LT(most, total * 95 / 100) << "one colour covers almost the whole picture";
}

// A picture that cannot be written is a failed run: status 2 and one line saying which.
TEST_F(AppTest, AScreenshotThatCannotBeWrittenEndsTheRunWithStatusTwo) {
  // Nothing creates the folder "missing", so the file has no place to go.
  const fs::path shot = dir / "missing" / "shot.png";
  RunResult r = Execute(SB_GAME_EXE, {"--headless", "--frames", "3", "--data-dir", (dir / "data").string(), "--screenshot", shot.string()},
                        dir);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "error: screenshot " + shot.string() + ": cannot write the file\n");
  // The summary still reports all three frames: the failed picture changes the exit status but
  // does not cut the run short.
  EXPECT_NE(r.out.find("frames=3 "), std::string::npos) << r.out;
}

// A script given as a folder, or with a key twice, says so (it is no "not valid JSON") in one
// line, and the run, which never started, prints no summary.
TEST_F(AppTest, AScriptThatIsAFolderOrHasAKeyTwiceIsRefusedWithTheReason) {
  fs::create_directories(dir / "folder.json");
  std::ofstream(dir / "twice.json") << R"([{"frame": 1, "frame": 2, "tap": "PlayButton"}])";
  const struct {
    std::string script, says;
  } cases[] = {
      {(dir / "folder.json").string(), "script " + (dir / "folder.json").string() + ": is a folder, not a file"},
      {(dir / "twice.json").string(), "the key \"frame\" appears twice in one object"},
  };
  for (const auto& c : cases) {
    RunResult r = Execute(SB_GAME_EXE, {"--headless", "--frames", "3", "--data-dir", (dir / "data").string(), "--script", c.script}, dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A find result of 0 means that the text starts with this prefix, not merely that it contains
    // it.
    EXPECT_EQ(r.err.find("splashbreak: "), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "") << "a run that never started has no summary";
  }
}

}  // namespace
}  // namespace sb
