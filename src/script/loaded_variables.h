#pragma once
// Text that arrives from outside for scripts: the byte-order marks and code page of
// loaded text, and the URL-encoded name=value pairs of variables loaded into a timeline
// (also what LoadVars.decode reads).

#include <string>
#include <string_view>
#include <vector>

namespace vesper {

struct LoadedVariable {
  std::string name;
  std::string value;
};

// The pairs of `text` in text order, unescaped; pairs with an empty name are left out.
// `version` is the receiving movie's: from 6 on, UTF-8 sequences pass unescaped (plain
// decoding) or code-page names and values become UTF-8 (when the text itself asks for
// the code page with "useCodepage" + one character + "true").
std::vector<LoadedVariable> DecodeVariables(std::string_view text, int version);

// Variables loaded into a clip or level for a movie of version 6 and up: as
// ConvertLoadedText, except that code-page text without a mark first has its escapes
// decoded (those of "&", "+", "=" and "%" stay escaped, as does "+"), so that the code
// page conversion sees the bytes the escapes stand for.
std::string PrepareLoadedVariables(std::string_view bytes, bool codepageMode);

// Loaded text for a requester of version 6 and up: a UTF-16 byte-order mark (FE FF or
// FF FE) converts the rest to UTF-8, a UTF-8 mark is dropped; without a mark the text is
// converted from the system code page in code-page mode, else taken as it is.
std::string ConvertLoadedText(std::string_view bytes, bool codepageMode);

}  // namespace vesper
