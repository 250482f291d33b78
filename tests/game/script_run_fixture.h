// Whole headless runs of the game in this process, driven by a script of taps: the real boot and
// gameplay scenes, with the store, the settings and the SDK event log in a data folder of the
// test's own (DIR/data).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "game/game_entry.h"
#include "platform/engine/app_runner.h"
#include "platform/prefs/prefs_store.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb::test {

struct ScriptRunResult {
  int status = -1;
  std::string summary;  // the last line on stdout
  std::string events;   // DIR/data/events.jsonl
};

class ScriptRunTest : public ::testing::Test {
 protected:
  explicit ScriptRunTest(std::string_view tag) : tmp(tag) {}

  // A headless run of `frames` frames on the data folder, with nothing else set.
  AppOptions Options(int frames) const {
    AppOptions o;
    o.headless = true;
    o.dataDir = data.string();
    o.frames = frames;
    return o;
  }
  // Plays `frames` frames with the script (a JSON list of steps) and, when audioOut is set, the
  // sound written there; dev opens the developer menu.
  ScriptRunResult Run(const std::string& script, int frames, bool dev = false) {
    WriteText(dir / "script.json", script);
    AppOptions o = Options(frames);
    o.script = (dir / "script.json").string();
    o.audioOut = audioOut;
    o.dev = dev;
    ScriptRunResult r;
    ::testing::internal::CaptureStdout();
    r.status = RunApp(o, MakeGameHooks());
    std::istringstream lines(::testing::internal::GetCapturedStdout());
    for (std::string l; std::getline(lines, l);)
      if (!l.empty()) r.summary = l;
    r.events = ReadText(data / "events.jsonl");
    return r;
  }
  int StoredInt(std::string_view key) const { return PrefsStore::Open(data)->GetInt(key); }

  TempDir tmp;
  std::filesystem::path dir = tmp.path();
  std::filesystem::path data = dir / "data";
  std::string audioOut;  // where Run writes the sound; none when empty
};

}  // namespace sb::test
