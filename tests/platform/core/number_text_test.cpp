/*
 * Pins down which texts ParseTypedInt accepts as a whole int and which it refuses, including both
 * ends of the int range.
 */
#include "platform/core/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace sb {
namespace {

TEST(ParseTypedInt, ReadsADecimalWithSpaceAroundAndASign) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"7", 7}, {" 12\n", 12}, {"\t+3\r\n", 3}, {"-40", -40}, {"007", 7}, {"-0", 0},
               {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}};
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a parse that returns true without storing anything
    // still fails.
    int v = 99;
    EXPECT_TRUE(ParseTypedInt(c.text, &v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseTypedInt, RefusesAnythingElseAndLeavesTheValue) {
  // The two long numbers are one past INT_MAX and one below INT_MIN.
  for (const char* text : {"", "   ", "+", "-", "+-5", "++5", "--5", "5$", "$5", "1 2", "1.5", "1e3", "0x10",
                           "2147483648", "-2147483649", "five"}) {
    int v = 99;
    EXPECT_FALSE(ParseTypedInt(text, &v)) << '"' << text << '"';
    EXPECT_EQ(v, 99) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace sb
