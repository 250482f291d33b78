/*
 * Checks a JSON parser that is stricter than the library's own, the exact text of its faults, and
 * the shortening of values for messages. Both parsing tests run a table of texts through
 * ParseJsonText: a refused text must leave the target value untouched, an accepted one is compared
 * by its dump.
 */
#include "platform/core/json_text.h"

#include <gtest/gtest.h>

namespace sb {
namespace {

TEST(JsonTextTest, RefusesWhatAPlainParseWouldTakeWronglyOrCrashOn) {
  // The 257th bracket is the first one too deep, hence column 257 in the expected fault.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObjects = [] {
    std::string s;
    // Each level opens with the five characters {"a": so 256 levels fill 1280 columns and the
    // 257th brace stands at column 1281.
    for (int i = 0; i < 300; ++i) s += "{\"a\":";
    s += "1";
    for (int i = 0; i < 300; ++i) s += "}";
    return s;
  }();
  struct Case {
    std::string text;
    std::string fault;
  } cases[] = {
      {deep, "at line 1, column 257: values nest deeper than 256 levels"},
      {deepObjects, "at line 1, column 1281: values nest deeper than 256 levels"},
      {"{\"frame\":\n 1e999}", "at line 2, column 2: the number 1e999 is too large"},
      {"[-2.5E+400]", "at line 1, column 2: the number -2.5E+400 is too large"},
      {"[123456789" + std::string(400, '0') + "]", "at line 1, column 2: the number 1234567890000000000000000000000000000000 is too large"},
      {"{\"a\": 1, \"b\": {\"c\": 2, \"c\": 3}}", "the key \"c\" appears twice in one object"},
      {"{\"a\": 1,\n \"a\": 1}", "the key \"a\" appears twice in one object"},
      {"[1, 2", "at line 1, column 6: syntax error while parsing array - unexpected end of input; expected ']'"},
      {"", "at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    nlohmann::json j = "kept";
    JsonFault f;
    EXPECT_FALSE(ParseJsonText(c.text, &j, &f)) << c.text.substr(0, 40);
    EXPECT_EQ(f.Text(), c.fault) << c.text.substr(0, 40);
    EXPECT_EQ(j, "kept");
  }
}

TEST(JsonTextTest, AcceptsWhatIsMerelyUnusual) {
  // Exactly 256 levels, the deepest nesting that is still accepted.
  const std::string atLimit = std::string(256, '[') + std::string(256, ']');
  struct Case {
    std::string text;
    std::string dump;
  } cases[] = {
      {"[1e-999, -0.0, 1e308]", "[0.0,-0.0,1e+308]"},
      {"{\"a\": {\"x\": 1}, \"b\": {\"x\": 2}}", "{\"a\":{\"x\":1},\"b\":{\"x\":2}}"},
      {"[\"[[[[\", \"{\\\"1e999\"]", "[\"[[[[\",\"{\\\"1e999\"]"},
      {atLimit, atLimit},
  };
  // In this table 1e-999 underflows to 0.0 instead of failing, a key may recur in separate
  // objects, and brackets or numbers inside strings count for nothing.
  for (const Case& c : cases) {
    nlohmann::ordered_json j;
    JsonFault f;
    ASSERT_TRUE(ParseJsonText(c.text, &j, &f)) << f.Text();
    EXPECT_EQ(j.dump(), c.dump);
  }
}

TEST(JsonTextTest, AnExcerptOfAHugeValueStaysShort) {
  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) big.push_back(i);
  // Only the first eight elements are written out, then the dots mark the cut.
  EXPECT_EQ(JsonExcerpt(big), "[0,1,2,3,4,5,6,7] ...");
  // A long string is cut by length instead, to 64 characters in all.
  EXPECT_EQ(JsonExcerpt(nlohmann::json(std::string(200, 'x'))).size(), 64u);
  EXPECT_EQ(JsonExcerpt(nlohmann::json::array({1, 2})), "[1,2]");
}

}  // namespace
}  // namespace sb
