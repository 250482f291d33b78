/*
 * Chooses the user data folder from the environment and makes it on demand; choosing touches no
 * disk, so the folder is sure to exist after EnsureDataDir returns true.
 */
#include "platform/prefs/data_dir.h"

#include <cstdlib>
#include <system_error>

namespace sb {

namespace {
const char* NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}
}  // namespace

std::filesystem::path DefaultDataDir() {
  if (const char* d = NonEmptyEnv("SB_DATA_DIR")) return d;
  if (const char* x = NonEmptyEnv("XDG_DATA_HOME")) return std::filesystem::path(x) / "splashbreak";
  if (const char* h = NonEmptyEnv("HOME")) return std::filesystem::path(h) / ".local" / "share" / "splashbreak";
  return "splashbreak-data";
}

bool EnsureDataDir(const std::filesystem::path& dir, std::string* why) {
  std::error_code ec;
  // An error here reads as "not a directory" and falls through to creation, which reports the
  // reason.
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (why) *why = ec.message();
    return false;
  }
  return true;
}

}  // namespace sb
