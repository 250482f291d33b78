// The store survives the game being killed at any moment of a level. The headless game plays
// with the autopilot and is killed (SIGKILL) at random moments; after each kill the store must
// open as it is (nothing moved aside), hold money and upgrades of one consistent moment (every
// track's level agrees with its stored price text and value; the level reached is not lost), and
// the game must carry on from it. The frame batch that makes this hold is checked on its own
// first: a process that dies inside a batch leaves none of the batch's writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/prefs/prefs_store.h"
#include "tests/fixtures/temp_dir.h"

extern char** environ;

namespace sb::test {
namespace {

namespace fs = std::filesystem;

test::TempDir Fresh(const std::string& tag) { return test::TempDir("sb_kill_" + tag); }

// Runs fn in a child process; fn ends it with _exit while its store is still open (no
// destructor, no commit), as a killed game would.
void InChildThenDie(const std::function<void()>& fn) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    fn();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST(StoreBatch, AProcessThatDiesInsideABatchLeavesNoneOfItsWrites) {
  const test::TempDir tmp = Fresh("batch");
  const fs::path& dir = tmp;
  InChildThenDie([&] {
    auto s = PrefsStore::Open(dir);
    s->SetInt("TotalMoney", 100);  // outside a batch: durable at once
    s->BeginBatch();
    s->SetInt("TotalMoney", 40);   // a purchase: money, level and price text together
    s->SetInt("TankLevel", 3);
    s->SetString("TankText", "80$");
    _exit(s->GetInt("TankLevel") == 3 ? 0 : 3);  // dies with the store open; reads saw the batch
  });
  {
    auto s = PrefsStore::Open(dir);
    EXPECT_EQ(s->GetInt("TotalMoney"), 100);
    EXPECT_EQ(s->GetInt("TankLevel"), 0);
    EXPECT_EQ(s->GetString("TankText"), "");
  }
  InChildThenDie([&] {
    auto s = PrefsStore::Open(dir);
    s->BeginBatch();
    s->DeleteAll();  // the next level: cleared and advanced in one step
    s->SetInt("CurrentLevel", 4);
    s->CommitBatch();
    _exit(0);
  });
  auto s = PrefsStore::Open(dir);
  EXPECT_EQ(s->GetInt("CurrentLevel"), 4);
  EXPECT_EQ(s->GetInt("TotalMoney"), 0);
}

// ---- the store's consistency, from the price ladders of the upgrade tracks ----

std::string Price(int p) { return std::to_string(p) + "$"; }

std::vector<std::string> Ladder(std::initializer_list<int> prices) {
  std::vector<std::string> out;
  for (int p : prices) out.push_back(Price(p));
  out.push_back("MAX");
  return out;
}

struct Track {
  const char* level;
  const char* text;
  std::vector<std::string> texts;  // stored price text at each level
};

std::vector<Track> Tracks() {
  std::vector<std::string> tank;
  for (int l = 0; l < 29; ++l) tank.push_back(Price(20 * (l + 1)));
  tank.push_back("MAX");
  return {
      {"LengthLevel", "LengthText", Ladder({20, 200, 500, 1000, 1500, 3000, 5000})},
      {"SpeedLevel", "SpeedText", Ladder({20, 100, 300, 600, 900, 1200})},
      {"ActivatorLevel", "ActivatorText", Ladder({20, 100, 200, 300, 400, 500, 600, 700, 800, 900})},
      {"TankLevel", "TankText", tank},
  };
}

// Activator x-scale after `level` Power purchases from the first-run 0.3.
float ActivatorScale(int level) {
  const float steps[] = {0.4f, 0.3f, 0.6f};
  float x = 0.3f;
  for (int i = 0; i < level; ++i) x += i < 3 ? steps[i] : 1.0f;
  return x;
}

// Empty when the store is of one consistent moment; otherwise what disagrees.
std::string Inconsistency(PrefsStore& s) {
  std::string why;
  if (s.GetInt("TotalMoney") < 0) why += "negative money; ";
  const int level = s.GetInt("CurrentLevel");
  if (level < 0 || level > 9) why += "level index " + std::to_string(level) + "; ";
  if (s.GetInt("FirstValueOnceControl") == 0) {
    // Before the level's first-run defaults: no track may have moved.
    for (const Track& t : Tracks())
      if (s.GetInt(t.level) != 0) why += std::string(t.level) + " set before the defaults; ";
    return why;
  }
  for (const Track& t : Tracks()) {
    const int l = s.GetInt(t.level);
    if (l < 0 || l >= static_cast<int>(t.texts.size())) {
      why += std::string(t.level) + " " + std::to_string(l) + " off its ladder; ";
      continue;
    }
    if (s.GetString(t.text) != t.texts[l])
      why += std::string(t.level) + " " + std::to_string(l) + " with " + t.text + " \"" + s.GetString(t.text) + "\"; ";
  }
  const int power = s.GetInt("ActivatorLevel");
  if (std::fabs(s.GetFloat("ActivatorXZValue") - ActivatorScale(power)) > 1e-3f)
    why += "ActivatorXZValue " + std::to_string(s.GetFloat("ActivatorXZValue")) + " at Power level " +
           std::to_string(power) + "; ";
  return why;
}

pid_t StartGame(const fs::path& data, const fs::path& out) {
  std::vector<std::string> args{SB_GAME_EXE, "--headless", "--autopilot-levels", "3", "--data-dir", data.string(),
                                "--seconds", "1200"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The highest level the autopilot reported starting, from its progress lines so far.
int HighestLevelStarted(const fs::path& out) {
  std::ifstream in(out);
  const std::regex re("^autopilot: level ([0-9]+) started");
  int best = 0;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, re)) best = std::max(best, std::stoi(m[1]));
  }
  return best;
}

TEST(KilledGame, RestartsEachTimeFromTheStoreOfOneConsistentMoment) {
  const test::TempDir tmp = Fresh("game");
  const fs::path& dir = tmp;
  const fs::path data = dir / "data", out = dir / "stdout.txt";
  std::mt19937 rng(20240611);
  // Kill moments spread over a level and its next-level step (a level is about 15 s here).
  std::uniform_int_distribution<int> waitMs(300, 9000);
  int kills = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t pid = StartGame(data, out);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs(rng)));
    const bool killed = kill(pid, SIGKILL) == 0;
    int status = 0;
    waitpid(pid, &status, 0);
    kills += killed && WIFSIGNALED(status);

    for (const auto& e : fs::directory_iterator(data))
      EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path();
    auto store = PrefsStore::Open(data);
    EXPECT_EQ(Inconsistency(*store), "");
    // A level that was started is never lost: the stored level is at least that one (the store
    // only moves forward, one level per finish).
    const int reached = HighestLevelStarted(out);
    if (reached > 0) {
      EXPECT_GE(store->GetInt("CurrentLevel") + 1, reached);
    }
  }
  EXPECT_GE(kills, 6) << "the runs ended before they could be killed";
}

}  // namespace
}  // namespace sb::test
