/*
 * Builds the opcode table from action_opcodes.def once, on first use, and decodes action records
 * and their operand bytes. The table keeps every entry in a list plus a 256-slot index by code
 * pointing into that list. The readers work on caller-owned bytes: each checks lengths before
 * reading, and returns string views into those bytes rather than copies, so the bytes must outlive
 * the results.
 */
#include "script/action_opcodes.h"

#include <cstring>

namespace vesper {

namespace {

struct ActionTable {
  std::vector<ActionInfo> list;
  // Codes absent from the .def stay null; if a code were listed twice, the later row would win
  // here.
  const ActionInfo* byCode[256] = {};

  ActionTable() {
#define ACTION(code, name, layout, descriptor) \
  list.push_back(ActionInfo{code, #name, ActionOperandLayout::layout, descriptor});
#include "script/action_opcodes.def"
#undef ACTION
    // The pointers stay valid because `list` is never changed after this loop.
    for (const ActionInfo& info : list) byCode[info.code] = &info;
  }
};

const ActionTable& Table() {
  // A function-local static, so it is built on the first lookup, once.
  static const ActionTable table;
  return table;
}

}  // namespace

const ActionInfo* FindAction(uint8_t code) { return Table().byCode[code]; }

const ActionInfo* FindActionByName(std::string_view name) {
  // The size > 6 test leaves a bare "Action" unstripped, so it is matched as written.
  if (name.size() > 6 && name.substr(0, 6) == "Action") name.remove_prefix(6);
  for (const ActionInfo& info : Table().list) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

const std::vector<ActionInfo>& AllActions() { return Table().list; }

ActionReadStatus ReadActionRecord(const uint8_t* data, size_t size, size_t pos,
                                  ActionRecord* out) {
  if (pos >= size) return ActionReadStatus::EndOfData;
  ActionRecord r;
  r.code = data[pos];
  r.start = pos;
  r.operands = pos + 1;
  if (r.code >= 0x80) {
    // Needs the code byte plus the two length bytes.
    if (size - pos < 3) return ActionReadStatus::Truncated;
    r.operandLength = ActionU16(data + pos + 1);
    r.operands = pos + 3;
    // Example: pos 10, size 14, length 2 gives operands at 13 and only 1 byte left, so Truncated.
    if (r.operandLength > size - r.operands) return ActionReadStatus::Truncated;
  }
  r.next = r.operands + r.operandLength;
  *out = r;
  return ActionReadStatus::Ok;
}

bool ReadActionString(const uint8_t* data, size_t size, size_t* pos, std::string_view* out) {
  if (*pos >= size) return false;
  // The search is bounded by `size`, so a missing NUL fails instead of reading past the end.
  const void* nul = std::memchr(data + *pos, 0, size - *pos);
  if (!nul) return false;
  size_t len = static_cast<const uint8_t*>(nul) - (data + *pos);
  *out = std::string_view(reinterpret_cast<const char*>(data + *pos), len);
  *pos += len + 1;
  return true;
}

bool PushItemReader::Next(PushItem* item) {
  // Once an item has failed, every later call returns false.
  if (truncated_ || pos_ >= size_) return false;
  size_t start = pos_;
  PushItem it;
  it.type = p_[pos_++];
  size_t left = size_ - pos_;
  auto fail = [&] {
    // Rewinds to the broken item's type byte, which offset() then reports.
    pos_ = start;
    truncated_ = true;
    return false;
  };
  switch (it.type) {
    case 0:
      if (!ReadActionString(p_, size_, &pos_, &it.text)) return fail();
      break;
    case 1: {
      if (left < 4) return fail();
      uint32_t bits = static_cast<uint32_t>(p_[pos_]) | (p_[pos_ + 1] << 8) |
                      (p_[pos_ + 2] << 16) | (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
      it.rawBits = bits;
      std::memcpy(&it.f, &bits, 4);
      pos_ += 4;
      break;
    }
    case 2:
    case 3:
      break;
    case 4:
    case 5:
    case 8:
      if (left < 1) return fail();
      it.u = p_[pos_++];
      break;
    case 6: {
      // Bytes 00 00 F0 3F 00 00 00 00 give the high word 0x3FF00000 and the low word 0, so 1.0.
      if (left < 8) return fail();
      // Two little-endian u32 words, the high word first.
      auto word = [&](size_t at) {
        return static_cast<uint32_t>(p_[at]) | (p_[at + 1] << 8) | (p_[at + 2] << 16) |
               (static_cast<uint32_t>(p_[at + 3]) << 24);
      };
      uint64_t bits = (static_cast<uint64_t>(word(pos_)) << 32) | word(pos_ + 4);
      it.rawBits64 = bits;
      std::memcpy(&it.d, &bits, 8);
      pos_ += 8;
      break;
    }
    case 7: {
      if (left < 4) return fail();
      uint32_t v = static_cast<uint32_t>(p_[pos_]) | (p_[pos_ + 1] << 8) |
                   (p_[pos_ + 2] << 16) | (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
      it.i = static_cast<int32_t>(v);
      pos_ += 4;
      break;
    }
    case 9:
      if (left < 2) return fail();
      it.u = ActionU16(p_ + pos_);
      pos_ += 2;
      break;
    default:
      // Only the type byte is consumed.
      break;  // an unknown type byte pushes nothing; the next byte is a type again
  }
  *item = it;
  return true;
}

bool DecodeConstantPool(const uint8_t* operands, size_t length,
                        std::vector<std::string_view>* out, size_t* consumed) {
  // On failure `out` keeps the strings read before the bad one.
  out->clear();
  if (length < 2) return false;
  uint16_t count = ActionU16(operands);
  size_t pos = 2;
  for (uint16_t i = 0; i < count; ++i) {
    std::string_view s;
    if (!ReadActionString(operands, length, &pos, &s)) return false;
    out->push_back(s);
  }
  if (consumed) *consumed = pos;
  return true;
}

bool DecodeFunctionHeader(bool function2, const uint8_t* operands, size_t length,
                          FunctionHeader* out, size_t* consumed) {
  FunctionHeader h;
  h.isFunction2 = function2;
  size_t pos = 0;
  if (!ReadActionString(operands, length, &pos, &h.name)) return false;
  // ReadActionString leaves pos at most `length`, so this subtraction cannot wrap.
  if (length - pos < 2) return false;
  uint16_t paramCount = ActionU16(operands + pos);
  pos += 2;
  if (function2) {
    if (length - pos < 3) return false;
    h.registerCount = operands[pos];
    h.flags = ActionU16(operands + pos + 1);
    pos += 3;
  }
  // For DefineFunction2, each parameter is a register byte followed by its name; plain
  // DefineFunction has names only.
  for (uint16_t i = 0; i < paramCount; ++i) {
    FunctionParam p;
    if (function2) {
      if (pos >= length) return false;
      p.reg = operands[pos++];
    }
    if (!ReadActionString(operands, length, &pos, &p.name)) return false;
    h.params.push_back(p);
  }
  if (length - pos < 2) return false;
  h.codeSize = ActionU16(operands + pos);
  pos += 2;
  if (consumed) *consumed = pos;
  *out = std::move(h);
  return true;
}

}  // namespace vesper
