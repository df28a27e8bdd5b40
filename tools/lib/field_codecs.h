// The codecs of the field kinds (field_kinds.def): for each kind, Dump<Kind> reads the
// field's bytes and writes its text, Parse<Kind> reads that text and writes the bytes.
// Both return false when the field cannot be handled (the parser then holds an error).
// DumpField and ParseField add what every field shares: its condition, its word or key,
// its dump note, and its value under its name for later fields.
#pragma once

#include <cstdint>
#include <string>

#include "lib/tag_layout.h"
#include "lib/tag_parser.h"
#include "lib/tag_printer.h"

namespace vesper::tools {

#define FIELD_KIND(Name)                             \
  bool Dump##Name(TagPrinter& p, const FieldSpec& f); \
  bool Parse##Name(TagParser& p, const FieldSpec& f, MovieWriter& w);
#include "lib/field_kinds.def"
#undef FIELD_KIND

bool DumpField(TagPrinter& p, const FieldSpec& f);
bool ParseField(TagParser& p, const FieldSpec& f, MovieWriter& w);

// Blocks of lines (Block, AnyOrderBlock); `trailing` adds the body's trailing bytes as
// `trailing [hex]` lines before the '}' (the outermost block of a tag).
bool DumpLines(TagPrinter& p, const FieldSpec& f, bool trailing);
bool ParseLines(TagParser& p, const FieldSpec& f, MovieWriter& w, bool trailing);

// Whether the kind's text ends with a '}' line (nothing can follow on its line).
bool EndsWithBlock(FieldKind kind);

// `{ action records }` for the bytes from..to, ending the current line.
void DumpActionBlock(TagPrinter& p, MoviePos from, MoviePos to);

// Integers read or written for a field, kept under the field's name.
void Remember(TagPrinter& p, const FieldSpec& f, int64_t v);
bool ParseInt(TagParser& p, const FieldSpec& f, int64_t lo, int64_t hi, int64_t* v);

// A whole tag body through its description; `false` when the bytes do not fit it.
bool DumpTagFields(const TagLayout& layout, TagPrinter& p);
bool ParseTagFields(const TagLayout& layout, TagParser& p, MovieWriter& w);

// Tag lists nested in sprites, provided by the movie dumper and the movie assembler.
// `from` is where the tags start in `body`; `indent` is the nesting level.
std::string DumpTagList(const uint8_t* body, size_t size, size_t from, int version, int indent);
bool ParseTagList(TagParser& p, MovieWriter& out, bool nested, int* showFrames);

}  // namespace vesper::tools
