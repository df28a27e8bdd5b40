/*
 * Looks up a mapped font name in kFamilies, with ASCII case ignored, and returns the family to ask
 * fontconfig for; a name not in the table comes back unchanged.
 */
#include "platform/freetype/family_table.h"

#include "platform/font_names.h"

namespace vesper {

namespace {

struct FamilyEntry {
  std::string_view name;
  int characterSet;  // -1: any
  std::string_view family;
};

// Package: fonts-liberation2, fonts-ipafont-gothic, fonts-ipafont-mincho,
// fonts-unfonts-core, fonts-wqy-microhei, fonts-arphic-uming.
constexpr FamilyEntry kFamilies[] = {
    {"Arial", -1, "Liberation Sans"},
    {"Times New Roman", -1, "Liberation Serif"},
    {"Courier New", -1, "Liberation Mono"},
    {"MS UI Gothic", 134, "WenQuanYi Micro Hei"},
    {"MS UI Gothic", 136, "AR PL UMing TW"},
    {"MS UI Gothic", -1, "IPAPGothic"},
    {kPGothic, -1, "IPAPGothic"},
    {kPGothicHalfWidth, -1, "IPAPGothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", -1, "IPAGothic"},  // ＭＳ ゴシック
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", -1, "IPAPMincho"},  // ＭＳ Ｐ明朝
    {"Batang", -1, "UnBatang"},
};

}  // namespace

std::string FamilyForFontName(std::string_view name, int characterSet) {
  for (const FamilyEntry& e : kFamilies) {
    if (!FontNamesEqual(name, e.name)) continue;
    // The first matching row wins, so the character-set rows for MS UI Gothic must stay above its
    // catch-all row. ("MS UI Gothic", 134) gives WenQuanYi Micro Hei, while 128 falls through to
    // IPAPGothic.
    if (e.characterSet >= 0 && e.characterSet != characterSet) continue;
    return std::string(e.family);
  }
  return std::string(name);
}

}  // namespace vesper
