#pragma once
// Character-level views of script strings. Movies of version 6 and up hold UTF-8; older
// movies hold the system code page, which is single-byte (CP1252) here, so their
// "multi-byte" characters are bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesper {

// Decodes the UTF-8 character at `pos` and advances past it. A malformed or truncated
// sequence counts as one character: its first byte.
uint32_t NextUtf8(std::string_view s, size_t& pos);
size_t Utf8Length(std::string_view s);
// Byte offset of character `index` (the length when past the end).
size_t Utf8Offset(std::string_view s, size_t index);
void AppendUtf8(uint32_t code, std::string& out);
// UTF-16 code units of a UTF-8 string.
std::u16string Utf8ToUtf16(std::string_view s);
// The system code page (CP1252) and UTF-8. To the code page, characters it lacks become
// '?'; from it, the five unassigned bytes become the C1 control of the same number.
std::string Utf8ToCodePage(std::string_view utf8);
std::string CodePageToUtf8(std::string_view bytes);
// Lead bytes of the system code page's double-byte characters: none for CP1252.
inline bool IsCodePageLeadByte(uint8_t) { return false; }

// The order of script strings (<0, 0, >0): from version 6 by UTF-16 code units; below, by
// bytes, a lead byte of a multi-byte code page and its follower forming one 16-bit unit.
int CompareScriptStrings(std::string_view a, std::string_view b, bool v6);

}  // namespace vesper
