// How a movie's font names reach device faces: the generic names ("_sans", "_ゴシック",
// ...) become the names of the movie's home platform, and comma-separated lists are tried
// in order. Names compare ignoring ASCII letter case only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vesper {

// The Japanese gothic UI face, and the one used when it is missing.
inline constexpr std::string_view kUiGothic = "MS UI Gothic";
inline constexpr std::string_view kPGothic = "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";  // ＭＳ Ｐゴシック
inline constexpr std::string_view kPGothicHalfWidth = "MS P\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";  // MS Pゴシック

bool FontNamesEqual(std::string_view a, std::string_view b);

// The platform name for a movie's font name: "_sans" is "Arial", "_serif" "Times New
// Roman", "_typewriter" "Courier New", "_ゴシック" "MS UI Gothic" (or "ＭＳ Ｐゴシック" when
// that is not installed), "_等幅" "ＭＳ ゴシック", "_明朝" "ＭＳ Ｐ明朝"; the Japanese names
// are recognised in UTF-8 and in Shift-JIS. Other names are returned as they are.
std::string MapFontName(std::string_view name, const std::function<bool(std::string_view)>& installed);

// The first name of a comma-separated list (each name cut to 31 bytes, spaces around it
// dropped) whose mapped name is installed, mapped; empty when none is.
std::string FirstInstalledFontName(std::string_view list,
                                   const std::function<bool(std::string_view)>& installed);

// The face name for edit text whose requested names are all missing: by the movie's
// version, the style's Shift-JIS bit (0x40, before version 6) or the text's script
// (1 Latin, 2 Japanese, 3 Korean, 4 and 5 Chinese; version 6 and up).
std::string FallbackFontName(int movieVersion, bool shiftJis, int script, std::string_view requested,
                             const std::function<bool(std::string_view)>& installed);
// The character set for edit text: 128 Japanese, 129 Korean, 134 simplified and 136
// traditional Chinese, else 0.
int EditTextCharacterSet(int movieVersion, bool shiftJis, int script);

}  // namespace vesper
