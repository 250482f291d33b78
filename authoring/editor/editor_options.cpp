/*
 * Reads the editor's command line into an EditorOptions and supplies the usage text.
 * ParseEditorOptions resets the target, walks the arguments once and stops at the first error,
 * leaving the reason in *error if the caller gave one. Defaults that depend on what was given are
 * filled in after the loop.
 */
#include "authoring/editor/editor_options.h"

#include <charconv>
#include <string_view>

#include "platform/scene/assets.h"

namespace sb {
namespace {
// The whole text must be a number within lo and hi: "12px", "+5" and empty text all fail, and *out
// is then left unchanged.
bool ParseInt(std::string_view s, int lo, int hi, int* out) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}
}  // namespace

bool ParseEditorOptions(int argc, const char* const* argv, EditorOptions* o, std::string* error) {
  *o = EditorOptions();
  bool haveScene = false;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument whatever it looks like, so "--select --help" selects an object named
    // --help.
    auto value = [&](std::string_view* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string_view v;
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (a == "--frames") {
      if (!value(&v)) return fail("--frames needs a number");
      if (!ParseInt(v, 1, 1000000, &o->frames)) return fail("--frames: \"" + std::string(v) + "\" is not a number from 1 to 1000000");
    } else if (a == "--screenshot") {
      if (!value(&v) || v.empty()) return fail("--screenshot needs a file name");
      std::string f(v);
      // The length test comes first because size() - 4 would wrap around for a shorter name. The
      // ending is matched in lower case only.
      if (f.size() < 4 || f.substr(f.size() - 4) != ".png") return fail("--screenshot: \"" + f + "\" is not a .png file name");
      o->screenshot = f;
    } else if (a == "--select") {
      if (!value(&v) || v.empty()) return fail("--select needs an object name");
      o->select = std::string(v);
    } else if (a == "--size") {
      if (!value(&v)) return fail("--size needs WIDTHxHEIGHT");
      // Splits at the first x, so 1280x800 gives 1280 and 800; in 640x480x2 the second part is
      // "480x2", which ParseInt refuses.
      size_t x = v.find('x');
      if (x == std::string_view::npos || !ParseInt(v.substr(0, x), 64, 8192, &o->width) ||
          !ParseInt(v.substr(x + 1), 64, 8192, &o->height))
        return fail("--size: \"" + std::string(v) + "\" is not WIDTHxHEIGHT (64 to 8192 each)");
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + std::string(a));
    } else {
      if (haveScene) return fail("more than one scene file given: " + std::string(a));
      o->scene = std::string(a);
      haveScene = true;
    }
  }
  if (!haveScene) o->scene = AssetsDir() / "scenes" / "Gameplay.json";
  // ParseInt lets no frame count below 1 through, so 0 means --frames was not given. Without a
  // limit the editor loop would have no last frame, and the screenshot is taken only there.
  if (!o->screenshot.empty() && o->frames == 0) o->frames = kScreenshotFrames;
  return true;
}

std::string EditorUsage() {
  return "usage: splashbreak-editor [SCENE.json] [options]\n"
         "  SCENE.json           the scene to edit (default: the assets folder's scenes/Gameplay.json)\n"
         "  --frames N           stop after N frames\n"
         "  --screenshot FILE    write the last frame as a PNG (after 5 frames unless --frames)\n"
         "  --select NAME        select the first object of that name at start\n"
         "  --size WxH           window size in points (default 1280x800)\n"
         "  --help, --version\n";
}

}  // namespace sb
