// The user data folder: the preferences store, the SDK event log, the haptics log and screenshots
// live here. The app resolves it once at start-up (--data-dir wins) and hands it to each facility.
#pragma once

#include <filesystem>
#include <string>

namespace sb {

// SB_DATA_DIR when set and non-empty, else $XDG_DATA_HOME/splashbreak, else
// ~/.local/share/splashbreak, else ./splashbreak-data when HOME is unset too.
std::filesystem::path DefaultDataDir();

// Creates the folder (and its parents) when missing. Returns false and sets *why on failure.
bool EnsureDataDir(const std::filesystem::path& dir, std::string* why = nullptr);

}  // namespace sb
