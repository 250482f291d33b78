/*
 * Keeps the preferences as a map in memory and mirrors changes to an SQLite file. Opening checks
 * the file and loads its rows; from then on reads are answered from the map, and writes change the
 * map, mark the key dirty and flush at once or when the outermost batch ends. Failed writes leave
 * the dirty marks in place for a later try, while a corrupt file is moved aside and refilled from
 * memory. Without a writable file the same map serves the run unsaved. The PlayerPrefs functions
 * at the end hold the one store the process shares.
 */
#include "platform/prefs/prefs_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <cstdio>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/prefs/data_dir.h"

namespace sb {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL "
    "CHECK(type IN ('int','float','string')), value NOT NULL)";

// Errors that mean the file itself is bad. Anything else that stops a write (a full disk, a file
// size limit, an I/O error, rights taken away) leaves the file as good as it was: the store keeps
// the changes in memory and tries again.
bool IsCorruption(int rc) {
  // Extended SQLite codes carry the primary code in their low byte: 267 (a corrupt virtual table)
  // & 0xff is 11, SQLITE_CORRUPT.
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

struct IntLimit {
  int lo, hi;
};
// Shared by the stores of the process and not saved. The transparent comparator lets Find look up
// a string_view without building a string.
std::map<std::string, IntLimit, std::less<>>& Limits() {
  static std::map<std::string, IntLimit, std::less<>> limits;
  return limits;
}

// How a stored value reads in a log line: 999999, 1.5, "abc", a 2-byte blob.
std::string Shown(int storage, long long i, double f, const std::string& s) {
  switch (storage) {
    case SQLITE_INTEGER: return std::to_string(i);
    case SQLITE_FLOAT: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.9g", f);
      return buf;
    }
    case SQLITE_TEXT: return "\"" + (s.size() > 40 ? s.substr(0, 40) + "..." : s) + "\"";
    default: return "a " + std::to_string(s.size()) + "-byte blob";
  }
}

bool MayWrite(const std::filesystem::path& p) { return ::access(p.c_str(), W_OK) == 0; }
bool MayRead(const std::filesystem::path& p) { return ::access(p.c_str(), R_OK) == 0; }

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Runs one statement that returns at most one text row; returns the SQLite code.
int QueryText(sqlite3* db, const char* sql, std::string* out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    // The text belongs to the statement and dies with sqlite3_finalize, so it is copied out first.
    // A NULL and a missing row both come back as an empty string with SQLITE_OK.
    const unsigned char* t = sqlite3_column_text(st, 0);
    if (out) *out = t ? reinterpret_cast<const char*>(t) : "";
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    if (out) out->clear();
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}

// Columns of the prefs table as "name:pk,..."; empty when there is no such table.
constexpr const char* kExpectedLayout = "key:1,type:0,value:0";
int TableLayout(sqlite3* db, std::string* out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid", -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  out->clear();
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (!out->empty()) *out += ",";
    const unsigned char* n = sqlite3_column_text(st, 0);
    *out += n ? reinterpret_cast<const char*>(n) : "";
    out->push_back(':');
    out->append(std::to_string(sqlite3_column_int(st, 1)));
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// SQLite's page cache lives in a fixed arena of its own. Left on the C heap, the cache's bulk block
// is allocated at the start of each write transaction and given back at its end; when it lands at
// the top of the heap, malloc returns it to the kernel each time (brk, page faults), which made a
// set three times slower. Process-wide: it only takes effect before SQLite's first use.
void ConfigureSqliteOnce() {
  static const bool done = [] {
    constexpr int kPageSize = 4096;
    constexpr int kSlots = 64;
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return false;
    // A slot holds a page plus SQLite's own header, rounded up to 8 bytes: with a header of 100,
    // 4196 becomes 4203 / 8 * 8 = 4200.
    const int slot = (kPageSize + header + 7) / 8 * 8;
    // Static because SQLite keeps using this memory after the call; uint64_t elements give it the
    // 8-byte alignment SQLite asks for.
    static std::unique_ptr<uint64_t[]> arena(new uint64_t[static_cast<size_t>(slot) * kSlots / 8]);
    return sqlite3_config(SQLITE_CONFIG_PAGECACHE, arena.get(), slot, kSlots) == SQLITE_OK;
  }();
  (void)done;
}

}  // namespace

// Hands back a store in every case, so callers need no failure path: what goes wrong is logged and
// decides whether the run is saved, read-only or in memory. path_ is cleared wherever the run goes
// on without a file.
std::unique_ptr<PrefsStore> PrefsStore::Open(const std::filesystem::path& dir, PrefsOptions options) {
  auto s = std::unique_ptr<PrefsStore>(new PrefsStore());
  s->dir_ = dir;
  s->options_ = options;
  std::string why;
  if (!EnsureDataDir(dir, &why)) {
    Log::Error("preferences: cannot create the folder " + dir.string() + " (" + why +
               "); preferences are kept in memory for this run only");
    return s;
  }
  s->path_ = dir / kFileName;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and does not take the "no file yet" branch below.
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(s->path_, ec));
  const bool plainFile = std::filesystem::is_regular_file(s->path_, ec);
  // A store this process may read but not change: played from, never touched.
  const bool fileLocked = exists && plainFile && MayRead(s->path_) && !MayWrite(s->path_);
  const bool folderLocked = !MayWrite(dir);
  if (fileLocked || (exists && plainFile && folderLocked)) {
    s->OpenReadOnly(fileLocked ? "the file is read-only" : "its folder is read-only");
    return s;
  }
  if (!exists && folderLocked) {
    Log::Warning("preferences: the data folder " + dir.string() +
                 " is read-only: play goes on, but progress cannot be saved this run");
    s->path_.clear();
    return s;
  }
  OpenResult r = s->OpenFile(&why);
  // Busy must stay apart from Unusable: Recover renames the file, which would pull it from under
  // the process that holds it.
  if (r == OpenResult::Unusable) {
    s->Recover(why);
  } else if (r == OpenResult::ReadOnly) {
    s->OpenReadOnly("the file cannot be written (" + why + ")");
  } else if (r == OpenResult::Busy) {
    Log::Error("preferences: " + s->path_.string() + " is locked by another process (" + why +
               "); preferences are kept in memory for this run only, and its progress is not saved");
    s->path_.clear();
  }
  return s;
}

