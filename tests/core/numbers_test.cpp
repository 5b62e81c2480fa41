// Whole-word number conversions.
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Numbers, FiniteDoublesTakeTheWholeWordOnly) {
  const struct {
    const char* word;
    bool ok;
    double value;
  } cases[] = {{"1.5", true, 1.5},      {"-2e3", true, -2000.0}, {"0x1p3", true, 8.0},
               {"+.25", true, 0.25},    {"1e-400", true, 0.0},   // underflow reads as zero
               {"", false, 0},          {"1.5x", false, 0},      {"x", false, 0},
               {"nan", false, 0},       {"inf", false, 0},       {"1e400", false, 0},
               {"1.5 ", false, 0}};
  for (const auto& c : cases) {
    double v = -7.0;
    EXPECT_EQ(ParseFiniteDouble(c.word, &v), c.ok) << c.word;
    EXPECT_EQ(v, c.ok ? c.value : -7.0) << c.word;  // left alone on failure
    double w = -7.0;
    EXPECT_EQ(ParseFiniteDouble(std::string(c.word), &w), c.ok) << c.word;
  }
}

// The same words through both integer rules: decimal only, or the C forms.
TEST(Numbers, DecimalAndAnyBaseIntegers) {
  const struct {
    const char* word;
    bool decimal_ok;
    int32_t decimal;
    bool any_ok;
    int32_t any;
  } cases[] = {{"42", true, 42, true, 42},
               {"-7", true, -7, true, -7},
               {"010", true, 10, true, 8},
               {"0x1F", false, 0, true, 31},
               {"2147483647", true, 2147483647, true, 2147483647},
               {"2147483648", false, 0, false, 0},
               {"-2147483649", false, 0, false, 0},
               {"1.0", false, 0, false, 0},
               {"12a", false, 0, false, 0},
               {"", false, 0, false, 0}};
  for (const auto& c : cases) {
    int32_t d = -1, a = -1;
    EXPECT_EQ(ParseDecimalInt(c.word, &d), c.decimal_ok) << c.word;
    EXPECT_EQ(d, c.decimal_ok ? c.decimal : -1) << c.word;
    EXPECT_EQ(ParseIntAnyBase(c.word, &a), c.any_ok) << c.word;
    EXPECT_EQ(a, c.any_ok ? c.any : -1) << c.word;
  }
}

}  // namespace

// A word read from a file may hold a zero byte; it is no number, however
// good the text before the byte.
TEST(Numbers, AWordWithAZeroByteInsideIsNoNumber) {
  for (const std::string& word : {std::string("1\0" "2", 3), std::string("7\0junk", 6), std::string("5\0", 2)}) {
    double v = -7.0;
    int32_t i = -1;
    EXPECT_FALSE(ParseFiniteDouble(word, &v));
    EXPECT_FALSE(ParseDecimalInt(word, &i));
    EXPECT_FALSE(ParseIntAnyBase(word, &i));
    EXPECT_EQ(v, -7.0);
    EXPECT_EQ(i, -1);
  }
}
