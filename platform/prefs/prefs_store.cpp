#include "platform/prefs/prefs_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/core/log.h"
#include "platform/prefs/data_dir.h"

namespace sb {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL "
    "CHECK(type IN ('int','float','string')), value NOT NULL)";

const char* TypeName(int t) {
  switch (t) {
    case 0: return "int";
    case 1: return "float";
    default: return "string";
  }
}

// Errors that mean the file itself is bad, as opposed to a busy lock or a full disk.
bool IsFileFault(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN ||
         primary == SQLITE_IOERR || primary == SQLITE_READONLY || primary == SQLITE_PERM;
}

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
    const int slot = (kPageSize + header + 7) / 8 * 8;
    static std::unique_ptr<uint64_t[]> arena(new uint64_t[static_cast<size_t>(slot) * kSlots / 8]);
    return sqlite3_config(SQLITE_CONFIG_PAGECACHE, arena.get(), slot, kSlots) == SQLITE_OK;
  }();
  (void)done;
}

}  // namespace

std::unique_ptr<PrefsStore> PrefsStore::Open(const std::filesystem::path& dir, PrefsOptions options) {
  auto s = std::unique_ptr<PrefsStore>(new PrefsStore());
  s->dir_ = dir;
  s->options_ = options;
  std::string why;
  if (!EnsureDataDir(dir, &why)) {
    Log::Error("preferences: cannot create the folder " + dir.string() + " (" + why +
               "); preferences are kept in memory for this run only");
    s->OpenMemory();
    return s;
  }
  s->path_ = dir / kFileName;
  OpenResult r = s->OpenFile(&why);
  if (r == OpenResult::Unusable) {
    s->Recover(why);
  } else if (r == OpenResult::Busy) {
    Log::Error("preferences: " + s->path_.string() + " is locked by another process (" + why +
               "); preferences are kept in memory for this run only");
    s->path_.clear();
    s->OpenMemory();
  }
  return s;
}

std::unique_ptr<PrefsStore> PrefsStore::OpenInMemory() {
  auto s = std::unique_ptr<PrefsStore>(new PrefsStore());
  s->OpenMemory();
  return s;
}

PrefsStore::~PrefsStore() { CloseDb(); }

void PrefsStore::CloseDb() {
  if (batchOpen_ && db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  batchOpen_ = false;
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(deleteAll_);
  select_ = upsert_ = deleteAll_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

PrefsStore::OpenResult PrefsStore::OpenFile(std::string* why) {
  ConfigureSqliteOnce();
  CloseDb();
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  auto fail = [&](int code, const std::string& what) {
    *why = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    bool busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
    CloseDb();
    return busy ? OpenResult::Busy : OpenResult::Unusable;
  };
  if (rc != SQLITE_OK) return fail(rc, "open");
  sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
  if (sqlite3_db_readonly(db_, "main") == 1) return fail(SQLITE_READONLY, "file is read-only");
  // One process owns the store: no file locking per transaction (a third of the cost of a set),
  // and a second copy of the game finds it busy instead of interleaving writes.
  rc = sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "locking the file");
  std::string mode;
  // The first statement that reads the file: a non-database fails here.
  rc = QueryText(db_, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail(rc, "reading the file");
  if (mode != "wal") return fail(SQLITE_CANTOPEN, "cannot use a write-ahead log (journal mode " + mode + ")");
  rc = sqlite3_exec(db_, options_.durablePowerLoss ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "setting synchronous");
  std::string check;
  rc = QueryText(db_, "PRAGMA quick_check", &check);
  if (rc != SQLITE_OK) return fail(rc, "integrity check");
  if (check != "ok") {
    // One line in the log: the first problem and how many more there are.
    if (check.rfind("***", 0) == 0 && check.find('\n') != std::string::npos) check.erase(0, check.find('\n') + 1);
    size_t more = static_cast<size_t>(std::count(check.begin(), check.end(), '\n'));
    *why = "integrity check failed: " + check.substr(0, check.find('\n')) +
           (more ? " (and " + std::to_string(more) + " more problems)" : "");
    CloseDb();
    return OpenResult::Unusable;
  }
  std::string layout;
  rc = TableLayout(db_, &layout);
  if (rc != SQLITE_OK) return fail(rc, "reading the schema");
  if (layout.empty()) {
    rc = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "creating the table");
  } else if (layout != kExpectedLayout) {
    *why = "the prefs table has other columns (" + layout + ")";
    CloseDb();
    return OpenResult::Unusable;
  }
  if (!Prepare(why)) {
    CloseDb();
    return OpenResult::Unusable;
  }
  return OpenResult::Ok;
}

bool PrefsStore::OpenMemory() {
  ConfigureSqliteOnce();
  CloseDb();
  path_.clear();
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error("preferences: cannot start an in-memory store");
    CloseDb();
    return false;
  }
  std::string why;
  if (!Prepare(&why)) {
    Log::Error("preferences: " + why);
    CloseDb();
    return false;
  }
  return true;
}

