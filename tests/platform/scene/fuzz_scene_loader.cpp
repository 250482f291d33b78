// libFuzzer entry for the scene loader (built with -DSB_FUZZ=ON and clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/core/log.h"
#include "tests/platform/scene/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once, on the first input; later inputs reuse the same assets, which are never deleted.
  static sb::test::TempAssets* assets = [] {
    sb::Log::SetEchoToStderr(false);
    auto* a = new sb::test::TempAssets();
    sb::test::PrepareFuzzAssets(*a);
    return a;
  }();
  (void)assets;
  std::string broke = sb::test::CheckOneInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broke.empty()) {
    // The message goes out first, because abort ends the process; that crash is how libFuzzer
    // learns the input failed.
    std::fprintf(stderr, "%s\n", broke.c_str());
    std::abort();
  }
  return 0;
}
