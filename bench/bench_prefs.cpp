// Sets per second through the preferences store's API, each one a durable committed write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/prefs/prefs_store.h"
#include "tests/fixtures/temp_dir.h"

namespace {


void BM_PrefsSetInt(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-prefs-int");
  auto store = sb::PrefsStore::Open(dir.path(), {.durablePowerLoss = state.range(0) != 0});
  int money = 0;
  for (auto _ : state) store->SetInt("TotalMoney", ++money);
  state.SetItemsProcessed(state.iterations());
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
  store.reset();
}
BENCHMARK(BM_PrefsPurchaseWrites)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PrefsGetInt(benchmark::State& state) {
  sb::test::TempDir dir("sb-bench-prefs-get");
  auto store = sb::PrefsStore::Open(dir.path());
  store->SetInt("TotalMoney", 135);
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt("TotalMoney"));
  state.SetItemsProcessed(state.iterations());
  store.reset();
}
BENCHMARK(BM_PrefsGetInt);

}  // namespace

BENCHMARK_MAIN();
