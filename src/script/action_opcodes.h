// The action opcode table and the decoding of action records and their operands, shared
// by the interpreter, the disassembler and the assembler. The opcodes themselves are
// listed once, in action_opcodes.def.
//
// Every decoder here is bounded by the bytes it is given: a record or operand that runs
// past them is reported, never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vesper {

// How the operand bytes of a record (codes >= 0x80) are laid out.
enum class ActionOperandLayout : uint8_t {
  None,          // no operands (codes below 0x80)
  Frame,         // u16 frame (0-based)
  FrameSkip,     // u16 frame, u8 skip count
  Skip,          // u8 skip count
  String,        // NUL-terminated string
  UrlWindow,     // NUL-terminated url, NUL-terminated window
  GetURL2,       // u8 flags (kGetUrl2*)
  GotoFrame2,    // u8 flags; u16 bias when flags & kGotoFrame2Bias
  Register,      // u8 register number
  PushItems,     // a sequence of push items (PushItemReader)
  ConstantPool,  // u16 count, count NUL-terminated strings
  BlockSize,     // u16 size in bytes of the block that follows the record
  Function,      // DefineFunction header (FunctionHeader)
  Function2,     // DefineFunction2 header (FunctionHeader)
  Branch,        // i16 offset from the end of the record
};

enum class ActionCode : uint8_t {
#define ACTION(code, name, layout, descriptor) Action##name = code,
#include "script/action_opcodes.def"
#undef ACTION
};

struct ActionInfo {
  uint8_t code = 0;
  const char* name = nullptr;  // without the "Action" prefix
  ActionOperandLayout layout = ActionOperandLayout::None;
  uint16_t descriptor = 0;
};

// The entry for `code`, or nullptr for a code the interpreter skips by its length.
const ActionInfo* FindAction(uint8_t code);
// Looks a name up with or without the "Action" prefix (exact case); nullptr if unknown.
const ActionInfo* FindActionByName(std::string_view name);
// Every opcode of the table, in table order.
const std::vector<ActionInfo>& AllActions();

// Descriptor fields: operand kind i (0 = popped first) and the result kind.
constexpr int DescriptorOperandKind(uint16_t descriptor, int i) {
  return (descriptor >> (4 * i)) & 15;
}
constexpr int DescriptorResultKind(uint16_t descriptor) { return (descriptor >> 12) & 7; }

// GetURL2 flags.
constexpr uint8_t kGetUrl2LoadVariables = 0x80;
constexpr uint8_t kGetUrl2LoadTarget = 0x40;
constexpr uint8_t kGetUrl2MethodMask = 0x3F;  // 1 GET, 2 POST, anything else none
// GotoFrame2 flags.
constexpr uint8_t kGotoFrame2Play = 0x01;
constexpr uint8_t kGotoFrame2Bias = 0x02;
// DefineFunction2 flags: preloads go to registers 1, 2, ... in this order.
constexpr uint16_t kFunctionPreloadThis = 0x0001;
constexpr uint16_t kFunctionSuppressThis = 0x0002;
constexpr uint16_t kFunctionPreloadArguments = 0x0004;
constexpr uint16_t kFunctionSuppressArguments = 0x0008;
constexpr uint16_t kFunctionPreloadSuper = 0x0010;
constexpr uint16_t kFunctionSuppressSuper = 0x0020;
constexpr uint16_t kFunctionPreloadRoot = 0x0040;
constexpr uint16_t kFunctionPreloadParent = 0x0080;
constexpr uint16_t kFunctionPreloadGlobal = 0x0100;

// One action record: code, then for codes >= 0x80 a u16 length and that many operand
// bytes. Offsets are into the byte range the record was read from.
struct ActionRecord {
  uint8_t code = 0;
  size_t start = 0;          // the code byte
  size_t operands = 0;       // first operand byte
  size_t operandLength = 0;  // 0 for codes below 0x80
  size_t next = 0;           // the byte after the record
};

enum class ActionReadStatus {
  Ok,
  EndOfData,  // `pos` is at or past the end
  Truncated,  // the length field or the operands run past the end
};

ActionReadStatus ReadActionRecord(const uint8_t* data, size_t size, size_t pos,
                                  ActionRecord* out);

// Push item types.
enum class PushType : uint8_t {
  String = 0,
  Float = 1,
  Null = 2,
  Undefined = 3,
  Register = 4,
  Boolean = 5,
  Double = 6,
  Integer = 7,
  Constant8 = 8,
  Constant16 = 9,
};

struct PushItem {
  uint8_t type = 0;        // a PushType value, or any other byte (which pushes nothing)
  std::string_view text;   // String: the bytes without the NUL
  float f = 0;             // Float
  double d = 0;            // Double
  int32_t i = 0;           // Integer
  uint32_t u = 0;          // Register, Boolean byte, Constant8 / Constant16 index
  uint32_t rawBits = 0;    // Float: the raw bits
  uint64_t rawBits64 = 0;  // Double: the raw bits (high word first in the file)
  bool Known() const { return type <= 9; }
};

// Walks the items of a Push record's operand bytes.
class PushItemReader {
 public:
  PushItemReader(const uint8_t* operands, size_t length) : p_(operands), size_(length) {}
  // False at the end of the operands or when an item's data runs past them (then
  // truncated() is true and the offset of the broken item is offset()).
  bool Next(PushItem* item);
  bool truncated() const { return truncated_; }
  size_t offset() const { return pos_; }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool truncated_ = false;
};

// Reads a NUL-terminated string at `*pos`; false when no NUL comes before `size`.
bool ReadActionString(const uint8_t* data, size_t size, size_t* pos, std::string_view* out);

// A ConstantPool record's strings. False when the declared count runs past the operands;
// `consumed` receives the bytes the pool used (bytes after it are not part of the pool).
bool DecodeConstantPool(const uint8_t* operands, size_t length,
                        std::vector<std::string_view>* out, size_t* consumed = nullptr);

struct FunctionParam {
  uint8_t reg = 0;  // DefineFunction2: register for the parameter, 0 = a named local
  std::string_view name;
};

// DefineFunction / DefineFunction2 operands.
struct FunctionHeader {
  bool isFunction2 = false;
  std::string_view name;  // empty for an anonymous function (then pushed)
  std::vector<FunctionParam> params;
  uint8_t registerCount = 0;  // DefineFunction2 only
  uint16_t flags = 0;         // DefineFunction2 only
  uint16_t codeSize = 0;      // bytes of body after the record
};

// False when a field runs past the operands; `consumed` receives the bytes used.
bool DecodeFunctionHeader(bool function2, const uint8_t* operands, size_t length,
                          FunctionHeader* out, size_t* consumed = nullptr);

// Little-endian helpers for operand bytes (the caller checks the length).
inline uint16_t ActionU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t ActionS16(const uint8_t* p) { return static_cast<int16_t>(ActionU16(p)); }

}  // namespace vesper
