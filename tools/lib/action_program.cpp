/*
 * Collects action items (records, labels and raw byte runs) in order and turns them into bytes in
 * two passes. Record, RecordToLabel, Label and Bytes only append items, and nothing is checked
 * until Encode. Encode first lays out every item to learn where each label sits and where each
 * item ends. It then writes the bytes, patching each label reference with a 16-bit little-endian
 * distance measured from the end of its record. Append copies another program's items, so label
 * names must be unique across everything that ends up in one program, or Encode reports a
 * duplicate.
 */
#include "lib/action_program.h"

#include <map>

namespace vesper::tools {

void ActionProgram::Record(uint8_t code, std::vector<uint8_t> operands, SourcePos pos) {
  ActionItem it;
  it.code = code;
  it.data = std::move(operands);
  it.pos = pos;
  items.push_back(std::move(it));
}

// fixupOffset names the first of two operand bytes that Encode overwrites, so the operands must
// already reserve those two bytes; otherwise Encode fails with the internal error.
void ActionProgram::RecordToLabel(uint8_t code, std::vector<uint8_t> operands,
                                  size_t fixupOffset, bool fixupSigned, std::string label,
                                  SourcePos pos) {
  ActionItem it;
  it.code = code;
  it.data = std::move(operands);
  it.target = std::move(label);
  it.fixupOffset = fixupOffset;
  it.fixupSigned = fixupSigned;
  it.pos = pos;
  items.push_back(std::move(it));
}

void ActionProgram::Label(std::string name, SourcePos pos) {
  ActionItem it;
  it.kind = ActionItem::Kind::Label;
  it.target = std::move(name);
  it.pos = pos;
  items.push_back(std::move(it));
}

void ActionProgram::Bytes(std::vector<uint8_t> bytes, SourcePos pos) {
  ActionItem it;
  it.kind = ActionItem::Kind::Bytes;
  it.data = std::move(bytes);
  it.pos = pos;
  items.push_back(std::move(it));
}

void ActionProgram::Append(const ActionProgram& other) {
  // Only the items are copied, not the label counter, so NewLabel in two separate programs can
  // hand out the same name (both start at "#1"), which Encode then rejects as defined twice.
  items.insert(items.end(), other.items.begin(), other.items.end());
}

// Numbers start at 1 and rise with each call on this program: "#1", "#2", and so on.
std::string ActionProgram::NewLabel() { return "#" + std::to_string(++nextLabel_); }

size_t ActionProgram::RecordCount() const {
  size_t n = 0;
  // The comparison yields 0 or 1, so this counts Record items only.
  for (const ActionItem& it : items) n += it.kind == ActionItem::Kind::Record;
  return n;
}

bool ActionProgram::Encode(std::vector<uint8_t>* out, std::string* error) const {
  std::map<std::string, size_t> labels;
  // ends[i] will hold the byte offset just past item i, and labels maps each name to its byte
  // offset; pass two needs both to compute distances.
  std::vector<size_t> ends(items.size(), 0);
  size_t pos = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const ActionItem& it = items[i];
    switch (it.kind) {
      case ActionItem::Kind::Label:
        // emplace leaves the first definition in place and reports false for a repeated name.
        if (!labels.emplace(it.target, pos).second) {
          *error = FormatError(it.pos, "label '" + it.target + "' is defined twice");
          return false;
        }
        break;
      case ActionItem::Kind::Bytes:
        pos += it.data.size();
        break;
      case ActionItem::Kind::Record:
        // A code below 0x80 is encoded as its single byte with no length field, so there is
        // nowhere to put operands.
        if (it.code < 0x80 && !it.data.empty()) {
          *error = FormatError(it.pos, "codes below 0x80 have no operands");
          return false;
        }
        if (it.data.size() > 0xFFFF) {
          *error = FormatError(it.pos, "operands longer than 65535 bytes");
          return false;
        }
        // For example, code 0x96 with 5 operand bytes takes 1 + 2 + 5 = 8 bytes, while code 0x07
        // takes just 1.
        pos += 1 + (it.code >= 0x80 ? 2 + it.data.size() : 0);
        break;
    }
    // A label adds no bytes, so its entry equals the offset it was registered at.
    ends[i] = pos;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(pos);
  for (size_t i = 0; i < items.size(); ++i) {
    const ActionItem& it = items[i];
    if (it.kind == ActionItem::Kind::Bytes) {
      bytes.insert(bytes.end(), it.data.begin(), it.data.end());
      continue;
    }
    if (it.kind != ActionItem::Kind::Record) continue;
    // The operands are copied because Encode is const and the patch must not change the stored
    // item.
    std::vector<uint8_t> operands = it.data;
    if (!it.target.empty()) {
      auto found = labels.find(it.target);
      if (found == labels.end()) {
        *error = FormatError(it.pos, "unknown label '" + it.target + "'");
        return false;
      }
      // For example, a record ending at byte 20 that branches back to a label at byte 10 gets -10,
      // which is stored as 0xF6 0xFF.
      long distance = static_cast<long>(found->second) - static_cast<long>(ends[i]);
      // Unsigned fields hold block sizes, so the label must lie at or after the end of the record.
      bool fits = it.fixupSigned ? (distance >= -32768 && distance <= 32767)
                                 : (distance >= 0 && distance <= 65535);
      if (!fits) {
        *error = FormatError(it.pos, it.fixupSigned
                                         ? "branch to '" + it.target + "' is too far"
                                         : "label '" + it.target +
                                               "' must follow the record within 65535 bytes");
        return false;
      }
      if (it.fixupOffset + 2 > operands.size()) {
        *error = FormatError(it.pos, "internal: label field outside the operands");
        return false;
      }
      operands[it.fixupOffset] = static_cast<uint8_t>(distance & 0xFF);
      operands[it.fixupOffset + 1] = static_cast<uint8_t>((distance >> 8) & 0xFF);
    }
    bytes.push_back(it.code);
    if (it.code >= 0x80) {
      // The operand length is written little-endian, low byte first.
      bytes.push_back(static_cast<uint8_t>(operands.size() & 0xFF));
      bytes.push_back(static_cast<uint8_t>(operands.size() >> 8));
      bytes.insert(bytes.end(), operands.begin(), operands.end());
    }
  }
  // Everything is built in a local buffer, so a failure leaves *out untouched; on success the
  // bytes are appended after whatever *out already holds.
  out->insert(out->end(), bytes.begin(), bytes.end());
  return true;
}

}  // namespace vesper::tools