std::unique_ptr<PrefsStore> PrefsStore::OpenInMemory() { return std::unique_ptr<PrefsStore>(new PrefsStore()); }

PrefsStore::~PrefsStore() {
  batchDepth_ = 0;
  // Writes what an unfinished batch left too. The force flag skips the retry wait, since no later
  // attempt will come.
  Flush(true);
  if (mode_ == Mode::File && unsavedChanges() > 0)
    Log::Error("preferences: " + std::to_string(unsavedChanges()) + " change(s) could not be saved to " +
               path_.string() + " before closing");
  CloseDb();
}

void PrefsStore::CloseDb() {
  // Statements go before the connection: sqlite3_close_v2 keeps a connection with live statements
  // open, and with it the file lock. Finalizing null does nothing and the pointers are reset, so
  // calling this twice is harmless.
  sqlite3_finalize(upsert_);
  sqlite3_finalize(deleteAll_);
  upsert_ = deleteAll_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Opens path_, takes the lock, checks, loads and prepares, in that order. mode_ becomes File at
// the very end, so no flush can reach a half-opened database; the failing paths close the
// connection before returning.
PrefsStore::OpenResult PrefsStore::OpenFile(std::string* why) {
  ConfigureSqliteOnce();
  CloseDb();
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // The message is read before CloseDb because it lives in the connection. SQLite usually hands
  // back a handle even when opening fails; without one the text comes from the code alone.
  auto fail = [&](int code, const std::string& what) {
    *why = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    bool busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
    CloseDb();
    return busy ? OpenResult::Busy : OpenResult::Unusable;
  };
  if (rc != SQLITE_OK) return fail(rc, "open");
  // Set before the first statement that needs a lock, so a file held briefly by another process is
  // waited for instead of being reported busy at once.
  sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
  // SQLite may fall back to a read-only connection without an error when it lacks write rights, so
  // the result has to be asked for.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    *why = "opened read-only";
    CloseDb();
    return OpenResult::ReadOnly;
  }
  // One process owns the store: no file locking per transaction (a third of the cost of a set),
  // and a second copy of the game finds it busy instead of interleaving writes.
  rc = sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "locking the file");
  std::string mode;
  // The first statement that reads the file: a non-database fails here.
  rc = QueryText(db_, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail(rc, "reading the file");
  if (mode != "wal") return fail(SQLITE_CANTOPEN, "cannot use a write-ahead log (journal mode " + mode + ")");
  // In write-ahead mode FULL syncs the log at each commit. NORMAL leaves that to checkpoints: a
  // power cut may lose the latest commits but leaves the database consistent.
  rc = sqlite3_exec(db_, options_.durablePowerLoss ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "setting synchronous");
  OpenResult r = CheckAndLoad(db_, true, why);
  if (r != OpenResult::Ok) {
    CloseDb();
    return r;
  }
  // Has to follow CheckAndLoad, which creates the table on a new file: the statements cannot be
  // prepared without it.
  if (!Prepare(why)) {
    CloseDb();
    return OpenResult::Unusable;
  }
  mode_ = Mode::File;
  return OpenResult::Ok;
}

