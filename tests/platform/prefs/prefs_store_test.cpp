/*
 * These tests write values through a store, end its scope to close it, and then judge the result
 * through a second store on the same folder, through SQLite directly, or by the files left beside
 * it. Later tests damage the file, take away its permissions, kill a writing child process or hold
 * the store open in one, and check whether the file is moved aside or left in place. A LogCapture
 * made before the open under test counts the messages it causes. The PlayerPrefs tests at the end
 * share process-wide state, so they close it themselves.
 */
#include "platform/prefs/prefs_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/log.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"
#include "tests/platform/prefs/prefs_test_util.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using test::RawExec;
using test::ReadText;
using test::WriteText;

// A data folder of the test's own; file() is where the store lives in it.
class TempDir : public test::TempDir {
 public:
  TempDir() : test::TempDir("sb-prefs") {}
  fs::path file() const { return path() / PrefsStore::kFileName; }
};

// Finds stores that were moved aside, by the prefix of their names. SQLite's "-wal" and "-shm"
// companions are skipped, so one moved store counts once even if its companions moved with it.
std::vector<fs::path> AsideFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("prefs.sqlite3.corrupt-", 0) == 0 && n.find("-wal") == std::string::npos &&
        n.find("-shm") == std::string::npos)
      out.push_back(e.path());
  }
  return out;
}

TEST(PrefsStore, ValuesOfEveryTypeSurviveClosingAndReopening) {
  TempDir dir;
  // Serves as both key and value: the quotes and the SQL statement would do harm if text were
  // pasted into a query, and the last four bytes are two UTF-8 letters that must come back
  // unchanged.
  const std::string tricky = "it's \"quoted\"; DROP TABLE prefs;-- \xc3\xa7\xc4\xb1";
  {
    auto s = PrefsStore::Open(dir.path());
    s->SetInt("TotalMoney", -20);
    s->SetInt("Max", INT_MAX);
    s->SetInt("Min", INT_MIN);
    s->SetFloat("LengthValue", 7.64f);
    // Far too small for fixed-point text with a few decimals, which would turn it into 0, yet
    // still an ordinary float.
    s->SetFloat("Tiny", 1e-30f);
    s->SetString("LengthText", "20$");
    s->SetString(tricky, tricky);
    s->SetString("Empty", "");
    s->SetInt("TotalMoney", 135);  // overwrite
  }
  auto s = PrefsStore::Open(dir.path());
  EXPECT_TRUE(s->persistent());
  EXPECT_EQ(s->GetInt("TotalMoney"), 135);
  EXPECT_EQ(s->GetInt("Max"), INT_MAX);
  EXPECT_EQ(s->GetInt("Min"), INT_MIN);
  EXPECT_EQ(s->GetFloat("LengthValue"), 7.64f);  // single precision round-trips exactly
  EXPECT_EQ(s->GetFloat("Tiny"), 1e-30f);
  EXPECT_EQ(s->GetString("LengthText"), "20$");
  EXPECT_EQ(s->GetString(tricky), tricky);
  EXPECT_EQ(s->GetString("Empty"), "");
}

