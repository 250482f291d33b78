// Player settings that are not progress: DIR/settings.json, a flat JSON object of booleans
// ({"sound":true}). They live outside the preferences store on purpose, so clearing the store
// (a next level, reset all) keeps them. A missing file means defaults; a damaged one (not JSON,
// not an object, too large, not a regular file) gives one warning naming the file and defaults,
// and the next change rewrites it whole. Writes replace the file atomically (never half a file).
// Keys this build does not know are kept as they were. Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace sb {

class Settings {
 public:
  // Reads DIR/settings.json (or forgets everything when dir is empty).
  static void Open(const std::filesystem::path& dir);
  static void Close();
  static bool IsOpen();
  static std::filesystem::path File();

  static bool GetBool(const std::string& key, bool fallback);
  // Sets and writes the file at once. False (with one logged error) when it cannot be written;
  // the value still holds for this run.
  static bool SetBool(const std::string& key, bool value);

  static constexpr const char* kSound = "sound";  // true: sound on (the default)
};

}  // namespace sb
