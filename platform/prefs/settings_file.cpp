/*
 * Keeps one process-wide JSON object in memory and mirrors it to disk. Opening loads it through a
 * reader that tells an absent file from an unusable one. Lookups then touch memory only, while
 * each change made with a file open writes the whole object out again. With no file open, the same
 * calls work on memory alone.
 */
#include "platform/prefs/settings_file.h"

#include <optional>
#include <system_error>

#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"
#include "platform/core/json_text.h"
#include "platform/core/log.h"

namespace sb {
namespace {

constexpr size_t kMaxBytes = 64 * 1024;

struct State {
  bool open = false;
  std::filesystem::path file;
  nlohmann::json values = nlohmann::json::object();
};
State& S() {
  static State s;
  return s;
}

// The file's object, or nullopt with *why (a phrase to follow the file's name) when it exists
// but cannot be used; *missing when there is no file.
std::optional<nlohmann::json> Read(const std::filesystem::path& file, bool* missing, std::string* why) {
  // An error while probing leaves missing false, so the code goes on to read instead of treating
  // the file as absent.
  std::error_code ec;
  *missing = !std::filesystem::exists(file, ec) && !ec;
  if (*missing) return std::nullopt;
  std::string text;
  if (!ReadRegularFile(file, &text, why, kMaxBytes)) return std::nullopt;
  nlohmann::json j;
  JsonFault fault;
  if (!ParseJsonText(text, &j, &fault)) {
    *why = "is not valid JSON (" + fault.Text() + ")";
    return std::nullopt;
  }
  if (!j.is_object()) {
    *why = "is not a JSON object";
    return std::nullopt;
  }
  return j;
}

}  // namespace

void Settings::Open(const std::filesystem::path& dir) {
  State& s = S();
  // Reset first, so values from an earlier folder cannot carry over.
  s = State{};
  if (dir.empty()) return;
  s.open = true;
  s.file = dir / "settings.json";
  bool missing = false;
  std::string why;
  if (auto j = Read(s.file, &missing, &why)) {
    s.values = std::move(*j);
  } else if (!missing) {
    Log::Warning("settings: " + s.file.string() + " " + why + "; using the default settings");
  }
}

void Settings::Close() { S() = State{}; }

bool Settings::IsOpen() { return S().open; }

std::filesystem::path Settings::File() { return S().file; }

bool Settings::GetBool(const std::string& key, bool fallback) {
  const nlohmann::json& v = S().values;
  auto it = v.find(key);
  // A value of another type, such as "sound": 1, reads as the fallback but stays in the object
  // until it is set.
  if (it == v.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

bool Settings::SetBool(const std::string& key, bool value) {
  State& s = S();
  // Memory changes before the write, so after a failure the next successful write carries this
  // value too.
  s.values[key] = value;
  if (!s.open) return true;
  std::string why;
  switch (ReplaceFileContent(s.file, s.values.dump(2) + "\n", ".saving", &why)) {
    case FileReplaceFailure::None: return true;
    case FileReplaceFailure::Write: Log::Error("settings: cannot write " + s.file.string()); return false;
    case FileReplaceFailure::Rename: Log::Error("settings: cannot replace " + s.file.string() + ": " + why); return false;
  }
  return false;
}

}  // namespace sb
