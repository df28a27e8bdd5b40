// A list of action records with symbolic labels, as built by the action assembler and
// the script compiler, and its encoding into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/text_lexer.h"

namespace vesper::tools {

struct ActionItem {
  enum class Kind { Record, Label, Bytes };
  Kind kind = Kind::Record;
  uint8_t code = 0;
  std::vector<uint8_t> data;  // Record: operand bytes; Bytes: raw bytes
  // Record: a 16-bit operand field at `fixupOffset` receives the distance in bytes from
  // the end of the record to label `target` (signed for branches, unsigned for block
  // sizes). Label: the label's name.
  std::string target;
  size_t fixupOffset = 0;
  bool fixupSigned = false;
  SourcePos pos;
};

class ActionProgram {
 public:
  void Record(uint8_t code, std::vector<uint8_t> operands = {}, SourcePos pos = {});
  void RecordToLabel(uint8_t code, std::vector<uint8_t> operands, size_t fixupOffset,
                     bool fixupSigned, std::string label, SourcePos pos = {});
  void Label(std::string name, SourcePos pos = {});
  void Bytes(std::vector<uint8_t> bytes, SourcePos pos = {});
  void Append(const ActionProgram& other);

  // A label name that no source text can spell.
  std::string NewLabel();
  // Records (not labels or raw bytes) so far.
  size_t RecordCount() const;

  // Lays the items out and fills in the label fields. False (with "line:col: message")
  // for an unknown or duplicate label, a distance that does not fit its field, or a
  // record whose operands exceed 65535 bytes.
  bool Encode(std::vector<uint8_t>* out, std::string* error) const;

  std::vector<ActionItem> items;

 private:
  int nextLabel_ = 0;
};

}  // namespace vesper::tools
