// Sets per second through the preferences store's API, each one a durable committed write, beside
// the same writes made straight through SQLite (the store's file settings, one prepared upsert, each
// write its own transaction): what the store's own bookkeeping costs on top.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/prefs/prefs_store.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// A bare SQLite file set up as the store sets up its own.
class RawStore {
 public:
  // Return codes are dropped along the way: if the open fails or the table is absent, the prepare
  // fails too and upsert_ stays null, which is what ok() reports.
  RawStore(const std::filesystem::path& dir, bool powerLossSafe) {
    sqlite3_open_v2((dir / "raw.db").c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    // Set before the switch to WAL, so SQLite keeps the WAL index in its own memory instead of a
    // shared-memory file.
    Exec("PRAGMA locking_mode=EXCLUSIVE");
    Exec("PRAGMA journal_mode=WAL");
    // In WAL mode FULL syncs the log at every commit, while NORMAL leaves syncing to checkpoints,
    // so a power cut may lose the latest commits but does not corrupt the file.
    Exec(powerLossSafe ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL)");
    // The first write of a key inserts its row and later ones overwrite it, so the table holds one
    // row per key however long the loop runs.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  }
  ~RawStore() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  bool ok() const { return upsert_ != nullptr; }
  void Set(const char* key, int value) { Step(key, "int", [&] { sqlite3_bind_int(upsert_, 3, value); }); }
  void Set(const char* key, double value) { Step(key, "float", [&] { sqlite3_bind_double(upsert_, 3, value); }); }
  void Set(const char* key, const std::string& value) {
    Step(key, "string", [&] { sqlite3_bind_text(upsert_, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); });
  }

 private:
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // No transaction is opened, so SQLite autocommits and each sqlite3_step is a whole commit. The
  // callback binds parameter 3 because its SQLite type differs per overload. The reset must follow
  // the step, since a statement that has not been reset rejects new bindings.
  template <class BindValue>
  void Step(const char* key, const char* type, BindValue bindValue) {
    sqlite3_bind_text(upsert_, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 2, type, -1, SQLITE_STATIC);
    bindValue();
    sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

void BM_RawSqliteSetInt(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-raw-int");
  RawStore raw(dir.path(), state.range(0) != 0);
  if (!raw.ok()) {
    state.SkipWithError("sqlite setup failed");
    return;
  }
  int money = 0;
  // The value changes every time, so no set repeats what is already stored.
  for (auto _ : state) raw.Set("TotalMoney", ++money);
  state.SetItemsProcessed(state.iterations());
}
// Wall time, because waiting for the disk uses no CPU time; it also adds "/real_time" to the row's
// name.
BENCHMARK(BM_RawSqliteSetInt)->ArgName("powerLossSafe")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawSqlitePurchaseWrites(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-raw-mix");
  RawStore raw(dir.path(), false);
  if (!raw.ok()) {
    state.SkipWithError("sqlite setup failed");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    ++i;
    // Four separate commits per iteration. For i = 8 they write 992, 1, "28$" and about 3.1.
    raw.Set("TotalMoney", 1000 - i);
    raw.Set("SpeedLevel", i % 7);
    raw.Set("SpeedText", std::to_string(20 + i) + "$");
    // Computed in float and only then widened, so the number is the one BM_PrefsPurchaseWrites
    // passes to SetFloat.
    raw.Set("SpeedValue", static_cast<double>(3.0f + 0.1f * static_cast<float>(i % 7)));
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_RawSqlitePurchaseWrites)->UseRealTime()->Unit(benchmark::kMicrosecond);


void BM_PrefsSetInt(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-prefs-int");
  auto store = sb::PrefsStore::Open(dir.path(), {.durablePowerLoss = state.range(0) != 0});
  int money = 0;
  for (auto _ : state) store->SetInt("TotalMoney", ++money);
  state.SetItemsProcessed(state.iterations());
  // Must spell the raw row's full run name, for example
  // "BM_RawSqliteSetInt/powerLossSafe:1/real_time" for argument 1.
  state.SetLabel("vs BM_RawSqliteSetInt/powerLossSafe:" + std::to_string(state.range(0)) + "/real_time");
  store.reset();
}
BENCHMARK(BM_PrefsSetInt)->ArgName("powerLossSafe")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The mix a purchase writes: money, a level, a price text and a value.
void BM_PrefsPurchaseWrites(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-prefs-mix");
  auto store = sb::PrefsStore::Open(dir.path());
  int i = 0;
  for (auto _ : state) {
    ++i;
    store->SetInt("TotalMoney", 1000 - i);
    store->SetInt("SpeedLevel", i % 7);
    store->SetString("SpeedText", std::to_string(20 + i) + "$");
    store->SetFloat("SpeedValue", 3.0f + 0.1f * static_cast<float>(i % 7));
  }
  state.SetItemsProcessed(state.iterations() * 4);
  state.SetLabel("vs BM_RawSqlitePurchaseWrites/real_time");
  store.reset();
}
BENCHMARK(BM_PrefsPurchaseWrites)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PrefsGetInt(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-prefs-get");
  auto store = sb::PrefsStore::Open(dir.path());
  store->SetInt("TotalMoney", 135);
  // DoNotOptimize keeps the compiler from discarding the unused result.
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("TotalMoney"));
  state.SetItemsProcessed(state.iterations());
  store.reset();
}
BENCHMARK(BM_PrefsGetInt);

}  // namespace

BENCHMARK_MAIN();
