// The person manner of the autopilot: first-time players, one a seed, each playing the real game
// headless in a process and data folder of its own, several at once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/temp_dir.h"

extern char** environ;

namespace sb::test {
namespace {

namespace fs = std::filesystem;

struct PersonRun {
  uint32_t seed = 0;
  int status = -1;
  std::vector<std::string> lines;   // stdout
  std::vector<std::string> events;  // DIR/events.jsonl
  std::vector<std::string> log;     // the person's own log lines

  std::vector<int> Frames(const std::string& event) const {
    std::vector<int> out;
    const std::regex re("\"event\":\"" + event + "\".*\"frame\":([0-9]+)");
    for (const std::string& e : events) {
      std::smatch m;
      if (std::regex_search(e, m, re)) out.push_back(std::stoi(m[1]));
    }
    return out;
  }
  std::string Story() const {
    std::string out = "seed " + std::to_string(seed) + ":\n";
    for (const std::string& l : lines)
      if (l.find("upgrade bought") == std::string::npos) out += "  " + l + "\n";
    return out;
  }
};

std::vector<std::string> ReadLines(const fs::path& file, const std::string& containing = "") {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l.find(containing) != std::string::npos) out.push_back(l);
  return out;
}

// One headless game with the person manner of `seed` for `seconds` of game time, in dir.
PersonRun RunPerson(const fs::path& dir, uint32_t seed, double seconds) {
  PersonRun r;
  r.seed = seed;
  const fs::path data = dir / "data", out = dir / "stdout.txt", log = dir / "log.txt";
  fs::create_directories(data);
  std::vector<std::string> args{SB_GAME_EXE,     "--headless",         "--autopilot-manner", "person",
                                "--seed",        std::to_string(seed), "--seconds",          std::to_string(seconds),
                                "--data-dir",    data.string(),        "--log",              log.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.lines = ReadLines(out);
  r.events = ReadLines(data / "events.jsonl");
  r.log = ReadLines(log, "autopilot person:");
  return r;
}

// The runs of `seeds`, a few at a time (each is one process).
std::vector<PersonRun> RunPeople(const TempDir& dir, const std::vector<uint32_t>& seeds, double seconds) {
  std::vector<PersonRun> runs(seeds.size());
  std::counting_semaphore<16> slots(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seeds.size(); ++i)
    threads.emplace_back([&, i] {
      slots.acquire();
      runs[i] = RunPerson(dir / ("run" + std::to_string(i)), seeds[i], seconds);
      slots.release();
    });
  for (std::thread& t : threads) t.join();
  return runs;
}

// Level 1 is tuned for a first-timer: ten such players (seeds 1 to 10) play it from the play
// button, and at least nine finish it within four minutes of game time without a restart (not
// one they would choose: the person manner never restarts on purpose, but a fall or an empty
// tank starts the level again).
TEST(PersonManner, NineOfTenFirstTimersFinishLevelOneWithinFourMinutesWithoutARestart) {
  TempDir dir("person-level1");
  std::vector<uint32_t> seeds;
  for (uint32_t s = 1; s <= 10; ++s) seeds.push_back(s);
  const std::vector<PersonRun> runs = RunPeople(dir, seeds, 300);
  int finished = 0;
  std::string stories;
  for (const PersonRun& r : runs) {
    EXPECT_EQ(r.status, 0) << r.Story();
    const std::vector<int> started = r.Frames("level_started"), completed = r.Frames("level_completed");
    const bool ok = started.size() == 1 && completed.size() == 1 && (completed[0] - started[0]) / 60.0 <= 240.0;
    finished += ok;
    if (!ok) stories += r.Story();
  }
  EXPECT_GE(finished, 9) << stories;
}

// A seed is one player: the same seed plays the same game to the frame, another seed another.
TEST(PersonManner, ASeedIsOneRunAndAnotherSeedAnother) {
  TempDir dir("person-seeds");
  const std::vector<PersonRun> runs = RunPeople(dir, {7, 7, 8}, 40);
  for (const PersonRun& r : runs) {
    ASSERT_EQ(r.status, 0) << r.Story();
    ASSERT_EQ(r.Frames("level_started").size(), 1u) << r.Story();
    ASSERT_GE(r.log.size(), 5u) << "the person hardly looked around\n" << r.Story();
  }
  EXPECT_EQ(runs[0].log, runs[1].log);
  EXPECT_EQ(runs[0].lines, runs[1].lines);
  EXPECT_EQ(runs[0].events, runs[1].events);
  EXPECT_NE(runs[0].log, runs[2].log);
}

// A manner or seed the game cannot take ends the run before it starts: status 2 and one line.
TEST(PersonManner, AnUnknownMannerOrABadSeedIsRefusedWithOneLine) {
  TempDir dir("person-args");
  const std::vector<std::vector<std::string>> cases = {
      {"--autopilot-manner", "robot"}, {"--autopilot-manner"}, {"--seed", "-1"},
      {"--seed", "4294967296"},        {"--seed", "7x"},       {"--seed"},
  };
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> args{SB_GAME_EXE, "--headless", "--frames", "5", "--data-dir", (dir / "data").string()};
    args.insert(args.end(), c.begin(), c.end());
    std::string shown;
    for (const std::string& a : c) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path err = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::vector<std::string> lines = ReadLines(err);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c[0]), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace sb::test
