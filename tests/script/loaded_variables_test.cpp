// Variables loaded as URL-encoded text, and the byte-order marks and code page of
// loaded text.
#include "script/loaded_variables.h"

#include <gtest/gtest.h>

namespace vesper {
namespace {

std::string Joined(const std::vector<LoadedVariable>& vars) {
  std::string out;
  for (const LoadedVariable& v : vars) out += "[" + v.name + "=" + v.value + "]";
  return out;
}

TEST(DecodeVariables, PairsInTextOrder) {
  struct Case {
    const char* text;
    int version;
    const char* expected;
  };
  const Case cases[] = {
      {"a=1&b=x+y%21&=z&c", 6, "[a=1][b=x y!][c=]"},
      {"", 6, ""},
      {"&&a=&", 6, "[a=]"},
      {"n=a=b", 6, "[n=a=b]"},
      // Malformed escapes go with the characters examined; the text may end inside one.
      {"a=1%zz2&b=%4q3&c=%4", 6, "[a=1z2][b=3][c=]"},
      {"a=%", 6, "[a=]"},
      {"%41%42=%43", 6, "[AB=C]"},
      // From version 6, UTF-8 sequences pass whole, even where they hold a '%' or '+'.
      {"k=\xC3%41+", 6, "[k=\xC3%41 ]"},
      {"k=\xE2\x9C", 6, "[k=\xE2\x9C]"},
      {"k=\xC3%41", 5, "[k=\xC3" "A]"},
      // Text that asks for the code page: its high bytes are read as CP1252.
      {"useCodepage=true&e=%80&f=caf%E9", 6, "[useCodepage=true][e=\xE2\x82\xAC][f=caf\xC3\xA9]"},
      {"USECODEPAGE:TRUE&f=caf%E9", 5, "[USECODEPAGE:TRUE=][f=caf\xE9]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(DecodeVariables(c.text, c.version)), c.expected) << c.text;
}

TEST(ConvertLoadedText, ByteOrderMarksAndCodePage) {
  struct Case {
    std::string bytes;
    bool codepage;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("\xFF\xFE" "a\0\xAC\x20", 6), false, "a\xE2\x82\xAC"},
      {std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), false, "a\xF0\x9F\x98\x80"},
      {std::string("\xFE\xFF\xDC\x00", 4), false, "\xEF\xBF\xBD"},
      {std::string("\xFF\xFE" "a", 3), false, ""},
      {"\xEF\xBB\xBFplain", false, "plain"},
      {"caf\xE9", false, "caf\xE9"},
      {"caf\xE9\x80", true, "caf\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertLoadedText(c.bytes, c.codepage), c.expected);
}

// In code-page mode, escapes of bytes above 127 are read through the code page before
// the pairs are decoded; the separators stay escaped and so stay data.
TEST(PrepareLoadedVariables, CodePageTextIsConvertedBeforeDecoding) {
  EXPECT_EQ(Joined(DecodeVariables(PrepareLoadedVariables("a=%80%26b&c=%2B+%3D", true), 6)),
            "[a=\xE2\x82\xAC&b][c=+ =]");
  EXPECT_EQ(PrepareLoadedVariables("a=%80", false), "a=%80");
  EXPECT_EQ(PrepareLoadedVariables("\xEF\xBB\xBF" "a=%80", true), "a=%80");
}

}  // namespace
}  // namespace vesper
