// Tokens of the movie text form (qmv-dump output, qmv-asm input). The form is line
// oriented: a record or field per line, blocks in braces, "//" comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesper::tools {

// A place in a source text, 1-based.
struct SourcePos {
  int line = 1;
  int column = 1;
};

enum class TokenKind {
  End,      // end of the text
  Newline,  // end of a line or ';' (runs of blank lines and comments fold into one)
  Ident,    // letters, digits, '_', '$', '.' (not starting with a digit)
  Number,   // decimal, 0x hex, or a decimal with fraction/exponent; optional sign
  String,   // "..." with C escapes; `text` holds the decoded bytes
  Color,    // #rrggbb or #rrggbbaa; `text` holds the hex digits
  Hex,      // [ hex byte pairs, whitespace allowed ]; `bytes` holds them
  Punct,    // one of { } ( ) = , : |
  Error,    // `text` says what is wrong
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // identifier, decoded string, punctuation, number spelling
  std::vector<uint8_t> bytes;
  bool isInteger = false;  // Number without fraction or exponent
  int64_t integer = 0;     // Number: the value when isInteger (hex may exceed int32)
  double number = 0;       // Number: the value as a double
  SourcePos pos;

  bool Is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
  bool IsPunct(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
  bool IsIdent(std::string_view t) const { return kind == TokenKind::Ident && text == t; }
};

class TextLexer {
 public:
  explicit TextLexer(std::string_view text, SourcePos start = {});

  const Token& Peek();
  Token Next();
  // Skips Newline tokens.
  void SkipNewlines();
  // After a '{' token: the raw text up to the matching '}' (which is consumed), with the
  // position of its first character. Strings, character literals and comments of the
  // script language are skipped while matching. False when the text ends first.
  bool RawBlock(std::string* text, SourcePos* start);
  SourcePos pos() const { return pos_; }

 private:
  Token Scan();
  char Cur() const { return i_ < text_.size() ? text_[i_] : '\0'; }
  char At(size_t k) const { return i_ + k < text_.size() ? text_[i_ + k] : '\0'; }
  void Advance();
  void SkipSpaceAndComments(bool* sawNewline);

  std::string_view text_;
  size_t i_ = 0;
  SourcePos pos_;
  bool havePeek_ = false;
  Token peek_;
  size_t peekStartIndex_ = 0;
  SourcePos peekStartPos_;
};

// "line:col: message"
std::string FormatError(SourcePos pos, std::string_view message);

}  // namespace vesper::tools