// Serves both the real file and the temporary copy of a read-only one; create is false for the
// copy, where a missing table simply means no values. rows_ is replaced only once the integrity
// and layout checks have passed.
PrefsStore::OpenResult PrefsStore::CheckAndLoad(sqlite3* db, bool create, std::string* why) {
  std::string check;
  int rc = QueryText(db, "PRAGMA quick_check", &check);
  if (rc != SQLITE_OK) {
    *why = std::string("integrity check: ") + sqlite3_errmsg(db);
    return (rc & 0xff) == SQLITE_BUSY ? OpenResult::Busy : OpenResult::Unusable;
  }
  if (check != "ok") {
    // One line in the log: the first problem and how many more there are.
    if (check.rfind("***", 0) == 0 && check.find('\n') != std::string::npos) check.erase(0, check.find('\n') + 1);
    // With the heading line dropped, newlines count the further problems: "A\nB\nC" gives 2,
    // logged as "A (and 2 more problems)".
    size_t more = static_cast<size_t>(std::count(check.begin(), check.end(), '\n'));
    *why = "integrity check failed: " + check.substr(0, check.find('\n')) +
           (more ? " (and " + std::to_string(more) + " more problems)" : "");
    return OpenResult::Unusable;
  }
  std::string layout;
  rc = TableLayout(db, &layout);
  if (rc != SQLITE_OK) {
    *why = std::string("reading the schema: ") + sqlite3_errmsg(db);
    return OpenResult::Unusable;
  }
  if (layout.empty()) {
    if (!create) return OpenResult::Ok;  // nothing stored yet
    rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      *why = std::string("creating the table: ") + sqlite3_errmsg(db);
      return (rc & 0xff) == SQLITE_BUSY ? OpenResult::Busy : OpenResult::Unusable;
    }
    return OpenResult::Ok;
  }
  if (layout != kExpectedLayout) {
    *why = "the prefs table has other columns (" + layout + ")";
    return OpenResult::Unusable;
  }
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    *why = std::string("reading the values: ") + sqlite3_errmsg(db);
    return OpenResult::Unusable;
  }
  rows_.clear();
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(st, 0);
    const unsigned char* t = sqlite3_column_text(st, 1);
    Row row;
    row.type = t ? reinterpret_cast<const char*>(t) : "";
    // Asked before the numeric and text reads below, because SQLite's type answer is no longer
    // reliable once a column has been converted.
    row.storage = sqlite3_column_type(st, 2);
    row.i = sqlite3_column_int64(st, 2);
    row.f = sqlite3_column_double(st, 2);
    if (row.storage == SQLITE_TEXT || row.storage == SQLITE_BLOB) {
      const void* p = row.storage == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, 2))
                                                  : sqlite3_column_blob(st, 2);
      // Copied by byte count, so text or blobs with zero bytes inside survive. The count is asked
      // for after the pointer, as SQLite advises, so it matches the form that was fetched.
      row.s.assign(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, 2)));
    }
    // SQLite accepts NULL in a TEXT primary key; such a row is filed under the empty key.
    rows_[k ? reinterpret_cast<const char*>(k) : ""] = std::move(row);
  }
  const bool done = rc == SQLITE_DONE;
  if (!done) *why = std::string("reading the values: ") + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return done ? OpenResult::Ok : OpenResult::Unusable;
}

