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
#include <utility>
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
  FieldKind kind = FieldKind::U8;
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

// Building blocks for descriptions (tag_layouts.cpp, tests).
namespace layout {

// A value with no word before it; `name` lets later fields refer to it.
inline FieldSpec Value(FieldKind kind, const char* name = "", int arg = 0) {
  FieldSpec f;
  f.kind = kind;
  f.name = name;
  f.arg = arg;
  return f;
}
// The character id that starts most definitions.
inline FieldSpec Id() { return Value(FieldKind::U16, "id"); }
// `word value`
inline FieldSpec Word(const char* word, FieldKind kind, FieldNote note = nullptr, int arg = 0) {
  FieldSpec f = Value(kind, word, arg);
  f.label = FieldLabel::Word;
  f.note = note;
  return f;
}
// `key=value`
inline FieldSpec Key(const char* key, FieldKind kind) {
  FieldSpec f = Value(kind, key);
  f.label = FieldLabel::Key;
  return f;
}
// A record whose text starts with its own word (`matrix`, `cxform`, `clipactions`).
inline FieldSpec Self(const char* word, FieldKind kind) {
  FieldSpec f = Value(kind, word);
  f.label = FieldLabel::Self;
  return f;
}
inline FieldSpec When(FieldCondition when, FieldSpec f) {
  f.when = when;
  return f;
}

inline LineSpec Line(std::vector<FieldSpec> fields) {
  LineSpec line;
  line.fields = std::move(fields);
  return line;
}
inline LineSpec Line(FieldSpec field) { return Line(std::vector<FieldSpec>{std::move(field)}); }
// `word value value ...`
template <typename... More>
LineSpec Line(const char* word, FieldKind first, More... more) {
  return Line(std::vector<FieldSpec>{Word(word, first), Value(more)...});
}
inline LineSpec When(FieldCondition when, LineSpec line) {
  line.when = when;
  return line;
}
// A line of an AnyOrderBlock that sets presence bit `bit` when it is there.
inline LineSpec Present(uint32_t bit, LineSpec line) {
  return When({FieldCondition::Kind::Presence, nullptr, bit, -1}, std::move(line));
}
inline LineSpec Times(int n, LineSpec line) {
  line.repeat = LineRepeat::Times;
  line.times = n;
  return line;
}
inline LineSpec UntilEnd(LineSpec line) {
  line.repeat = LineRepeat::UntilEnd;
  return line;
}
inline LineSpec CountedU16(LineSpec line) {
  line.repeat = LineRepeat::CountU16;
  return line;
}

inline FieldSpec BlockOf(std::vector<LineSpec> lines) {
  FieldSpec f = Value(FieldKind::Block);
  f.lines = std::move(lines);
  return f;
}
inline FieldSpec AnyOrderBlockOf(std::vector<LineSpec> lines) {
  FieldSpec f = BlockOf(std::move(lines));
  f.kind = FieldKind::AnyOrderBlock;
  return f;
}

// Conditions on an earlier field: (value & mask) != 0, or == equals.
inline FieldCondition Bits(const char* field, uint32_t mask, int64_t equals = -1) {
  return {FieldCondition::Kind::Bits, field, mask, equals};
}
inline const FieldCondition kBytesLeft{FieldCondition::Kind::BytesLeft, nullptr, 0, -1};

}  // namespace layout

// The description of tag `code`, or nullptr.
const TagLayout* FindTagLayout(int code);
const std::vector<TagLayout>& AllTagLayouts();

}  // namespace vesper::tools
