// The writing half of a tag description: tokens of the movie text form read into the
// bytes of a tag body. Field codecs (field_codecs.h) read their text here; the helpers
// fail with "line:col: message" in `error`, keeping the first error.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <string>

#include "lib/text_lexer.h"
#include "movie/movie_writer.h"

namespace vesper::tools {

class TagParser {
 public:
  TagParser(TextLexer& lex, int version, std::string* error) : lex_(lex), version_(version), error_(error) {}

  TextLexer& lexer() { return lex_; }
  int version() const { return version_; }
  void set_version(int version) { version_ = version; }
  std::string* error() { return error_; }

  // ---- tokens ----
  bool Fail(SourcePos pos, const std::string& message);
  bool FailAt(const Token& t, const std::string& message);
  const Token& Peek() { return lex_.Peek(); }
  Token Next() { return lex_.Next(); }
  bool AtLineEnd();
  bool LineEnd();
  bool Word(const char* word);
  bool Punct(char c);
  bool Int(int64_t lo, int64_t hi, int64_t* v, const char* what = "a number");
  bool Real(double* v);
  bool KeyInt(const char* key, int64_t lo, int64_t hi, int64_t* v);
  // `bits=N` when present, else the minimal width.
  bool OptionalBits(int minimal, int maximum, int* bits);
  bool Str(std::string* s);
  bool CString(MovieWriter& w);
  bool HexBytes(MovieWriter& w);
  bool Color(MovieWriter& w, bool alpha);
  bool Fixed16(int32_t* v);
  bool Signed(MovieWriter& w, int64_t v, int bits, SourcePos pos);
  bool Unsigned(MovieWriter& w, int64_t v, int bits, SourcePos pos);
  // Block fields: '{', then lines until '}'.
  bool Open();
  // Skips blank lines; true when the next token closes the block (consumed).
  bool Closing();
  // The name that starts a field line.
  bool Field(std::string* name, SourcePos* pos);
  // Optional `trailing [hex]` lines, then '}'.
  bool Trailing(MovieWriter& w);

  // ---- records ----
  bool Rect(MovieWriter& w);
  bool Matrix(MovieWriter& w);
  bool Cxform(MovieWriter& w, bool alpha);
  // `{ actions }`, or `script { ... }` compiled in place when `scriptShorthand`.
  bool Actions(MovieWriter& w, bool scriptShorthand = true);

  // ---- values of earlier fields, by name (conditions and codecs read them) ----
  std::map<std::string, int64_t, std::less<>> values;
  // The implied-presence flags found in the text, and where their byte goes.
  uint32_t presence = 0;
  size_t presenceAt = SIZE_MAX;
  // The tag being read and where its fields start.
  std::string tagName;
  SourcePos fieldsStart;
  // Sprites nest; the depth is bounded.
  int spriteDepth = 0;

 private:
  TextLexer& lex_;
  int version_;
  std::string* error_;
};

}  // namespace vesper::tools
