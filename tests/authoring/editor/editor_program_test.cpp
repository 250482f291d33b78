// The editor program as a designer and CI run it: options, and a few frames under SDL's offscreen
// driver with a screenshot.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "authoring/editor/editor_options.h"
#include "tests/authoring/editor/editor_test_util.h"

namespace sb {
namespace {

TEST(EditorOptionsTest, ArgumentsAreReadOrRefusedWithOneLine) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    int frames;
    std::string screenshot;
  };
  // The frames and screenshot columns count only where ok is true. A screenshot without --frames
  // falls back to kScreenshotFrames, while an explicit count wins wherever it stands:
  // "--screenshot out.png --frames 2 A.json" gives 2. Zero frames and trailing characters such as
  // "3x" are refused instead of being cut down to a number.
  const Case cases[] = {
      {{"scenes/A.json"}, true, 0, ""},
      {{"A.json", "--frames", "12"}, true, 12, ""},
      {{"A.json", "--screenshot", "out.png"}, true, kScreenshotFrames, "out.png"},
      {{"--screenshot", "out.png", "--frames", "2", "A.json"}, true, 2, "out.png"},
      {{"A.json", "--frames"}, false, 0, ""},
      {{"A.json", "--frames", "0"}, false, 0, ""},
      {{"A.json", "--frames", "3x"}, false, 0, ""},
      {{"A.json", "--screenshot", "out.jpg"}, false, 0, ""},
      {{"A.json", "B.json"}, false, 0, ""},
      {{"A.json", "--fast"}, false, 0, ""},
      {{"A.json", "--size", "640x"}, false, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"splashbreak-editor"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EditorOptions o;
    std::string error;
    bool ok = ParseEditorOptions(static_cast<int>(argv.size()), argv.data(), &o, &error);
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(ok, c.ok) << joined;
    // A refused command line must explain itself in a single line without a newline. The options
    // are not compared after that, as their content has no meaning once parsing has failed.
    if (!ok) {
      EXPECT_FALSE(error.empty()) << joined;
      EXPECT_EQ(error.find('\n'), std::string::npos) << joined;
      continue;
    }
    EXPECT_EQ(o.frames, c.frames) << joined;
    EXPECT_EQ(o.screenshot, c.screenshot) << joined;
  }
  // With just the program name the call still succeeds and a default scene is chosen. The null
  // error pointer shows that callers may leave the message out.
  EditorOptions o;
  const char* none[] = {"splashbreak-editor"};
  ASSERT_TRUE(ParseEditorOptions(1, none, &o, nullptr));
  EXPECT_EQ(o.scene.filename(), "Gameplay.json");
}

struct RunResult {
  int status;
  std::string out;
};

// Runs the editor with no display, under the offscreen driver.
RunResult RunEditor(const std::string& args) {
  // Both display variables are removed so that a desktop session cannot leak into the run. The
  // arguments are pasted into a shell command as they are, so callers put their own quotes around
  // paths. Sending stderr to stdout lets r.out carry the error messages the tests search for.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen '" SB_EDITOR_EXE "' " + args + " 2>&1";
  RunResult r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  // pclose returns a wait status, not the exit code, so it has to be unpacked before a test can
  // compare it with 2. Anything but a normal exit stays -1, the same value as a failed popen.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(EditorProgramTest, DrawsTheSceneAndThePanelsOffscreenAndWritesAScreenshot) {
  editortest::ScratchAssets assets;
  auto scene = assets.Write("scenes/Fixture.json", editortest::FixtureScene(false));
  std::filesystem::path shot = assets.dir() / "editor.png";
  const std::string before = editortest::ReadText(scene);
  RunResult r = RunEditor("'" + scene.string() + "' --select Fence --frames 4 --size 1024x640 --screenshot '" + shot.string() +
                    "'");
  ASSERT_EQ(r.status, 0) << r.out;
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels fixes the stride at four bytes per pixel whatever the file holds; n
  // receives the file's own channel count.
  unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(px) << r.out;
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 640);
  // Count the colours: the sky, the ground, the panels' dark background, the path overlay.
  std::map<uint32_t, int> colours;
  int panelDark = 0, pathYellow = 0;
  for (int i = 0; i < w * h; ++i) {
    unsigned char* c = px + i * 4;
    // Red, green and blue are packed into one key and alpha is left out: (1, 2, 3) becomes 1 + 512
    // + 196608 = 197121.
    ++colours[c[0] | (c[1] << 8) | (c[2] << 16)];
    if (c[0] < 40 && c[1] < 40 && c[2] < 40) ++panelDark;
    if (c[0] > 200 && c[1] > 160 && c[2] < 90) ++pathYellow;
  }
  stbi_image_free(px);
  EXPECT_GT(colours.size(), 50u);
  // At 1024x640 this asks for more than 32768 dark pixels, a twentieth of the picture.
  EXPECT_GT(panelDark, w * h / 20) << "no ImGui panels in the picture";
  EXPECT_GT(pathYellow, 20) << "no path overlay in the picture";
  // Looking is not editing: the scene file is untouched.
  EXPECT_EQ(editortest::ReadText(scene), before);
}

TEST(EditorProgramTest, ABadSceneOrObjectExitsWithTwoAndOneClearLine) {
  editortest::ScratchAssets assets;
  auto bad = assets.Write("scenes/Bad.json", R"({"format": "splashbreak-scene", "objects": [{"name": 5}]})");
  RunResult r = RunEditor("'" + bad.string() + "' --frames 1");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("Bad.json"), std::string::npos) << r.out;
  auto good = assets.Write("scenes/Good.json", editortest::FixtureScene(false));
  r = RunEditor("'" + good.string() + "' --frames 1 --select Nobody");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("Nobody"), std::string::npos) << r.out;
  // Unreadable options end with the same exit code as a bad scene or an unknown object.
  r = RunEditor("--frames zero");
  EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
}  // namespace sb
