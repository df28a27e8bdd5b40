/*
 * Maps the font names a movie asks for to the face names of its home platform, choosing faces by
 * what the `installed` callback reports. MapFontName looks a name up in kGenericNames, and
 * FirstInstalledFontName runs each name of a list through it. FallbackFontName and
 * EditTextCharacterSet choose by movie version, the Shift-JIS flag and the script.
 */
#include "platform/font_names.h"


namespace vesper {

namespace {

// Folds ASCII letters only; the bytes of multibyte UTF-8 or Shift-JIS names pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

struct GenericName {
  std::string_view utf8;
  std::string_view shiftJis;
  std::string_view mapped;  // empty: the gothic rule
};

constexpr GenericName kGenericNames[] = {
    {"_sans", "", "Arial"},
    {"_serif", "", "Times New Roman"},
    {"_typewriter", "", "Courier New"},
    {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "_\x83\x53\x83\x56\x83\x62\x83\x4E", ""},
    {"_\xE7\xAD\x89\xE5\xB9\x85", "_\x93\x99\x95\x9D",
     "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"},  // ＭＳ ゴシック
    {"_\xE6\x98\x8E\xE6\x9C\x9D", "_\x96\xBE\x92\xA9",
     "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D"},  // ＭＳ Ｐ明朝
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string JapaneseGothic(const std::function<bool(std::string_view)>& installed) {
  if (installed(kUiGothic)) return std::string(kUiGothic);
  return std::string(kPGothic);
}

}  // namespace

bool FontNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string MapFontName(std::string_view name, const std::function<bool(std::string_view)>& installed) {
  for (const GenericName& g : kGenericNames) {
    // The UTF-8 form matches with ASCII case ignored. The Shift-JIS form is compared byte for
    // byte, and only for rows that have one.
    if (!FontNamesEqual(name, g.utf8) && !(!g.shiftJis.empty() && name == g.shiftJis)) continue;
    if (g.mapped.empty()) return JapaneseGothic(installed);
    return std::string(g.mapped);
  }
  return std::string(name);
}

std::string FirstInstalledFontName(std::string_view list,
                                   const std::function<bool(std::string_view)>& installed) {
  // Example: " Foo, ,_sans" tries "Foo", skips the empty entry, then maps "_sans" to "Arial" and
  // returns it if that is installed. Names are trimmed before the 31-byte cut.
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view name = Trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (name.size() > 31) name = name.substr(0, 31);
    if (name.empty()) continue;
    std::string mapped = MapFontName(name, installed);
    if (installed(mapped)) return mapped;
  }
  return {};
}

// Before version 6 only the Shift-JIS flag counts. From version 6 the script decides, and an
// unknown script keeps the requested name. The gothic fallback here is the half-width name, unlike
// JapaneseGothic.
std::string FallbackFontName(int movieVersion, bool shiftJis, int script, std::string_view requested,
                             const std::function<bool(std::string_view)>& installed) {
  auto gothic = [&] {
    return installed(kUiGothic) ? std::string(kUiGothic) : std::string(kPGothicHalfWidth);
  };
  if (movieVersion < 6) return shiftJis ? gothic() : std::string("Times New Roman");
  switch (script) {
    case 1: return "Times New Roman";
    case 2: return gothic();
    case 3: return "Batang";
    case 4:
    case 5: return std::string(kUiGothic);
    default: return std::string(requested);
  }
}

// Uses the same split as FallbackFontName; script 1 falls to the default 0.
int EditTextCharacterSet(int movieVersion, bool shiftJis, int script) {
  if (movieVersion < 6) return shiftJis ? 128 : 0;
  switch (script) {
    case 2: return 128;
    case 3: return 129;
    case 4: return 134;
    case 5: return 136;
    default: return 0;
  }
}

}  // namespace vesper
