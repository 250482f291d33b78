#include "platform/core/pixel_changes.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sb {
namespace {

// One edit: a rectangle, or the whole buffer when rect is empty.
struct Edit {
  std::optional<PixelRect> rect;
};

struct Case {
  const char* name;
  std::vector<Edit> edits;
  int copyAfter;                       // the copy was taken after this many edits
  std::optional<PixelRect> expected;  // nullopt: a full copy is needed
};

TEST(PixelChanges, ACopyLearnsWhatChangedSinceItWasTaken) {
  const PixelRect a{2, 3, 4, 5}, b{10, 1, 2, 2}, c{0, 0, 1, 1};
  const Case cases[] = {
      {"a copy from before the first edit needs everything", {{a}}, -1, std::nullopt},
      {"an up-to-date copy needs nothing", {{a}, {b}}, 2, PixelRect{}},
      {"one edit since: that rectangle", {{a}, {b}}, 1, b},
      {"two edits since: their union", {{a}, {b}}, 0, PixelRect{2, 1, 10, 7}},
      {"a whole change since the copy: everything", {{a}, {}, {b}}, 1, std::nullopt},
      {"a whole change before the copy does not matter", {{a}, {}, {b}}, 2, b},
      {"an empty rectangle moves the version but asks nothing", {{a}, {PixelRect{5, 5, 0, 3}}}, 1, PixelRect{}},
      {"edits since the copy, each once", {{c}, {a}, {c}}, 1, PixelRect{0, 0, 6, 8}},
  };
  for (const Case& k : cases) {
    PixelChanges log;
    // Version 1 is the fresh buffer; a copy "after -1 edits" is one never taken (version 0).
    uint64_t copy = k.copyAfter < 0 ? 0 : log.version();
    for (size_t i = 0; i < k.edits.size(); ++i) {
      if (k.edits[i].rect) log.Mark(*k.edits[i].rect);
      else log.MarkAll();
      if (static_cast<int>(i) + 1 == k.copyAfter) copy = log.version();
    }
    EXPECT_EQ(log.version(), 1 + k.edits.size()) << k.name;
    PixelRect got;
    bool partial = log.ChangedSince(copy, &got);
    EXPECT_EQ(partial, k.expected.has_value()) << k.name;
    if (partial && k.expected) {
      EXPECT_EQ(got, *k.expected) << k.name;
    }
  }
}

TEST(PixelChanges, ALongRunOfEditsStillCoversEveryCopy) {
  // Far more edits than the log keeps, one pixel each along a diagonal: every copy, old or new,
  // is told a region holding every pixel edited after it (a larger one is allowed), and the
  // newest copies exactly what they miss.
  PixelChanges log;
  std::vector<uint64_t> versions{log.version()};
  const int n = static_cast<int>(PixelChanges::kKept) * 5 + 3;
  for (int i = 0; i < n; ++i) {
    log.Mark({i, i, 1, 1});
    versions.push_back(log.version());
  }
  for (int since = 0; since <= n; ++since) {
    PixelRect r;
    ASSERT_TRUE(log.ChangedSince(versions[since], &r)) << since;
    if (since == n) {
      EXPECT_TRUE(r.empty());
      continue;
    }
    // Pixels since..n-1 were edited after this copy.
    EXPECT_LE(r.x, since) << since;
    EXPECT_LE(r.y, since) << since;
    EXPECT_GE(r.x + r.width, n) << since;
    EXPECT_GE(r.y + r.height, n) << since;
  }
  PixelRect last;
  ASSERT_TRUE(log.ChangedSince(versions[n - 1], &last));
  EXPECT_EQ(last, (PixelRect{n - 1, n - 1, 1, 1}));
}

TEST(PixelChanges, ClipKeepsTheInsideOfTheBuffer) {
  EXPECT_EQ(Clip({-2, 3, 5, 10}, 8, 8), (PixelRect{0, 3, 3, 5}));
  EXPECT_TRUE(Clip({9, 0, 4, 4}, 8, 8).empty());
  EXPECT_EQ(Clip({1, 1, 2, 2}, 8, 8), (PixelRect{1, 1, 2, 2}));
}

}  // namespace
}  // namespace sb
