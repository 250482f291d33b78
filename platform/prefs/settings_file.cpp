#include "platform/prefs/settings_file.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/core/file_replace.h"
#include "platform/core/log.h"

namespace sb {
namespace {

constexpr std::uintmax_t kMaxBytes = 64 * 1024;

struct State {
  bool open = false;
  std::filesystem::path file;
  nlohmann::json values = nlohmann::json::object();
};
State& S() {
  static State s;
  return s;
}

// The file's object, or nullopt with *why (the file exists but cannot be used).
std::optional<nlohmann::json> Read(const std::filesystem::path& file, bool* missing, std::string* why) {
  std::error_code ec;
  *missing = false;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    *missing = true;
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *why = "not a regular file";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxBytes) {
    *why = ec ? ec.message() : "larger than " + std::to_string(kMaxBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    *why = "cannot be read";
    return std::nullopt;
  }
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) {
    *why = "not valid JSON";
    return std::nullopt;
  }
  if (!j.is_object()) {
    *why = "not a JSON object";
    return std::nullopt;
  }
  return j;
}

}  // namespace

void Settings::Open(const std::filesystem::path& dir) {
  State& s = S();
  s = State{};
  if (dir.empty()) return;
  s.open = true;
  s.file = dir / "settings.json";
  bool missing = false;
  std::string why;
  if (auto j = Read(s.file, &missing, &why)) {
    s.values = std::move(*j);
  } else if (!missing) {
    Log::Warning("settings: " + s.file.string() + " is damaged (" + why + "); using the default settings");
  }
}

void Settings::Close() { S() = State{}; }

bool Settings::IsOpen() { return S().open; }

std::filesystem::path Settings::File() { return S().file; }

bool Settings::GetBool(const std::string& key, bool fallback) {
  const nlohmann::json& v = S().values;
  auto it = v.find(key);
  if (it == v.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

bool Settings::SetBool(const std::string& key, bool value) {
  State& s = S();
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
