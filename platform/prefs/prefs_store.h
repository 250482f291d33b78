// The preferences store: a persistent map from a key to an int, a float or a string.
//
// File: DIR/prefs.sqlite3, one table
//   prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN ('int','float','string')), value NOT NULL)
// Outside a batch (BeginBatch below) every Set is its own committed transaction before it returns. The database runs in WAL mode with
// synchronous=NORMAL: a write that has returned survives the process being killed at any moment
// (the commit is in the WAL file, which the OS keeps); after a power cut the last few writes may be
// lost, never the file. Set durablePowerLoss for synchronous=FULL (about 6x slower).
//
// Reads never fail: a missing key, or a key stored under another type, reads as 0, 0.0f or "".
// A file that cannot be opened, is not a database, fails its integrity check or holds a different
// table is moved aside to prefs.sqlite3.corrupt-YYYYMMDD-HHMMSS (kept for recovery), the move is
// logged as an error, and a fresh store starts. When no file store can be had at all (folder not
// writable, file locked by another process) the store keeps values in memory for this run and
// says so in the log.
//
// One thread: the engine's main thread. Not safe to share between threads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sb {

struct PrefsOptions {
  bool durablePowerLoss = false;  // synchronous=FULL instead of NORMAL
  int busyTimeoutMs = 2000;       // how long to wait for another process to let the file go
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
  // Closing the store commits an open batch; a store that has to be recovered loses it.
  void BeginBatch();
  void CommitBatch();
  bool inBatch() const { return batchDepth_ > 0; }

  // The database file; empty for an in-memory store.
  const std::filesystem::path& path() const { return path_; }
  bool persistent() const { return !path_.empty(); }

  static constexpr const char* kFileName = "prefs.sqlite3";

 private:
  PrefsStore() = default;
  enum class OpenResult { Ok, Unusable, Busy };
  OpenResult OpenFile(std::string* why);
  bool OpenMemory();
  bool Prepare(std::string* why);
  void CloseDb();
  // Moves the current file aside and starts a fresh one (or memory when that fails).
  void Recover(const std::string& why);
  // Handles a failed statement: recovers from corruption; returns true when the caller may retry.
  bool HandleError(int rc, std::string_view what, std::string_view key);
  enum class ValueType { Int, Float, String };
  // Steps the select for key; on a row of the wanted type calls fn(stmt). False when none.
  template <class Fn>
  bool Read(std::string_view key, ValueType type, Fn fn);
  template <class Bind>
  void Write(std::string_view key, ValueType type, Bind bind);

  std::filesystem::path dir_;
  std::filesystem::path path_;
  PrefsOptions options_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  int batchDepth_ = 0;
  bool batchOpen_ = false;  // a BEGIN is in effect on db_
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
