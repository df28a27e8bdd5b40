// One description per tag body, shared by qmv-dump and qmv-asm: the fields in file
// order, their kinds (which fix the widths and the text form, field_kinds.def), the
// words that introduce them and when they are present. The dumper walks a description
// over the bytes, the assembler over the text, so the two cannot disagree; a tag with no
// description is written as `Name raw [hex]`.
//
// The text of a tag is its name and then its fields on the same line; a Block field ends
// the line with '{' and holds lines of their own, one LineSpec each, then '}'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesper::tools {

enum class FieldKind : uint8_t {
#define FIELD_KIND(Name) Name,
#include "lib/field_kinds.def"
#undef FIELD_KIND
};

// How a field is introduced in the text.
enum class FieldLabel : uint8_t {
  None,  // the value alone: `5`
  Word,  // its name, then the value: `depth 5`
  Key,   // `frames=5`
  Self,  // the value's own text starts with the name (`matrix ...`, `cxform ...`)
};

// When a field or a line is there (in the bytes and in the text alike).
struct FieldCondition {
  enum class Kind : uint8_t {
    Always,
    BytesLeft,  // bytes remain in the body; in the text, the line's word comes next
    Bits,       // (value of the earlier field `field` & mask) == equals; != 0 when equals < 0
    Presence,   // presence bit `mask` of the tag's PresenceFlags field
  };
  Kind kind = Kind::Always;
  const char* field = nullptr;
  uint32_t mask = 0;
  int64_t equals = -1;
};

struct FieldSpec;

enum class LineRepeat : uint8_t {
  Once,
  Times,      // `times` lines
  UntilEnd,   // lines while bytes remain; in the text, while the line's word comes next
  CountU16,   // a u16 count (not in the text), then that many lines
};

// One line of a block: its fields, left to right.
struct LineSpec {
  std::vector<FieldSpec> fields;
  FieldCondition when;
  LineRepeat repeat = LineRepeat::Once;
  int times = 1;
};

// A comment for the dump, made from the field's value or bytes ("  // ...").
using FieldNote = std::string (*)(int64_t value, const uint8_t* bytes, size_t size);

struct FieldSpec {
  FieldKind kind;
  FieldLabel label = FieldLabel::None;
  // The word or key in the text; also the name later conditions and codecs read the
  // value by. Empty for unnamed values.
  std::string name;
  int arg = 0;  // kind-specific (field_kinds.def)
  FieldCondition when;
  FieldNote note = nullptr;
  std::vector<LineSpec> lines;  // Block and AnyOrderBlock
};

struct TagLayout {
  int code;
  std::vector<FieldSpec> fields;
};

// The description of tag `code`, or nullptr.
const TagLayout* FindTagLayout(int code);
const std::vector<TagLayout>& AllTagLayouts();

}  // namespace vesper::tools
