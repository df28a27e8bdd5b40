/*
 * Tests the two conversions between doubles and script text against tables of inputs.
 * NumberToString is expected to round to 15 significant digits and to write plain decimals from
 * 0.00001 up to 123456789012345. Outside that range it uses exponent form with a signed exponent,
 * and it spells out NaN and the infinities. StringToNumber returns an empty optional on failure.
 * In strict mode everything after the leading whitespace must be a number, while lenient mode
 * accepts a valid prefix.
 */
#include "script/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesper {
namespace {

struct FormatCase {
  double value;
  const char* text;
};

TEST(NumberToString, FormatsLikeScriptsExpect) {
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {100, "100"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1.234567890123456789e17, "1.23456789012346e+17"},
      {1e15, "1e+15"},
      {123456789012345, "123456789012345"},
      {1e21, "1e+21"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e-7, "1e-7"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.3"},
      {1, "1"},
      {-1, "-1"},
      {10, "10"},
      {12.5, "12.5"},
      {99999999999999.99, "100000000000000"},
      {9.999999999999999e22, "1e+23"},
      {4294967295.0, "4294967295"},
      {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072e-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247e-324"},
      {1e-320, "9.99988867182683e-321"},
      {std::nan(""), "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
  };
  // Fifteen digits explain several rows. 0.1 + 0.2 shows as 0.3, 99999999999999.99 rounds up to a
  // plain 100000000000000, and 9.999999999999999e22 becomes 1e+23. Negative zero prints as 0.
  for (const auto& c : cases) EXPECT_EQ(NumberToString(c.value), c.text) << "value " << c.value;
}

struct ParseCase {
  const char* text;
  bool strict;
  double expected;  // NaN = the parse fails
};

TEST(StringToNumber, ParsesDecimalForms) {
  const double fail = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const ParseCase cases[] = {
      {"12", true, 12},
      {"  \t\r\n12", true, 12},
      {"12 ", true, fail},  // trailing text is left over
      {"12 ", false, 12},
      {"-3.5", true, -3.5},
      {"+7", true, 7},
      {".5", true, 0.5},
      {"5.", true, 5},
      {".", true, fail},
      {"", true, fail},
      {"", false, fail},
      {"-", true, fail},
      {"1e3", true, 1000},
      {"1E+3", true, 1000},
      {"2.5e-3", true, 0.0025},
      {"1e", true, fail},  // an exponent needs digits
      {"1e", false, 1},
      {"1e400", true, inf},
      {"-1e400", true, -inf},
      {"1e-400", true, 0},
      {"1e99999999999999999999", true, inf},
      {"4.9406564584124654e-324", true, 4.9406564584124654e-324},
      {"0x10", true, fail},
      {"0x10", false, 0},
      {"12px", true, fail},
      {"12px", false, 12},
      {"abc", false, fail},
      {"Infinity", true, fail},
      {"0.1", true, 0.1},
      {"0.3", true, 0.3},
  };
  // Overflow gives an infinity and underflow gives 0 instead of failing. Strict mode rejects hex
  // and Infinity, and lenient mode reads 0x10 as its leading 0.
  for (const auto& c : cases) {
    auto n = StringToNumber(c.text, c.strict);
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(n.has_value()) << '"' << c.text << "\" strict " << c.strict;
    } else {
      ASSERT_TRUE(n.has_value()) << '"' << c.text << "\" strict " << c.strict;
      EXPECT_EQ(*n, c.expected) << '"' << c.text << '"';
    }
  }
}

TEST(StringToNumber, LongDigitRunsStayFinite) {
  // 400 zeros then a one: zero digits beyond the double range must not give NaN.
  std::string zeros(400, '0');
  // 401 digits, all zero but the last 1, still give exactly 1.
  auto a = StringToNumber(zeros + "1", true);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, 1);
  // A 1 in the 401st decimal place is below the smallest double and gives 0.
  auto b = StringToNumber("0." + zeros + "1", true);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, 0);
  // A 1 followed by 400 zeros overflows to infinity.
  auto c = StringToNumber("1" + zeros, true);
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(std::isinf(*c));
}

}  // namespace
}  // namespace vesper
