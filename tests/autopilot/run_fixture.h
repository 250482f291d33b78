// Whole headless runs of the game with the autopilot, in this process: the real boot and
// gameplay scenes, the store and the SDK event log in a fresh data folder, stdout captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_entry.h"
#include "platform/core/log.h"
#include "platform/engine/app_runner.h"
#include "tests/fixtures/temp_dir.h"

namespace sb::test {

struct AutopilotRun {
  int status = -1;
  std::vector<std::string> lines;   // stdout, one entry a line
  std::vector<std::string> events;  // DIR/events.jsonl
  std::vector<std::string> errors;  // error lines logged during the run

  std::string summary() const { return lines.empty() ? "" : lines.back(); }
  // The run's milestones without the upgrade purchases, for failure messages.
  std::string Story() const {
    std::string out;
    for (const std::string& l : lines)
      if (l.find("upgrade bought") == std::string::npos) out += l + "\n";
    return out;
  }
  int CountLines(const std::string& fragment) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(fragment) != std::string::npos;
    return n;
  }
  // The events named `event`, each one's "level" value, in order.
  std::vector<int> Levels(const std::string& event) const {
    std::vector<int> out;
    const std::regex re("\"event\":\"" + event + "\".*\"level\":([0-9]+)");
    for (const std::string& e : events) {
      std::smatch m;
      if (std::regex_search(e, m, re)) out.push_back(std::stoi(m[1]));
    }
    return out;
  }
  int CountEvents(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e.find("\"event\":\"" + event + "\"") != std::string::npos;
    return n;
  }
};

// A folder of the test's own, removed when the returned value goes.
inline TempDir FreshDir(const std::string& tag) {
  return TempDir("sb_autopilot_" + tag + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

inline AutopilotRun RunAutopilot(const std::filesystem::path& dataDir, int levels, double seconds) {
  AppOptions o;
  o.headless = true;
  o.autopilot = true;
  o.autopilotLevels = levels;
  o.dataDir = dataDir.string();
  o.seconds = seconds;
  AutopilotRun r;
  int sink = Log::AddSink([&r](const LogLine& l) {
    if (l.level == LogLevel::Error) r.errors.push_back(l.text);
  });
  ::testing::internal::CaptureStdout();
  r.status = RunApp(o, MakeGameHooks());
  std::istringstream out(::testing::internal::GetCapturedStdout());
  Log::RemoveSink(sink);
  for (std::string l; std::getline(out, l);)
    if (!l.empty()) r.lines.push_back(l);
  std::ifstream ev(dataDir / "events.jsonl");
  for (std::string l; std::getline(ev, l);)
    if (!l.empty()) r.events.push_back(l);
  return r;
}

}  // namespace sb::test