TEST(PrefsStore, FileHoldsTheDocumentedTable) {
  TempDir dir;
  {
    auto s = PrefsStore::Open(dir.path());
    s->SetInt("TotalMoney", 135);
    s->SetFloat("SpeedValue", 3.0f);
    s->SetString("TankText", "MAX");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // typeof(value) shows the storage class SQLite really used, which the type column alone would
  // not prove. Sorting by key makes the row order fixed, so the rows can be compared as one list.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, type, typeof(value), value FROM prefs ORDER BY key", -1, &st, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string r;
    for (int c = 0; c < 4; ++c) r += std::string(c ? "|" : "") + reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    rows.push_back(r);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(rows, (std::vector<std::string>{"SpeedValue|float|real|3.0", "TankText|string|text|MAX",
                                            "TotalMoney|int|integer|135"}));
}

TEST(PrefsStore, AKeyReadUnderAnotherTypeOrMissingReadsAsTheDefault) {
  auto s = PrefsStore::OpenInMemory();
  s->SetInt("i", 5);
  s->SetFloat("f", 2.5f);
  s->SetString("s", "7");
  struct Case { const char* key; int i; float f; const char* str; };
  // Each key is read through all three getters, so a key answers under its own type and gives 0 or
  // "" under the other two. Even the string "7" is not converted to a number.
  for (const Case& c : {Case{"i", 5, 0, ""}, Case{"f", 0, 2.5f, ""}, Case{"s", 0, 0, "7"}, Case{"missing", 0, 0, ""}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(s->GetInt(c.key), c.i);
    EXPECT_EQ(s->GetFloat(c.key), c.f);
    EXPECT_EQ(s->GetString(c.key), c.str);
  }
  // A later write under another type replaces the old one entirely.
  s->SetString("i", "now text");
  EXPECT_EQ(s->GetInt("i"), 0);
  EXPECT_EQ(s->GetString("i"), "now text");
}

TEST(PrefsStore, HandEditedRowsThatDoNotFitTheirTypeReadAsMissing) {
  TempDir dir;
  { PrefsStore::Open(dir.path()); }
  // 9000000000 does not fit an int; cut to 32 bits it would read as 410065408, so the 0 expected
  // below shows that the range is checked. The row 'ok' shows that bad neighbours do not spoil a
  // good value.
  RawExec(dir.file(),
          "INSERT INTO prefs VALUES('text-as-int','int','abc'),('huge','int',9000000000),"
          "('blob-as-string','string',x'00ff'),('text-as-float','float','1.5'),('ok','int',42)");
  auto s = PrefsStore::Open(dir.path());
  EXPECT_EQ(s->GetInt("text-as-int"), 0);
  EXPECT_EQ(s->GetInt("huge"), 0);
  EXPECT_EQ(s->GetString("blob-as-string"), "");
  EXPECT_EQ(s->GetFloat("text-as-float"), 0.0f);
  EXPECT_EQ(s->GetInt("ok"), 42);
  // Bad rows are a matter for the reads; they must not get the whole file moved aside.
  EXPECT_TRUE(AsideFiles(dir.path()).empty());
}

TEST(PrefsStore, DeleteAllEmptiesTheStoreForGood) {
  TempDir dir;
  {
    auto s = PrefsStore::Open(dir.path());
    s->SetInt("CurrentLevel", 4);
    s->SetString("LengthText", "40$");
    s->DeleteAll();
    // Written after the delete, this should be the one row left, which the count below checks.
    s->SetInt("TotalMoney", 0);
  }
  {
    auto s = PrefsStore::Open(dir.path());
    EXPECT_EQ(s->GetInt("CurrentLevel"), 0);
    EXPECT_EQ(s->GetString("LengthText"), "");
  }
  sqlite3* db = nullptr;
  // The count is taken past the store because GetInt gives 0 for a missing key and for a stored 0
  // alike.
  ASSERT_EQ(sqlite3_open(dir.file().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(PrefsStore, NaNIsRefusedAndTheOldValueKept) {
  LogCapture log;
  auto s = PrefsStore::OpenInMemory();
  s->SetFloat("SpeedValue", 3.0f);
  // NaN is unequal even to itself, so had it been stored, the comparison with 3.0f below would
  // fail.
  s->SetFloat("SpeedValue", std::nanf(""));
  EXPECT_EQ(s->GetFloat("SpeedValue"), 3.0f);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
}

// A child process writes in a loop and reports each value after Set returns; it is killed
// mid-loop. Every acknowledged write must be in the store when it is reopened.
TEST(PrefsStore, AKilledWriterLosesNoAcknowledgedWrite) {
  TempDir dir;
  // The rounds share one folder, so the second and third children open a store whose last writer
  // in the test was either killed or the parent's check. Each child counts from 1 again.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Log::SetEchoToStderr(false);
      auto s = PrefsStore::Open(dir.path());
      for (int i = 1;; ++i) {
        s->SetInt("TotalMoney", i);
        s->SetString("MoneyText", std::to_string(i) + "$");
        // The number is sent after both Set calls have returned, so receiving i means that money i
        // and text i were accepted. An int is small enough for a pipe write to be atomic, so the
        // kill cannot leave half a number.
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
      }
    }
    // The parent must drop its own write end, or the draining loop after the kill would never see
    // end of file and would hang.
    close(fds[1]);
    int last = 0, v = 0;
    const int killAfter = 300 + round * 500;
    while (last < killAfter && read(fds[0], &v, sizeof v) == sizeof v) last = v;
    // SIGKILL cannot be caught, so the child gets no chance to close its store.
    kill(pid, SIGKILL);
    while (read(fds[0], &v, sizeof v) == sizeof v) last = v;  // acks sent before the kill
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Proves the child was still writing when killed and had not left early through _exit(1).
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(last, killAfter);

    LogCapture log;
    auto s = PrefsStore::Open(dir.path());
    int money = s->GetInt("TotalMoney");
    // The write after the last ack may or may not have landed; nothing before it may be lost.
    EXPECT_TRUE(money == last || money == last + 1) << money << " vs " << last;
    std::string text = s->GetString("MoneyText");
    // The kill can fall between the two Set calls: money may be 301 while the text is still
    // "300$". The text may lag by one step, no more.
    EXPECT_TRUE(text == std::to_string(money) + "$" || text == std::to_string(money - 1) + "$") << text;
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
    EXPECT_TRUE(AsideFiles(dir.path()).empty());
  }
}


// One way to make the store unusable. The damage runs on a fresh folder before the store under
// test is opened.
struct CorruptCase {
  const char* name;
  std::function<void(const fs::path& file)> damage;
  bool keepsBytes;  // the moved-aside file is byte-identical to the damaged one
};

TEST(PrefsStore, AnUnusableFileIsMovedAsideAndAFreshStoreStarts) {
  const std::vector<CorruptCase> cases = {
      {"random bytes", [](const fs::path& f) { WriteText(f, std::string(5000, '\x5a') + "not a database"); }, true},
      {"database with a smashed header",
       [](const fs::path& f) {
         { auto s = PrefsStore::Open(f.parent_path()); s->SetInt("TotalMoney", 9); }
         std::string bytes = ReadText(f);
         // Overwrites the first 100 bytes, which is the whole SQLite file header.
         for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
         WriteText(f, bytes);
       },
       true},
      {"database with a smashed b-tree page",
       [](const fs::path& f) {
         {
           auto s = PrefsStore::Open(f.parent_path());
           // 200 values of 300 characters make 60000 bytes, enough to spread the table over many
           // pages.
           for (int i = 0; i < 200; ++i) s->SetString("k" + std::to_string(i), std::string(300, 'x'));
         }
         std::string bytes = ReadText(f);
         ASSERT_GT(bytes.size(), 8192u);
         // With 4096-byte pages this wrecks the second page and leaves the first intact, so the
         // header still looks like a good database and the damage lies deeper.
         for (size_t i = 4096; i < 8192; ++i) bytes[i] = static_cast<char>(i * 7);
         WriteText(f, bytes);
       },
       true},
      {"a table of another layout",
       [](const fs::path& f) { RawExec(f, "CREATE TABLE prefs(name TEXT, data BLOB)"); }, false},
      {"a directory where the file belongs",
       [](const fs::path& f) { fs::create_directory(f); WriteText(f / "inside", "x"); }, false},
  };
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.damage(dir.file());
    // Read after the damage, since the moved file is compared with what the store found. A folder
    // has no bytes to read, hence the check.
    std::string before = fs::is_regular_file(dir.file()) ? ReadText(dir.file()) : "";
    LogCapture log;
    {
      auto s = PrefsStore::Open(dir.path());
      EXPECT_TRUE(s->persistent());
      EXPECT_EQ(s->GetInt("TotalMoney"), 0);
      s->SetInt("TotalMoney", 77);
    }
    auto aside = AsideFiles(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(log.CountLevel(LogLevel::Error), 1);
    // The error must name the place where the old file went, so a player can find it.
    EXPECT_NE(log.Lines()[0].text.find(aside[0].string()), std::string::npos) << log.Lines()[0].text;
    if (c.keepsBytes) {
      EXPECT_EQ(ReadText(aside[0]), before);
    }
    // The fresh store is a real, lasting one.
    LogCapture again;
    auto s = PrefsStore::Open(dir.path());
    EXPECT_EQ(s->GetInt("TotalMoney"), 77);
    EXPECT_EQ(again.CountLevel(LogLevel::Error), 0);
  }
}

TEST(PrefsStore, AnUnreadableFileIsMovedAside) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  { auto s = PrefsStore::Open(dir.path()); s->SetInt("TotalMoney", 5); }
  // Moving the file still works, because a rename needs rights on the folder and not on the file.
  fs::permissions(dir.file(), fs::perms::none);
  LogCapture log;
  auto s = PrefsStore::Open(dir.path());
  EXPECT_EQ(AsideFiles(dir.path()).size(), 1u);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
  s->SetInt("TotalMoney", 6);
  EXPECT_EQ(s->GetInt("TotalMoney"), 6);
}

// Both starts can fall within the same second, so the second copy must get a name of its own and
// not replace the first.
TEST(PrefsStore, TwoDamagedStartsKeepBothCopies) {
  TempDir dir;
  LogCapture log;
  WriteText(dir.file(), "first broken file, long enough to be read as a header........................................");
  { auto s = PrefsStore::Open(dir.path()); }
  WriteText(dir.file(), "second broken file, long enough to be read as a header.......................................");
  { auto s = PrefsStore::Open(dir.path()); }
  EXPECT_EQ(AsideFiles(dir.path()).size(), 2u);
}

// A second copy of the game must not write into a store that another process has open.
TEST(PrefsStore, AStoreHeldByAnotherProcessIsLeftAlone) {
  TempDir dir;
  // Two pipes set the order: the child reports on ready once it holds the store, and keeps it open
  // until the parent writes to done.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Log::SetEchoToStderr(false);
    auto s = PrefsStore::Open(dir.path());
    s->SetInt("TotalMoney", 50);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(done[0], &c, 1) != 1) _exit(1);
    // Exit code 3 means the child saw another value than its own 50, which sets it apart from the
    // pipe failures that exit with 1.
    _exit(s->GetInt("TotalMoney") == 50 ? 0 : 3);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  {
    LogCapture log;
    // The short wait lets the open give up quickly, as the child will not let go until told to.
    auto s = PrefsStore::Open(dir.path(), {.busyTimeoutMs = 50});
    EXPECT_FALSE(s->persistent());
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    // Goes to a store that does not persist, so the final read must still find 50 and not 99.
    s->SetInt("TotalMoney", 99);
  }
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(AsideFiles(dir.path()).empty());
  auto s = PrefsStore::Open(dir.path());
  EXPECT_EQ(s->GetInt("TotalMoney"), 50);
}

TEST(PlayerPrefs, UseBeforeOpenWarnsAndStillWorks) {
  // Drops a store that an earlier test may have left open; with one open there would be no
  // warning.
  PlayerPrefs::Close();
  LogCapture log;
  PlayerPrefs::SetInt("Vibration", 1);
  EXPECT_EQ(PlayerPrefs::GetInt("Vibration"), 1);
  // Two calls were made, but one warning is expected.
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
  PlayerPrefs::Close();
}

TEST(PlayerPrefs, OpenGoesToTheGivenFolder) {
  TempDir dir;
  // Neither folder exists yet, so opening has to create both levels.
  PlayerPrefs::Open(dir.path() / "nested" / "data");
  PlayerPrefs::SetString("SpeedText", "40$");
  PlayerPrefs::Close();
  auto s = PrefsStore::Open(dir.path() / "nested" / "data");
  EXPECT_EQ(s->GetString("SpeedText"), "40$");
}

}  // namespace
}  // namespace sb
