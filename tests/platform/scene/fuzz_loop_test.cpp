// A seeded mutation loop over the corpus: the stand-in for libFuzzer that runs in every test run.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/log.h"
#include "tests/platform/scene/fuzz_support.h"
#include "tests/fixtures/text_file.h"

namespace sb {
namespace {

std::vector<std::string> Corpus() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(SB_SCENE_CORPUS)) out.push_back(test::ReadText(e.path()));
  std::sort(out.begin(), out.end());
  return out;
}

std::string Mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& rng) {
  static const std::string alphabet = "{}[]\",:0123456789.-eE truefalsnul\\u/#\x80\xff";
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  int steps = 1 + static_cast<int>(pick(4));
  for (int k = 0; k < steps; ++k) {
    size_t at = pick(s.size() + 1);
    switch (pick(6)) {
      case 0: if (!s.empty() && at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << pick(8))); break;
      case 1: s.insert(at, 1, alphabet[pick(alphabet.size())]); break;
      case 2: s.erase(at, pick(8)); break;
      case 3: if (at < s.size()) s.insert(pick(s.size()), s.substr(at, pick(24))); break;
      case 4: {  // splice a piece of another input
        const std::string& o = corpus[pick(corpus.size())];
        size_t from = pick(o.size());
        s.insert(at, o.substr(from, pick(40)));
        break;
      }
      default: {  // swap a number for an extreme one
        static const char* numbers[] = {"1e39", "-2147483649", "4294967296", "0.0", "-0", "1e-50", "99999999999999999999"};
        size_t d = s.find_first_of("0123456789", at);
        if (d != std::string::npos) s.replace(d, 1, numbers[pick(7)]);
      }
    }
  }
  return s;
}

TEST(SceneLoaderFuzz, MutatedScenesAreRefusedCleanlyOrRoundTrip) {
  test::TempAssets assets;
  test::PrepareFuzzAssets(assets);
  Log::SetEchoToStderr(false);
  auto corpus = Corpus();
  ASSERT_GE(corpus.size(), 3u);
  for (const std::string& c : corpus) EXPECT_EQ(test::CheckOneInput(c), "");
  std::mt19937 rng(20240611);
  int loaded = 0;
  const int kRounds = 4000;
  for (int i = 0; i < kRounds; ++i) {
    std::string input = Mutate(corpus[i % corpus.size()], corpus, rng);
    std::string broke = test::CheckOneInput(input);
    ASSERT_EQ(broke, "") << "input:\n" << input;
    loaded += LoadSceneText(input, "f.json").ok();
  }
  Log::SetEchoToStderr(true);
  // Mutations that keep the file valid must exist, or the loop only ever tests the JSON parser.
  EXPECT_GT(loaded, kRounds / 50);
}

}  // namespace
}  // namespace sb
