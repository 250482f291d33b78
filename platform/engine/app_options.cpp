/*
 * Turns the command line into an AppOptions record and holds the help text for it. The parser
 * walks the arguments once, left to right, writes accepted values straight into the caller's
 * record and stops at the first bad argument with a message. Numbers pass through two helpers that
 * accept a string only when the whole of it is a number. Screenshot names and frames are gathered
 * on the side and joined after the walk, because pairing them needs the complete line. When a
 * single-valued option is repeated, the last one wins.
 */
#include "platform/engine/app_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace sb {
namespace {
bool ParseInt(std::string_view s, int64_t* out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  // Both tests are needed: "12x" parses as 12 without an error, but the pointer stops at the x, so
  // it is refused. Empty text and numbers too big for 64 bits fail on the error code.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseDouble(const std::string& s, double* out) {
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  // strtod also reads "inf" and "nan", and overflow gives infinity; isfinite refuses these. On
  // empty text end equals the start, which would pass as a full parse, hence the empty test.
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(*out);
}
}  // namespace

// A false return can leave *o partly filled, since options before the bad one have already been
// stored. Fields whose options are absent keep the values the caller passed in.
bool ParseAppOptions(int argc, const char* const* argv, AppOptions* o, std::string* error) {
  // Screenshot paths and frames pair up in order; a path without a frame is taken at the end.
  std::vector<std::string> shotPaths;
  std::vector<int64_t> shotFrames;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop doesn't read
    // it as an option. Whatever follows is taken, even text starting with dashes: "--log --dev"
    // logs to a file named "--dev".
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o->headless = true;
    else if (a == "--autopilot") o->autopilot = true;
    else if (a == "--dev") o->dev = true;
    else if (a == "--verbose") o->verbose = true;
    else if (a == "--help" || a == "-h") o->help = true;
    else if (a == "--version") o->version = true;
    else if (a == "--data-dir") { if (!value(&o->dataDir)) return false; }
    else if (a == "--script") { if (!value(&o->script)) return false; }
    else if (a == "--record") { if (!value(&o->record)) return false; }
    else if (a == "--log") { if (!value(&o->logFile)) return false; }
    else if (a == "--audio-out") {
      if (!value(&o->audioOut)) return false;
      const std::string& p = o->audioOut;
      // The length test must come first: for a shorter name, size() - 4 would wrap round and
      // substr would throw. The match is case-sensitive, so "a.WAV" is refused.
      if (p.size() < 4 || p.substr(p.size() - 4) != ".wav") {
        *error = "--audio-out takes a .wav file name, not \"" + p + "\"";
        return false;
      }
    }
    else if (a == "--screenshot") {
      if (!value(&v)) return false;
      shotPaths.push_back(v);
    } else if (a == "--autopilot-levels") {
      if (!value(&v)) return false;
      int64_t n;
      if (!ParseInt(v, &n) || n < 0 || n > 1000000) {
        *error = "--autopilot-levels takes a whole number of 0 or more, not \"" + v + "\"";
        return false;
      }
      // Asking for a level count switches the autopilot on, so --autopilot isn't needed as well;
      // --autopilot-manner does the same.
      o->autopilot = true;
      o->autopilotLevels = static_cast<int>(n);
    } else if (a == "--autopilot-manner") {
      if (!value(&v)) return false;
      if (v != "route" && v != "person") {
        *error = "--autopilot-manner takes \"route\" or \"person\", not \"" + v + "\"";
        return false;
      }
      o->autopilot = true;
      o->autopilotManner = v;
    } else if (a == "--seed") {
      if (!value(&v)) return false;
      int64_t n;
      // The upper bound is the largest uint32_t, so the cast below can't change the value.
      if (!ParseInt(v, &n) || n < 0 || n > 4294967295LL) {
        *error = "--seed takes a whole number from 0 to 4294967295, not \"" + v + "\"";
        return false;
      }
      o->seed = static_cast<uint32_t>(n);
    } else if (a == "--frames" || a == "--screenshot-at" || a == "--width" || a == "--height") {
      if (!value(&v)) return false;
      int64_t n;
      // One branch serves four options, but the 16 to 8192 range binds only width and height:
      // "--frames 0" passes, "--width 15" doesn't.
      if (!ParseInt(v, &n) || n < 0 || (a != "--frames" && a != "--screenshot-at" && (n < 16 || n > 8192))) {
        *error = a + " takes a whole number" + (a == "--width" || a == "--height" ? " from 16 to 8192" : " of 0 or more") +
                 ", not \"" + v + "\"";
        return false;
      }
      if (a == "--frames") o->frames = n;
      else if (a == "--screenshot-at") shotFrames.push_back(n);
      else if (a == "--width") o->width = static_cast<int>(n);
      else o->height = static_cast<int>(n);
    } else if (a == "--seconds") {
      if (!value(&v)) return false;
      if (!ParseDouble(v, &o->seconds) || o->seconds < 0) {
        *error = "--seconds takes a number of 0 or more, not \"" + v + "\"";
        return false;
      }
    } else {
      *error = "unknown option \"" + a + "\" (see --help)";
      return false;
    }
  }
  // Past this test, each frame number has a path at the same index.
  if (shotFrames.size() > shotPaths.size()) {
    *error = "--screenshot-at without a --screenshot FILE.png before it";
    return false;
  }
  for (size_t i = 0; i < shotPaths.size(); ++i) {
    const std::string& p = shotPaths[i];
    if (p.size() < 4 || p.substr(p.size() - 4) != ".png") {
      *error = "--screenshot takes a .png file name, not \"" + p + "\"";
      return false;
    }
    // With "--screenshot a.png --screenshot-at 5 --screenshot b.png" this stores {5, a.png} and
    // {-1, b.png}. AppRun::Frame skips negative frames, which leaves b.png for Finish.
    o->screenshots.push_back({i < shotFrames.size() ? shotFrames[i] : -1, p});
  }
  return true;
}