bool PrefsStore::Prepare(std::string* why) {
  struct {
    const char* sql;
    sqlite3_stmt** out;
  } statements[] = {
      {"SELECT type, value FROM prefs WHERE key = ?1", &select_},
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

void PrefsStore::Recover(const std::string& why) {
  if (batchOpen_ && db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  batchOpen_ = false;  // the batch's writes go with the file they were made in
  CloseDb();
  std::filesystem::path aside = path_;
  aside += ".corrupt-" + Timestamp();
  for (int n = 2; std::filesystem::exists(aside) || std::filesystem::exists(aside.string() + "-wal"); ++n) {
    aside = path_;
    aside += ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  }
  std::error_code ec;
  bool existed = std::filesystem::exists(std::filesystem::symlink_status(path_, ec));
  if (existed) std::filesystem::rename(path_, aside, ec);
  if (existed && ec) {
    Log::Error("preferences: " + path_.string() + " is unusable (" + why + ") and cannot be moved aside (" +
               ec.message() + "); preferences are kept in memory for this run only");
    OpenMemory();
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
    OpenMemory();
  }
}

bool PrefsStore::HandleError(int rc, std::string_view what, std::string_view key) {
  std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  if (persistent() && IsFileFault(rc)) {
    Recover(std::string(what) + " \"" + std::string(key) + "\": " + msg);
    return true;
  }
  Log::Error("preferences: " + std::string(what) + " \"" + std::string(key) + "\" failed: " + msg);
  return false;
}

template <class Fn>
bool PrefsStore::Read(std::string_view key, ValueType type, Fn fn) {
  if (!select_) return false;
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(select_);
  bool found = false;
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(select_, 0);
    std::string_view stored = t ? reinterpret_cast<const char*>(t) : "";
    if (stored == TypeName(static_cast<int>(type))) found = fn(select_);
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) HandleError(rc, "reading", key);
  return found;
}

int PrefsStore::GetInt(std::string_view key) {
  int out = 0;
  Read(key, ValueType::Int, [&](sqlite3_stmt* st) {
    if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) return false;
    sqlite3_int64 v = sqlite3_column_int64(st, 1);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  });
  return out;
}

float PrefsStore::GetFloat(std::string_view key) {
  float out = 0;
  Read(key, ValueType::Float, [&](sqlite3_stmt* st) {
    int ct = sqlite3_column_type(st, 1);
    if (ct != SQLITE_FLOAT && ct != SQLITE_INTEGER) return false;
    out = static_cast<float>(sqlite3_column_double(st, 1));
    return true;
  });
  return out;
}

std::string PrefsStore::GetString(std::string_view key) {
  std::string out;
  Read(key, ValueType::String, [&](sqlite3_stmt* st) {
    if (sqlite3_column_type(st, 1) != SQLITE_TEXT) return false;
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    out.assign(p, static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    return true;
  });
  return out;
}

template <class Bind>
void PrefsStore::Write(std::string_view key, ValueType type, Bind bind) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!upsert_) {
      Log::Error("preferences: no store; \"" + std::string(key) + "\" was not kept");
      return;
    }
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 2, TypeName(static_cast<int>(type)), -1, SQLITE_STATIC);
    bind(upsert_);
    int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc == SQLITE_DONE) return;
    if (!HandleError(rc, "writing", key)) return;
  }
}

void PrefsStore::SetInt(std::string_view key, int value) {
  Write(key, ValueType::Int, [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 3, value); });
}

void PrefsStore::SetFloat(std::string_view key, float value) {
  if (std::isnan(value)) {
    Log::Error("preferences: not storing NaN under \"" + std::string(key) + "\"");
    return;
  }
  Write(key, ValueType::Float, [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 3, value); });
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
  Write(key, ValueType::String, [&](sqlite3_stmt* st) {
    sqlite3_bind_text(st, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  });
}

void PrefsStore::DeleteAll() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!deleteAll_) return;
    int rc = sqlite3_step(deleteAll_);
    sqlite3_reset(deleteAll_);
    if (rc == SQLITE_DONE) return;
    if (!HandleError(rc, "clearing", "*")) return;
  }
}

void PrefsStore::BeginBatch() {
  if (batchDepth_++ > 0 || !db_) return;
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    batchOpen_ = true;
    return;
  }
  // Without the transaction every set still commits on its own.
  Log::Error(std::string("preferences: cannot begin a batch: ") + sqlite3_errmsg(db_));
}

void PrefsStore::CommitBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0 || !batchOpen_) return;
  batchOpen_ = false;
  if (!db_) return;
  int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return;
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (persistent() && IsFileFault(rc)) {
    Recover("committing a batch: " + msg);
    return;
  }
  Log::Error("preferences: committing a batch failed, its writes are lost: " + msg);
}

// ---- PlayerPrefs ----

namespace {
std::unique_ptr<PrefsStore>& Current() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}
}  // namespace

void PlayerPrefs::Open(const std::filesystem::path& dir, PrefsOptions options) {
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
  if (!Current()) {
    Log::Warning("preferences: the store was used before it was opened; keeping values in memory");
    Current() = PrefsStore::OpenInMemory();
  }
  return *Current();
}

}  // namespace sb
