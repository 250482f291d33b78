// Command-line options of the game executable. This is an outside contract (scripts, CI and bug
// reports use it): extend it, don't change what a flag means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sb {

struct ScreenshotRequest {
  int64_t frame = 0;
  std::string path;
};

struct AppOptions {
  bool headless = false;
  std::string dataDir;        // empty: the default user data folder
  int64_t frames = -1;        // stop after this many frames (-1: no limit)
  double seconds = -1;        // stop after this much game time (-1: no limit)
  std::string script;         // scripted input (JSON)
  bool autopilot = false;
  int autopilotLevels = 1;    // levels the autopilot finishes before the run ends (0: no end)
  std::string autopilotManner = "route";  // "route" (the level's waypoints) or "person" (a first-timer)
  uint32_t seed = 1;          // random choices of the person manner
  std::vector<ScreenshotRequest> screenshots;
  std::string record;         // write this run's input as a script
  std::string logFile;
  std::string audioOut;       // write the run's mixed sound to this WAV file
  bool dev = false;           // developer menu
  bool verbose = false;       // echo every log line to stderr, not only warnings and errors
  bool help = false;
  bool version = false;
  int width = 390;            // logical window size
  int height = 844;
};

// Parses argv. On a bad argument returns false with one line in *error.
bool ParseAppOptions(int argc, const char* const* argv, AppOptions* out, std::string* error);
std::string AppUsage(const std::string& program);

}  // namespace sb
