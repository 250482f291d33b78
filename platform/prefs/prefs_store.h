// The preferences store: a persistent map from a key to an int, a float or a string.
//
// File: DIR/prefs.sqlite3, one table
//   prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN ('int','float','string')), value NOT NULL)
// The store reads the whole table when it opens (a few dozen rows) and answers reads from memory.
// Outside a batch (BeginBatch below) every Set is written to the file in its own committed
// transaction before it returns. The database runs in WAL mode with synchronous=NORMAL: a write
// that has returned survives the process being killed at any moment (the commit is in the WAL
// file, which the OS keeps); after a power cut the last few writes may be lost, never the file.
// Set durablePowerLoss for synchronous=FULL (about 6x slower).
//
// Reads never fail: a missing key reads as 0, 0.0f or "". A key stored under another type, a
// value that does not fit its type (a text in an int row, an int beyond the int range) or one
// outside the range given for its key (LimitInt) reads as that same missing value, and the log
// says once per key which key was refused, what it held and what is used instead.
//
// What the file cannot take does not stop play, and nothing the game wrote is dropped:
// - A healthy file (or data folder) that this process may read but not write is opened
//   read-only: its values are played with, changes stay in memory, and a warning says once that
//   progress cannot be saved this run. The file is left exactly as it was.
// - A commit that fails (disk full, file too large, an I/O error, the file made read-only
//   meanwhile) keeps every change in memory and is tried again with the next write or commit
//   once retryAfterMs has passed (and when the store closes). The log gets one line when saving
//   stops and one when it works again; nothing is lost once space returns.
// - A file that is not a database, fails its integrity check or holds a different table is moved
//   aside to prefs.sqlite3.corrupt-YYYYMMDD-HHMMSS (kept for recovery), the move is logged as an
//   error, and a fresh store starts (empty when it happens at open; with every value the game
//   has in memory when it happens while playing).
// - When no file store can be had at all (folder missing and not creatable, file locked by
//   another process) the store keeps values in memory for this run and says so in the log.
//
// One thread: the engine's main thread. Not safe to share between threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sb {

struct PrefsOptions {
  bool durablePowerLoss = false;  // synchronous=FULL instead of NORMAL
  int busyTimeoutMs = 2000;       // how long to wait for another process to let the file go
  int retryAfterMs = 1000;        // after a failed commit, the next try waits at least this long
};

class PrefsStore {
 public:
  // Opens (or creates) DIR/prefs.sqlite3, creating DIR when needed. Never returns null.
  static std::unique_ptr<PrefsStore> Open(const std::filesystem::path& dir, PrefsOptions options = {});
  // A store that lives only as long as this object (tests, and the fallback above).
  static std::unique_ptr<PrefsStore> OpenInMemory();
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  int GetInt(std::string_view key);
  float GetFloat(std::string_view key);
  std::string GetString(std::string_view key);
  // Replace the key's value and type. A NaN float is refused with an error (SQLite has no NaN).
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  void DeleteAll();

  // Batches: the sets and clears between BeginBatch and CommitBatch form one transaction, durable
  // together at the commit, or not at all when the process dies before it (the game commits once
  // a frame, so a killed game leaves the store as it was at the end of some frame, never half of
  // a purchase). Reads inside a batch see its writes. Calls nest; the outermost commit counts.
  // Closing the store commits an open batch.
  void BeginBatch();
  void CommitBatch();
  bool inBatch() const { return batchDepth_ > 0; }

  // Process-wide: an int stored under key reads as valid only within [lo, hi] (the game gives
  // its level indices their ranges); other values read as 0, with one log line per key.
  static void LimitInt(std::string_view key, int lo, int hi);
  static void ClearLimits();

  // The database file; empty for an in-memory store.
  const std::filesystem::path& path() const { return path_; }
  // Writes reach the file (they may be waiting for a retry: see saving()).
  bool persistent() const { return mode_ == Mode::File; }
  // The file was opened read-only: values come from it, changes stay in memory.
  bool readOnly() const { return mode_ == Mode::ReadOnly; }
  // False while commits fail and changes wait in memory for the next try.
  bool saving() const { return !failing_; }
  // Keys changed (or a clear) not yet in the file.
  size_t unsavedChanges() const { return dirty_.size() + (cleared_ ? 1 : 0); }

  static constexpr const char* kFileName = "prefs.sqlite3";

 private:
  PrefsStore() = default;
  enum class Mode { Memory, File, ReadOnly };
  enum class OpenResult { Ok, Unusable, Busy, ReadOnly };
  enum class ValueType { Int, Float, String };
  // One row as the file holds it. storage is SQLite's class of the value (SQLITE_INTEGER ...).
  struct Row {
    std::string type;  // "int", "float", "string" (a hand edit may hold anything)
    int storage = 0;
    long long i = 0;
    double f = 0;
    std::string s;
  };

  OpenResult OpenFile(std::string* why);
  // Checks db and reads its rows into rows_; create: make the table when there is none.
  OpenResult CheckAndLoad(sqlite3* db, bool create, std::string* why);
  // Read-only use of path_: loads it (mode ReadOnly) or falls back to memory, logging once.
  void OpenReadOnly(const std::string& reason);
  bool ReadCopy(std::string* why);
  bool Prepare(std::string* why);
  void CloseDb();
  // Moves the current file aside and starts a fresh one (or memory when that fails).
  void Recover(const std::string& why);
  // Writes what is pending to the file. force: ignore the retry pause (closing).
  void Flush(bool force);
  bool WritePending(int* rc, std::string* what);
  void Refuse(std::string_view key, const std::string& held, const char* used);
  const Row* Find(std::string_view key, ValueType type);
  void Put(std::string_view key, Row row);

  std::filesystem::path dir_;
  std::filesystem::path path_;
  PrefsOptions options_;
  Mode mode_ = Mode::Memory;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  std::map<std::string, Row, std::less<>> rows_;
  std::set<std::string, std::less<>> dirty_;  // keys whose row (or its absence) is not in the file
  bool cleared_ = false;                      // a DeleteAll not yet in the file
  bool failing_ = false;                      // the last commit failed
  std::chrono::steady_clock::time_point nextTry_{};
  std::set<std::string, std::less<>> refused_;  // keys whose refusal was logged (until rewritten)
  int batchDepth_ = 0;
};

// The game's entry point to the store, as the components call it: PlayerPrefs::GetInt("TotalMoney").
// The app calls Open(dataDir) at start-up; tests call UseInMemory(). Used before either, it falls
// back to an in-memory store and logs a warning once.
class PlayerPrefs {
 public:
  static void Open(const std::filesystem::path& dir, PrefsOptions options = {});
  static void UseInMemory();
  static void Close();
  static bool IsOpen();
  static PrefsStore& Store();

  static int GetInt(std::string_view key) { return Store().GetInt(key); }
  static float GetFloat(std::string_view key) { return Store().GetFloat(key); }
  static std::string GetString(std::string_view key) { return Store().GetString(key); }
  static void SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
  static void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
  static void SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
  static void DeleteAll() { Store().DeleteAll(); }
};

}  // namespace sb