// Only the program name is filled in. The defaults and time caps are plain text, so a change to
// AppOptions or to the cap constants in app_runner.cpp has to be repeated here.
std::string AppUsage(const std::string& program) {
  return "usage: " + program + " [options]\n"
         "  --headless              run without a window on the simulated clock (1/60 s a frame)\n"
         "  --data-dir DIR          store, event log and screenshots (default: the user data folder)\n"
         "  --frames N              stop after N frames\n"
         "  --seconds S             stop after S seconds of game time\n"
         "  --script FILE           play scripted input (JSON)\n"
         "  --record FILE           write this run's input as a script\n"
         "  --autopilot             a bot plays the level through the real input\n"
         "  --autopilot-levels N    the bot plays N levels, then the run ends (default 1; 0: no end)\n"
         "  --autopilot-manner M    route (default: the level's own route) or person (plays like a\n"
         "                          first-timer from what the screen shows)\n"
         "  --seed N                the person manner's random choices (default 1)\n"
         "  --screenshot FILE.png   save a picture (pair with --screenshot-at FRAME; repeatable)\n"
         "  --screenshot-at FRAME   the frame of the preceding --screenshot (default: the last frame)\n"
         "  --log FILE              also write the log to FILE (every line)\n"
         "  --audio-out FILE.wav    write the run's sound (48 kHz mono 16-bit, 800 samples a frame headless)\n"
         "  --verbose               echo every log line to stderr (default: warnings and errors)\n"
         "  --dev                   show the developer menu\n"
         "  --width W --height H    logical window size (default 390x844)\n"
         "  --help, --version\n"
         "A headless run with neither --frames nor --seconds stops after 600 s of game time (the\n"
         "autopilot: 900 s for each of its levels); a run stopped there did not end as asked.\n"
         "Exit status: 0 on a normal end, 1 when the run stopped at that cap, 2 on bad arguments or bad files.\n";
}

}  // namespace sb
