// The library fallbacks the WebAssembly build uses, checked here against the standard library
// they stand in for (they are compiled everywhere so that this can run natively).
#include "platform/core/std_compat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace sb {
namespace {

// Parses one text with both versions and compares the error code, how far each read and the value
// stored.
template <class T>
void ExpectSameAsFromChars(const std::string& text) {
  // Both start from 42 because std::from_chars leaves its target alone on failure; the comparison
  // below then also shows that the fallback does.
  T mine = T(42), theirs = T(42);
  const char* b = text.data();
  const char* e = text.data() + text.size();
  auto m = compat::FromCharsPortable(b, e, mine);
  auto s = std::from_chars(b, e, theirs);
  EXPECT_EQ(m.ec, s.ec) << '"' << text << '"';
  // Offsets show where parsing stopped: "1.5x" is accepted with 3 characters read and the x left
  // over.
  EXPECT_EQ(m.ptr - b, s.ptr - b) << '"' << text << '"';
  // NaN is not equal to itself, so it needs its own check.
  if (std::isnan(theirs)) EXPECT_TRUE(std::isnan(mine)) << text;
  else EXPECT_EQ(mine, theirs) << '"' << text << '"';
}

TEST(StdCompat, FromCharsFallbackReadsAndRefusesAsTheStandardOne) {
  for (const char* text : {"1.5", "-0.25", "0", "-0", "7", "1e3", "2.5E-3", "123456789.125", "1.5x", "3.4028235e38",
                           "1e999", "-1e999", "1e-400", "inf", "-inf", "nan", "", "-", "+1", " 1", "\t1", "0x10",
                           "-0x1p3", ".5", "5.", "e5", "abc", "--1"}) {
    ExpectSameAsFromChars<double>(text);
    ExpectSameAsFromChars<float>(text);
  }
  // Beyond float but within double.
  ExpectSameAsFromChars<float>("1e39");
  // The same text is out of range as a float, whose largest value is about 3.4e38, but an ordinary
  // double.
  ExpectSameAsFromChars<double>("1e39");
}

TEST(StdCompat, ShortestFloatTextFallbackIsAsShortAsToCharsAndReadsBack) {
  for (float f : {0.1f, 1.0f / 3.0f, 1e-7f, 123456.7f, -2.5f, 0.0f, 3.4028235e38f, 1e-45f, 16777216.0f, 0.3f, 100.0f}) {
    char mine[32], theirs[32];
    const int n = compat::ShortestFloatTextPortable(f, mine);
    auto r = std::to_chars(theirs, theirs + sizeof theirs, f);
    EXPECT_EQ(std::strtof(mine, nullptr), f) << mine;
    EXPECT_EQ(n, static_cast<int>(std::strlen(mine)));
    // std::to_chars writes no terminating zero, so its length comes from the returned end pointer,
    // while the fallback's text must be terminated for strtof and strlen above.
    EXPECT_LE(n, r.ptr - theirs) << mine << " vs " << std::string(theirs, r.ptr);
  }
}

TEST(StdCompat, AtomicSharedPtrSwapsWholeValuesAcrossThreads) {
  AtomicSharedPtr<const std::vector<int>> p(std::make_shared<const std::vector<int>>());
  auto append = [&](int from) {
    for (int i = from; i < from + 500; ++i) {
      auto cur = p.load();
      for (;;) {
        auto next = std::make_shared<const std::vector<int>>([&] {
          std::vector<int> v = *cur;
          v.push_back(i);
          return v;
        }());
        // A failed exchange must put the current pointer into cur, as nothing else in the loop
        // reloads it; the next try then copies the other thread's additions too.
        if (p.compare_exchange_weak(cur, next)) break;
      }
    }
  };
  std::thread a(append, 0), b(append, 1000);
  a.join();
  b.join();
  // Two threads append 500 numbers each, so an append that overwrote the other thread's would
  // leave fewer than 1000.
  EXPECT_EQ(p.load()->size(), 1000u);
}

}  // namespace
}  // namespace sb
