// The movie font names: generic names, lists, fallbacks and character sets.
#include <gtest/gtest.h>

#include <set>

#include "platform/font_names.h"

namespace vesper {
namespace {

const std::string kGothicUtf8 = "_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const std::string kGothicSjis = "_\x83\x53\x83\x56\x83\x62\x83\x4E";
const std::string kMonoGothic = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const std::string kPMincho = "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D";

// Copies the set into the returned predicate, so the lambda owns its names and outlives the
// caller's set. A lookup matches only an exact, case-sensitive name.
auto Installed(std::set<std::string> names) {
  return [names = std::move(names)](std::string_view n) { return names.count(std::string(n)) > 0; };
}

// Each row is tried twice: once with "MS UI Gothic" installed and once with nothing installed.
TEST(FontNames, GenericNamesMapIgnoringAsciiCase) {
  auto all = Installed({"MS UI Gothic"});
  auto none = Installed({});
  struct Case {
    std::string name;
    std::string withUiGothic;
    // Expected result when nothing is installed. It differs from the column above only for the two
    // gothic spellings, which then fall back to kPGothic.
    std::string without;
  } cases[] = {
      {"_sans", "Arial", "Arial"},
      {"_SANS", "Arial", "Arial"},
      {"_Serif", "Times New Roman", "Times New Roman"},
      {"_typewriter", "Courier New", "Courier New"},
      {kGothicUtf8, "MS UI Gothic", std::string(kPGothic)},
      {kGothicSjis, "MS UI Gothic", std::string(kPGothic)},
      {"_\xE7\xAD\x89\xE5\xB9\x85", kMonoGothic, kMonoGothic},
      {"_\x93\x99\x95\x9D", kMonoGothic, kMonoGothic},
      {"_\xE6\x98\x8E\xE6\x9C\x9D", kPMincho, kPMincho},
      {"_\x96\xBE\x92\xA9", kPMincho, kPMincho},
      {"Verdana", "Verdana", "Verdana"},
      {"_sans ", "_sans ", "_sans "},
      {"", "", ""},
  };
  // The rows show several rules. Generic names ignore ASCII case. Each non-ASCII generic name
  // appears in two byte spellings that must map alike. A trailing space ("_sans "), a plain face
  // name and the empty name all come back unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(MapFontName(c.name, all), c.withUiGothic) << c.name;
    EXPECT_EQ(MapFontName(c.name, none), c.without) << c.name;
  }
}

TEST(FontNames, ListsTakeTheFirstInstalledName) {
  auto installed = Installed({"Arial", "Courier New"});
  // "Missing" is skipped. "_typewriter" maps to "Courier New", which is installed, so the search
  // stops there and never reaches "Arial".
  EXPECT_EQ(FirstInstalledFontName("Missing, _typewriter, Arial", installed), "Courier New");
  // The blank first entry is passed over rather than matched. When no entry is installed, the
  // result is empty.
  EXPECT_EQ(FirstInstalledFontName(" ,Arial", installed), "Arial");
  EXPECT_EQ(FirstInstalledFontName("Missing,Other", installed), "");
  // Each name is cut to 31 bytes before it is tried.
  EXPECT_EQ(FirstInstalledFontName(std::string(31, 'a') + "Arial, Arial", Installed({std::string(31, 'a')})),
            std::string(31, 'a'));
}

TEST(FontNames, FallbacksAndCharacterSets) {
  auto withUi = Installed({"MS UI Gothic"});
  auto none = Installed({});
  struct Case {
    int version;
    bool shiftJis;
    int script;
    std::string withUiGothic, without;
    int characterSet;
  } cases[] = {
      {5, false, 2, "Times New Roman", "Times New Roman", 0},
      {5, true, 1, "MS UI Gothic", std::string(kPGothicHalfWidth), 128},
      {6, false, 1, "Times New Roman", "Times New Roman", 0},
      {6, false, 2, "MS UI Gothic", std::string(kPGothicHalfWidth), 128},
      {6, false, 3, "Batang", "Batang", 129},
      {6, false, 4, "MS UI Gothic", "MS UI Gothic", 134},
      {6, false, 5, "MS UI Gothic", "MS UI Gothic", 136},
      {6, true, 0, "Wanted", "Wanted", 0},
  };
  for (const Case& c : cases) {
    // Version 5 turns to the gothic fallback only with shiftJis and script 1. Version 6 does so
    // for script 2 without shiftJis. Scripts 3 to 5 give Batang or "MS UI Gothic" whatever is
    // installed. Version 6 with shiftJis and script 0 keeps the wanted name.
    EXPECT_EQ(FallbackFontName(c.version, c.shiftJis, c.script, "Wanted", withUi), c.withUiGothic);
    EXPECT_EQ(FallbackFontName(c.version, c.shiftJis, c.script, "Wanted", none), c.without);
    // The character set follows the same version, shiftJis and script inputs as the fallback name,
    // and is 0 wherever the fallback is a plain Western face.
    EXPECT_EQ(EditTextCharacterSet(c.version, c.shiftJis, c.script), c.characterSet);
  }
}

}  // namespace
}  // namespace vesper
