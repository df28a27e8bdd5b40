// The text form of action records: an assembler (text to ActionProgram / bytes) and a
// disassembler (bytes to text), driven by the shared opcode table. The two are exact
// inverses: disassembling any byte string and assembling the text gives the same bytes.
//
// One record per line:  [label:] Mnemonic operands...   e.g.
//   Push "x" 1 2.5 float:0.5 r:1 c:0 true null undefined
//   If L1            Jump -3            With end=L2
//   DefineFunction2 "f" (r:1 "a", "b") registers=3 flags=0x0002 end=L3
//   op 0x9c [01 02]  (any record, raw)       bytes [00 ff]  (raw bytes)
//   script { ...script language... }   (compiled in place)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/action_program.h"
#include "lib/text_lexer.h"

namespace vesper::tools {

struct ActionTextOptions {
  int version = 6;             // movie version the actions are for (script blocks)
  bool constantPool = true;    // script blocks put their strings in a constant pool
  std::string indent = "  ";   // disassembly: prefix of every line
};

// Reads records until a '}' (consumed) when `nested`, else until the end of the text.
bool ParseActionBlock(TextLexer& lex, bool nested, const ActionTextOptions& options,
                      ActionProgram* out, std::string* error);

struct ActionBytesResult {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;  // "line:col: message"
};

ActionBytesResult AssembleActions(std::string_view text, const ActionTextOptions& options = {});

// The text of every record in `data`; what cannot be read as records is written as a
// `bytes` line. Every line ends in '\n'.
std::string DisassembleActions(const uint8_t* data, size_t size,
                               const ActionTextOptions& options = {});
inline std::string DisassembleActions(const std::vector<uint8_t>& data,
                                      const ActionTextOptions& options = {}) {
  return DisassembleActions(data.data(), data.size(), options);
}

}  // namespace vesper::tools
