// The store when the file cannot take what the game writes: read-only files and folders, a
// commit that fails (a file size limit stands in for a full disk), and stored values the game
// cannot use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sqlite3.h>

#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"
#include "tests/platform/prefs/prefs_test_util.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using test::RawExec;
using test::ReadText;


int CountWith(const LogCapture& log, LogLevel level, std::string_view part) {
  int n = 0;
  for (const LogLine& l : log.Lines())
    if (l.level == level && l.text.find(part) != std::string::npos) ++n;
  return n;
}

// Runs fn in a child process and returns what it reports ("" when all was as expected). Rights
// bind root nowhere, so a root test drops to the unprivileged user for the child, after handing
// it the folder.
std::string InChild(const fs::path& folder, bool dropRights, const std::function<std::string()>& fn) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(out[0]);
    Log::SetEchoToStderr(false);
    std::string report;
    if (dropRights && geteuid() == 0) {
      std::error_code ec;
      for (auto& e : fs::recursive_directory_iterator(folder, ec)) (void)!::lchown(e.path().c_str(), 65534, 65534);
      (void)!::lchown(folder.c_str(), 65534, 65534);
      if (setgid(65534) != 0 || setuid(65534) != 0) report = "cannot drop root rights";
    }
    if (report.empty()) report = fn();
    (void)!write(out[1], report.data(), report.size());
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child died: " + report;
  return report;
}

// Writes a store the way a game that was killed leaves it: the last values still in the
// write-ahead log, not yet in the main file.
void KilledGameLeaves(const fs::path& dir) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Log::SetEchoToStderr(false);
    auto s = PrefsStore::Open(dir);
    s->SetInt("CurrentLevel", 4);
    s->SetInt("TotalMoney", 135);
    s->SetString("LengthText", "40$");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
}

struct ReadOnlyCase {
  const char* name;
  bool writeStore;       // a store is there before
  fs::perms fileRights;  // of prefs.sqlite3
  fs::perms folderRights;
  bool expectValues;     // the stored progress is played
};

// A healthy store this process may not write is played as it is: its values are read, changes
// are kept in memory, one warning says progress cannot be saved, and the file stays untouched.
TEST(PrefsFaults, AReadOnlyStoreOrFolderIsPlayedFromAndLeftAsItIs) {
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms r = fs::perms::owner_read;
  const fs::perms rwx = fs::perms::owner_all, rx = fs::perms::owner_read | fs::perms::owner_exec;
  const ReadOnlyCase cases[] = {
      {"read-only file in a writable folder", true, r, rwx, true},
      {"writable file in a read-only folder", true, rw, rx, true},
      {"read-only file in a read-only folder", true, r, rx, true},
      {"no store yet, read-only folder", false, rw, rx, false},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp("sb-prefs-ro");
    const fs::path dir = tmp / "data", file = dir / PrefsStore::kFileName;
    fs::create_directories(dir);
    if (c.writeStore) {
      KilledGameLeaves(dir);
      fs::permissions(file, c.fileRights);
    }
    fs::permissions(dir, c.folderRights);
    fs::permissions(tmp.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    const std::string before = c.writeStore ? ReadText(file) : "";
    fs::create_directories(tmp / "own-temp");  // the user's own temp folder, for reading a copy
    const std::string report = InChild(tmp.path(), true, [&]() -> std::string {
      setenv("TMPDIR", (tmp / "own-temp").c_str(), 1);
      LogCapture log;
      auto s = PrefsStore::Open(dir);
      const int level = s->GetInt("CurrentLevel"), money = s->GetInt("TotalMoney");
      if (c.expectValues && (level != 4 || money != 135 || s->GetString("LengthText") != "40$"))
        return "the stored progress was not read: level " + std::to_string(level) + ", money " + std::to_string(money);
      s->SetInt("TotalMoney", 500);
      s->BeginBatch();
      s->SetInt("CurrentLevel", 6);
      s->CommitBatch();
      if (s->GetInt("TotalMoney") != 500 || s->GetInt("CurrentLevel") != 6) return "changes were not kept in memory";
      if (s->persistent()) return "the store claims to save";
      s.reset();
      if (log.CountLevel(LogLevel::Error) != 0) return "an error was logged: " + log.Lines()[0].text;
      if (log.Lines().size() != 1 || CountWith(log, LogLevel::Warning, "progress cannot be saved") != 1)
        return "not one warning saying progress cannot be saved: " +
               (log.Lines().empty() ? std::string("none") : log.Lines()[0].text);
      return "";
    });
    EXPECT_EQ(report, "");
    fs::permissions(dir, rwx);
    if (c.writeStore) {
      EXPECT_EQ(ReadText(file), before) << "the read-only store was changed";
    }
    for (auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  }
}

// A commit that cannot be written (here: a file size limit, as a full disk does it) keeps the
// values in memory, logs once that saving stopped, tries again later, logs once that it works
// again, and loses nothing.
TEST(PrefsFaults, WhenCommitsFailTheValuesStayInMemoryAndAreSavedOnceSpaceReturns) {
  test::TempDir dir("sb-prefs-full");
  const std::string report = InChild(dir.path(), false, [&]() -> std::string {
    signal(SIGXFSZ, SIG_IGN);
    LogCapture log;
    auto s = PrefsStore::Open(dir.path(), {.retryAfterMs = 0});
    s->SetInt("TotalMoney", 1);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full{1, limit.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &full) != 0) return "cannot limit the file size";
    // A level's worth of frames, each its own batch, each failing to commit.
    for (int frame = 1; frame <= 120; ++frame) {
      s->BeginBatch();
      s->SetInt("TotalMoney", 1 + frame);
      if (frame == 60) s->SetString("LengthText", "60$");
      s->CommitBatch();
    }
    s->SetFloat("SpeedValue", 3.5f);  // outside a batch too
    if (s->saving()) return "the store says it saves while the disk is full";
    if (s->GetInt("TotalMoney") != 121 || s->GetString("LengthText") != "60$") return "values were lost in memory";
    if (log.CountLevel(LogLevel::Error) != 1) return "not one error line while full: " + std::to_string(log.Lines().size());
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot lift the limit";
    s->BeginBatch();
    s->SetInt("TotalMoney", 122);
    s->CommitBatch();
    if (!s->saving() || s->unsavedChanges() != 0) return "the retry did not save";
    if (log.Lines().size() != 2 || CountWith(log, LogLevel::Warning, "works again") != 1)
      return "not one line saying saving works again";
    _exit(0);  // killed right after: what was saved must be in the file
  });
  EXPECT_EQ(report, "");
  LogCapture log;
  auto s = PrefsStore::Open(dir.path());
  EXPECT_EQ(s->GetInt("TotalMoney"), 122);
  EXPECT_EQ(s->GetString("LengthText"), "60$");
  EXPECT_EQ(s->GetFloat("SpeedValue"), 3.5f);
  EXPECT_EQ(log.Lines().size(), 0u) << log.Lines()[0].text;
}

// The store closes while it still cannot write: it says how much was not saved.
TEST(PrefsFaults, ClosingWhileCommitsFailSaysWhatWasNotSaved) {
  test::TempDir dir("sb-prefs-full");
  const std::string report = InChild(dir.path(), false, [&]() -> std::string {
    signal(SIGXFSZ, SIG_IGN);
    LogCapture log;
    auto s = PrefsStore::Open(dir.path(), {.retryAfterMs = 60000});
    s->SetInt("TotalMoney", 1);
    const rlimit full{1, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &full) != 0) return "cannot limit the file size";
    s->SetInt("TotalMoney", 2);
    s->SetInt("CurrentLevel", 3);
    s.reset();
    if (log.CountLevel(LogLevel::Error) != 2 || CountWith(log, LogLevel::Error, "2 change(s) could not be saved") != 1)
      return "closing did not say what was not saved";
    return "";
  });
  EXPECT_EQ(report, "");
}