void PrefsStore::OpenReadOnly(const std::string& reason) {
  std::string why;
  // Neither outcome here is Mode::File, so Put marks nothing dirty and Flush returns at once: sets
  // still work for the run but do not reach the file.
  if (ReadCopy(&why)) {
    mode_ = Mode::ReadOnly;
    Log::Warning("preferences: " + path_.string() + " is kept as it is (" + reason +
                 "): play goes on with its progress, but progress cannot be saved this run");
    return;
  }
  Log::Error("preferences: " + path_.string() + " cannot be changed (" + reason + ") nor read (" + why +
             "); preferences are kept in memory for this run only, and progress cannot be saved");
  // A copy that failed midway may have left some rows behind; they are dropped so that play does
  // not start from partial progress.
  rows_.clear();
  path_.clear();
  mode_ = Mode::Memory;
}

bool PrefsStore::ReadCopy(std::string* why) {
  // Reading a database in place needs write access beside it (the write-ahead log's index), so
  // the file and its log are copied to a folder of this process's own and read there.
  ConfigureSqliteOnce();
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string pattern;
  bool made = false;
  // temp_directory_path yields an empty path on error, which is skipped in favour of /tmp.
  for (const fs::path& base : {fs::temp_directory_path(ec), fs::path("/tmp")}) {
    if (base.empty()) continue;
    pattern = (base / "sb-prefs-read-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if ((made = ::mkdtemp(pattern.data()) != nullptr)) break;
  }
  if (!made) {
    *why = "no temporary folder to read a copy in";
    return false;
  }
  const fs::path tmp = pattern;
  const fs::path copy = tmp / kFileName;
  fs::copy_file(path_, copy, ec);
  // Commits not yet moved into the main file exist only in the log. SQLite finds it by name, so
  // the copy's log must be the copy's name plus "-wal".
  if (!ec && fs::exists(path_.string() + "-wal")) fs::copy_file(path_.string() + "-wal", copy.string() + "-wal", ec);
  bool ok = false;
  if (ec) {
    *why = "copying it: " + ec.message();
  } else {
    sqlite3* db = nullptr;
    // Opened read-write so SQLite can build the log's index beside the copy, but without the
    // create flag, so a vanished copy is an error and not an empty store.
    int rc = sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) *why = std::string("open: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    else ok = CheckAndLoad(db, false, why) == OpenResult::Ok;
    if (db) sqlite3_close_v2(db);
  }
  // Comes after the close, with the values already in rows_; a failure to remove the folder does
  // not change the result.
  fs::remove_all(tmp, ec);
  return ok;
}

// Prepared once and reused for the life of the connection, which the persistent flag tells SQLite
// to expect. On failure the caller's CloseDb finalizes whatever was already prepared.
bool PrefsStore::Prepare(std::string* why) {
  struct {
    const char* sql;
    sqlite3_stmt** out;
  } statements[] = {
      {"INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
       &upsert_},
      {"DELETE FROM prefs", &deleteAll_},
  };
  for (auto& s : statements) {
    int rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.out, nullptr);
    if (rc != SQLITE_OK) {
      *why = std::string("preparing statements: ") + sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

// Reached both from Open and from Flush in mid-game. The pending marks and the clear flag are
// dropped because they describe the old file; the fresh one starts empty and gets the full set of
// kept rows instead.
void PrefsStore::Recover(const std::string& why) {
  // What the game holds in memory outlives the file: it goes into the fresh store.
  auto kept = std::move(rows_);
  rows_.clear();
  dirty_.clear();
  cleared_ = false;
  failing_ = false;
  CloseDb();
  mode_ = Mode::Memory;
  std::filesystem::path aside = path_;
  aside += ".corrupt-" + Timestamp();
  // The timestamp has a resolution of one second, so a second rescue within it would collide and
  // gets "-2", then "-3". A leftover log of that name counts as taken too.
  for (int n = 2; std::filesystem::exists(aside) || std::filesystem::exists(aside.string() + "-wal"); ++n) {
    aside = path_;
    aside += ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  }
  std::error_code ec;
  bool existed = std::filesystem::exists(std::filesystem::symlink_status(path_, ec));
  // The database is moved before its side files. If this fails they are still in place, and the
  // old file and its log stay together.
  if (existed) std::filesystem::rename(path_, aside, ec);
  if (existed && ec) {
    Log::Error("preferences: " + path_.string() + " is unusable (" + why + ") and cannot be moved aside (" +
               ec.message() + "); preferences are kept in memory for this run only");
    path_.clear();
    rows_ = std::move(kept);
    return;
  }
  // The journal files belong with their database; keep them next to the moved copy.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path side = path_.string() + suffix;
    std::error_code sideEc;
    if (std::filesystem::exists(side, sideEc)) std::filesystem::rename(side, aside.string() + suffix, sideEc);
  }
  if (existed)
    Log::Error("preferences: " + path_.string() + " is unusable (" + why + "); moved it to " + aside.string() +
               " and started a fresh store");
  else
    Log::Error("preferences: cannot open " + path_.string() + " (" + why + "); starting a fresh store");
  std::string again;
  if (OpenFile(&again) != OpenResult::Ok) {
    Log::Error("preferences: cannot start a fresh store at " + path_.string() + " (" + again +
               "); preferences are kept in memory for this run only");
    CloseDb();
    mode_ = Mode::Memory;
    path_.clear();
    rows_ = std::move(kept);
    return;
  }
  // OpenFile has just loaded the new file, so the kept rows are put back after it. Marking them
  // dirty makes the forced flush write the whole set in a single transaction.
  rows_ = std::move(kept);
  for (auto& [key, row] : rows_) dirty_.insert(key);
  Flush(true);
}

// Both ends are allowed, and the range is applied when an int is read, not when it is set: with
// 0..10, a stored 11 reads as 0 while the row keeps its 11.
void PrefsStore::LimitInt(std::string_view key, int lo, int hi) { Limits()[std::string(key)] = {lo, hi}; }
void PrefsStore::ClearLimits() { Limits().clear(); }

void PrefsStore::Refuse(std::string_view key, const std::string& held, const char* used) {
  // Logs once per key, however often the game reads it; Put and DeleteAll lift the mark so a later
  // bad value is reported again.
  if (!refused_.insert(std::string(key)).second) return;
  Log::Warning("preferences: \"" + std::string(key) + "\" " + held + "; using " + used + " instead");
}

// Returns null both for a missing key and for a row that does not fit the wanted type, leaving the
// row itself unchanged. The pointer goes into rows_, so it must be used before the map changes.
const PrefsStore::Row* PrefsStore::Find(std::string_view key, ValueType type) {
  auto it = rows_.find(key);
  if (it == rows_.end()) return nullptr;
  const Row& r = it->second;
  static constexpr const char* kNames[] = {"int", "float", "string"};
  static constexpr const char* kAn[] = {"an int", "a float", "a string"};
  static constexpr const char* kMissing[] = {"0", "0.0", "\"\""};
  // Indexes the three arrays above, so the enum's values have to stay in the order int, float,
  // string.
  const int t = static_cast<int>(type);
  const std::string shown = Shown(r.storage, r.i, r.f, r.s);
  if (r.type != kNames[t]) {
    const std::string stored = r.type == "int"     ? "an int"
                               : r.type == "float" ? "a float"
                               : r.type == "string" ? "a string"
                                                    : "type \"" + r.type + "\"";
    Refuse(key, "is stored as " + stored + " (" + shown + "), not as " + kAn[t], kMissing[t]);
    return nullptr;
  }
  switch (type) {
    case ValueType::Int: {
      // The type column and the value are independent: value is declared without a type, so a row
      // marked "int" can still hold text or a fraction.
      if (r.storage != SQLITE_INTEGER) {
        Refuse(key, "holds " + shown + ", not a whole number", kMissing[t]);
        return nullptr;
      }
      if (r.i < std::numeric_limits<int>::min() || r.i > std::numeric_limits<int>::max()) {
        Refuse(key, "holds " + shown + ", beyond the int range", kMissing[t]);
        return nullptr;
      }
      auto limit = Limits().find(key);
      if (limit != Limits().end() && (r.i < limit->second.lo || r.i > limit->second.hi)) {
        Refuse(key,
               "holds " + shown + ", outside " + std::to_string(limit->second.lo) + ".." +
                   std::to_string(limit->second.hi),
               kMissing[t]);
        return nullptr;
      }
      return &r;
    }
    case ValueType::Float:
      // A whole number counts as a float here, so a 2 stored as an integer reads as 2.0.
      if (r.storage != SQLITE_FLOAT && r.storage != SQLITE_INTEGER) {
        Refuse(key, "holds " + shown + ", not a number", kMissing[t]);
        return nullptr;
      }
      return &r;
    case ValueType::String:
      if (r.storage != SQLITE_TEXT) {
        Refuse(key, "holds " + shown + ", not a text", kMissing[t]);
        return nullptr;
      }
      return &r;
  }
  return nullptr;
}

int PrefsStore::GetInt(std::string_view key) {
  const Row* r = Find(key, ValueType::Int);
  return r ? static_cast<int>(r->i) : 0;
}

float PrefsStore::GetFloat(std::string_view key) {
  const Row* r = Find(key, ValueType::Float);
  if (!r) return 0;
  return static_cast<float>(r->storage == SQLITE_INTEGER ? static_cast<double>(r->i) : r->f);
}

std::string PrefsStore::GetString(std::string_view key) {
  const Row* r = Find(key, ValueType::String);
  return r ? r->s : std::string();
}

// The map changes first, so a read sees the new value at once even if saving waits for a batch or
// a retry. Outside a batch the flush happens within this call.
void PrefsStore::Put(std::string_view key, Row row) {
  auto it = rows_.find(key);
  if (it == rows_.end()) it = rows_.emplace(std::string(key), Row{}).first;
  it->second = std::move(row);
  if (mode_ == Mode::File) dirty_.insert(it->first);
  if (!refused_.empty()) refused_.erase(it->first);
  if (batchDepth_ == 0) Flush(false);
}

void PrefsStore::SetInt(std::string_view key, int value) {
  Row r;
  r.type = "int";
  r.storage = SQLITE_INTEGER;
  r.i = value;
  Put(key, std::move(r));
}

void PrefsStore::SetFloat(std::string_view key, float value) {
  // SQLite turns a bound NaN into NULL, which the NOT NULL column would reject, failing the write
  // along with the other changes in its transaction. The previous value stays.
  if (std::isnan(value)) {
    Log::Error("preferences: not storing NaN under \"" + std::string(key) + "\"");
    return;
  }
  Row r;
  r.type = "float";
  r.storage = SQLITE_FLOAT;
  r.f = value;
  Put(key, std::move(r));
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
  Row r;
  r.type = "string";
  r.storage = SQLITE_TEXT;
  r.s.assign(value.data(), value.size());
  Put(key, std::move(r));
}

void PrefsStore::DeleteAll() {
  rows_.clear();
  // Earlier changes no longer matter once the table is emptied. Keys set after this are marked
  // dirty again and written after the DELETE in the same transaction.
  dirty_.clear();
  refused_.clear();
  if (mode_ == Mode::File) cleared_ = true;
  if (batchDepth_ == 0) Flush(false);
}

void PrefsStore::BeginBatch() { ++batchDepth_; }

void PrefsStore::CommitBatch() {
  // Batches nest: after two begins, the first commit takes the depth from 2 to 1 and returns, the
  // second reaches 0 and flushes. A commit without a begin is ignored.
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  Flush(false);
}

// Writes the clear and the dirty rows as a unit: true means they are in the file, false that none
// of this attempt is. The marks are left for Flush to reset.
bool PrefsStore::WritePending(int* rc, std::string* what) {
  auto bindAndStep = [&](const std::string& key, const Row& row) {
    // SQLITE_STATIC spares a copy: the strings live in rows_ and do not change before the step is
    // done, and the bindings are cleared before returning.
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 2, row.type.data(), static_cast<int>(row.type.size()), SQLITE_STATIC);
    switch (row.storage) {
      case SQLITE_INTEGER: sqlite3_bind_int64(upsert_, 3, row.i); break;
      case SQLITE_FLOAT: sqlite3_bind_double(upsert_, 3, row.f); break;
      case SQLITE_TEXT: sqlite3_bind_text(upsert_, 3, row.s.data(), static_cast<int>(row.s.size()), SQLITE_STATIC); break;
      default: sqlite3_bind_blob(upsert_, 3, row.s.data(), static_cast<int>(row.s.size()), SQLITE_STATIC); break;
    }
    int r = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    return r;
  };
  auto failed = [&](int code, const char* step) {
    *rc = code;
    *what = std::string(step) + ": " + sqlite3_errmsg(db_);
    // Some errors, such as a full disk, make SQLite roll back by itself; autocommit is then on
    // again and a second ROLLBACK would itself fail.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  if (!db_ || !upsert_) {
    *rc = SQLITE_MISUSE;
    *what = "the file is not open";
    return false;
  }
  // One changed key: the upsert alone is its own transaction.
  if (!cleared_ && dirty_.size() == 1) {
    auto it = rows_.find(*dirty_.begin());
    if (it == rows_.end()) return true;
    int r = bindAndStep(it->first, it->second);
    return r == SQLITE_DONE ? true : failed(r, "writing");
  }
  // IMMEDIATE takes the write lock up front, so a lock conflict shows here before rows are
  // written.
  int r = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (r != SQLITE_OK) return failed(r, "beginning a transaction");
  if (cleared_) {
    r = sqlite3_step(deleteAll_);
    sqlite3_reset(deleteAll_);
    if (r != SQLITE_DONE) return failed(r, "clearing");
  }
  for (const std::string& key : dirty_) {
    auto it = rows_.find(key);
    if (it == rows_.end()) continue;  // cleared since: the clear above covers it
    r = bindAndStep(it->first, it->second);
    if (r != SQLITE_DONE) return failed(r, "writing");
  }
  r = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (r != SQLITE_OK) return failed(r, "committing");
  return true;
}

void PrefsStore::Flush(bool force) {
  if (mode_ != Mode::File || (dirty_.empty() && !cleared_)) return;
  const auto now = std::chrono::steady_clock::now();
  // After a failure, ordinary flushes wait for nextTry_ so a full disk is not hit on each set.
  // With a wait of 5000 ms, a flush 3 s later returns at once and one at 5 s tries again.
  if (failing_ && !force && now < nextTry_) return;
  int rc = SQLITE_OK;
  std::string what;
  if (WritePending(&rc, &what)) {
    dirty_.clear();
    cleared_ = false;
    if (failing_) {
      failing_ = false;
      Log::Warning("preferences: saving to " + path_.string() + " works again; every change is in the file");
    }
    return;
  }
  if (IsCorruption(rc)) {
    // Recover resets the dirty and failing state and does its own flush into the fresh file, so
    // nothing may be touched here afterwards.
    Recover(what);
    return;
  }
  // Logged when a run of failures starts, not on each retry; the message above marks its end.
  if (!failing_) {
    failing_ = true;
    Log::Error("preferences: cannot save to " + path_.string() + " (" + what +
               "); changes are kept in memory and saved when it works again");
  }
  nextTry_ = now + std::chrono::milliseconds(options_.retryAfterMs);
}

// ---- PlayerPrefs ----

namespace {
std::unique_ptr<PrefsStore>& Current() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}
}  // namespace

void PlayerPrefs::Open(const std::filesystem::path& dir, PrefsOptions options) {
  // The old store must be gone before the new one opens: its destructor saves pending changes and
  // releases the exclusive lock. Opening the same folder first would find the file busy.
  Current().reset();
  Current() = PrefsStore::Open(dir, options);
}

void PlayerPrefs::UseInMemory() {
  Current().reset();
  Current() = PrefsStore::OpenInMemory();
}

void PlayerPrefs::Close() { Current().reset(); }

bool PlayerPrefs::IsOpen() { return Current() != nullptr; }

PrefsStore& PlayerPrefs::Store() {
  // Callers thus get a usable reference even before Open, and IsOpen is true from then on. A later
  // Open discards this stand-by store and its values.
  if (!Current()) {
    Log::Warning("preferences: the store was used before it was opened; keeping values in memory");
    Current() = PrefsStore::OpenInMemory();
  }
  return *Current();
}

}  // namespace sb
