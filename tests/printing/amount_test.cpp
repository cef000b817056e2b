// Reading amount texts: the whole text must be a decimal literal, anything else is 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "printing/command_args.hpp"

namespace morvenline {
namespace {

// Values are compared exactly, so "0.1" must read as the nearest double. Overflow gives ±inf and
// underflow gives 0.0. inf, infinity and nan are read in any letter case, with or without a sign.
TEST(ParseAmount, AcceptedLiterals) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12.50", 12.5},   {"-5", -5.0},   {"+5", 5.0},
      {"1e2", 100.0},    {"5", 5.0},     {"5.", 5.0},
      {".5", 0.5},       {"5.25", 5.25}, {"0.00", 0.0},
      {"326.00", 326.0}, {"1E-2", 0.01}, {"2.5e+3", 2500.0},
      {"007.10", 7.1},   {"inf", inf},   {"-Infinity", -inf},
      {"+INF", inf},     {"1e400", inf}, {"-1e400", -inf},
      {"1e-400", 0.0},   {"0.1", 0.1},   {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_amount(c.text), c.value);
  }
  EXPECT_TRUE(std::isnan(parse_amount("nan")));
  EXPECT_TRUE(std::isnan(parse_amount("-NaN")));
}

// The whole text must be used, so whitespace, separators, currency marks, hex forms and cut-off
// words all give 0. The sign-bit check requires +0.0, never -0.0.
TEST(ParseAmount, EverythingElseReadsAsZero) {
  for (const char* text :
       {"",      " 12.50", "12.50 ", "1,250.00", "12,50", "Rs 12", "Rs12",  "₹12", ".",
        "-",     "+",      "+-5",    "--5",      "0x1A",  "0x1p3", "1e",    "1e+", "e5",
        "5e2.5", "12.5.0", "nan(1)", "infinit",  "in",    "12a",   "1 000", "\t5", "5\n"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    double value = parse_amount(text);
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(std::signbit(value));
  }
}

}  // namespace
}  // namespace morvenline