struct StoredCase {
  const char* name;
  const char* row;       // the prefs row as a hand edit leaves it: key, type, value
  const char* key;
  const char* expectInLog;  // what the one log line says besides the key
};

// Values the game cannot play are refused when read: the missing value is used, and the log
// names the key, what it held and what is used instead, once.
TEST(PrefsFaults, StoredValuesOutOfRangeOrOfTheWrongTypeAreRefusedWithOneLineEach) {
  PrefsStore::LimitInt("CurrentLevel", 0, 9);
  PrefsStore::LimitInt("TotalMoney", -1000000000, 1000000000);
  const StoredCase cases[] = {
      {"level far beyond the last", "'CurrentLevel','int',999999", "CurrentLevel", "holds 999999, outside 0..9; using 0"},
      {"negative level", "'CurrentLevel','int',-1", "CurrentLevel", "holds -1, outside 0..9; using 0"},
      {"level at the int limit", "'CurrentLevel','int',2147483647", "CurrentLevel", "holds 2147483647, outside 0..9; using 0"},
      {"money beyond the int range", "'TotalMoney','int',3000000000", "TotalMoney", "holds 3000000000, beyond the int range; using 0"},
      {"money at the int minimum", "'TotalMoney','int',-2147483648", "TotalMoney", "holds -2147483648, outside -1000000000..1000000000; using 0"},
      {"money stored as text", "'TotalMoney','string','150$'", "TotalMoney", "is stored as a string (\"150$\"), not as an int; using 0"},
      {"a text in an int row", "'CurrentLevel','int','two'", "CurrentLevel", "holds \"two\", not a whole number; using 0"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("sb-prefs-range");
    { PrefsStore::Open(dir.path()); }
    RawExec(dir / PrefsStore::kFileName, std::string("INSERT INTO prefs VALUES(") + c.row + ")");
    LogCapture log;
    auto s = PrefsStore::Open(dir.path());
    EXPECT_EQ(s->GetInt(c.key), 0);
    EXPECT_EQ(s->GetInt(c.key), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.Lines()[0].text.find(std::string("\"") + c.key + "\" " + c.expectInLog), std::string::npos)
        << log.Lines()[0].text;
    // A value the game writes is played again, and a later bad one is said again.
    s->SetInt(c.key, 3);
    EXPECT_EQ(s->GetInt(c.key), 3);
  }
  PrefsStore::ClearLimits();
}

}  // namespace
}  // namespace sb
