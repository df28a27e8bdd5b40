/*
 * Splits the movie text form into tokens on demand, tracking each one's 1-based line and column.
 * Scan skips blanks and comments, then reads one token. Peek caches that token with the index and
 * position where its scan began, and Next hands out the cached token before scanning again.
 * RawBlock uses the saved start to rewind the look-ahead and take a brace block's text unparsed.
 * Problems come back as Error tokens.
 */
#include "lib/text_lexer.h"

#include <cctype>
#include <cstdlib>

namespace vesper::tools {

std::string FormatError(SourcePos pos, std::string_view message) {
  return std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " + std::string(message);
}

TextLexer::TextLexer(std::string_view text, SourcePos start) : text_(text), pos_(start) {}

void TextLexer::Advance() {
  if (i_ >= text_.size()) return;
  if (text_[i_] == '\n') {
    ++pos_.line;
    pos_.column = 1;
  } else {
    ++pos_.column;
  }
  ++i_;
}

// The loop continues across line breaks, so a run of blank lines, ';' and comments yields one
// Newline token; a // comment stops before its '\n', which then counts as the newline.
void TextLexer::SkipSpaceAndComments(bool* sawNewline) {
  for (;;) {
    char c = Cur();
    if (c == '\n' || c == ';') {  // ';' ends a line too: "Push 1; Trace"
      *sawNewline = true;
      Advance();
    } else if (c == ' ' || c == '\t' || c == '\r') {
      Advance();
    } else if (c == '/' && At(1) == '/') {
      while (i_ < text_.size() && Cur() != '\n') Advance();
    } else if (c == '/' && At(1) == '*') {
      Advance();
      Advance();
      while (i_ < text_.size() && !(Cur() == '*' && At(1) == '/')) Advance();
      Advance();
      Advance();
    } else {
      return;
    }
  }
}

const Token& TextLexer::Peek() {
  if (!havePeek_) {
    // The start index and position are saved so RawBlock can undo this scan.
    peekStartIndex_ = i_;
    peekStartPos_ = pos_;
    peek_ = Scan();
    havePeek_ = true;
  }
  return peek_;
}

Token TextLexer::Next() {
  if (havePeek_) {
    havePeek_ = false;
    return std::move(peek_);
  }
  return Scan();
}

void TextLexer::SkipNewlines() {
  while (Peek().kind == TokenKind::Newline) Next();
}

namespace {
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// A Newline token carries the position after the whole skipped run, not that of the first line
// break.
Token TextLexer::Scan() {
  bool sawNewline = false;
  SkipSpaceAndComments(&sawNewline);
  Token t;
  t.pos = pos_;
  if (sawNewline) {
    t.kind = TokenKind::Newline;
    return t;
  }
  char c = Cur();
  if (c == '\0' && i_ >= text_.size()) {
    t.kind = TokenKind::End;
    return t;
  }
  auto error = [&](std::string msg) {
    t.kind = TokenKind::Error;
    t.text = std::move(msg);
    return t;
  };
  if (IsIdentStart(c)) {
    t.kind = TokenKind::Ident;
    while (IsIdentChar(Cur())) {
      t.text += Cur();
      Advance();
    }
    return t;
  }
  // A sign counts only when a digit follows, so "-x" ends in an unexpected-character error.
  bool sign = (c == '-' || c == '+') && std::isdigit(static_cast<unsigned char>(At(1)));
  if (std::isdigit(static_cast<unsigned char>(c)) || sign) {
    t.kind = TokenKind::Number;
    std::string s;
    if (sign) {
      s += c;
      Advance();
    }
    bool hex = Cur() == '0' && (At(1) == 'x' || At(1) == 'X');
    if (hex) {
      s += "0x";
      Advance();
      Advance();
      while (HexValue(Cur()) >= 0) {
        s += Cur();
        Advance();
      }
      t.isInteger = true;
      // The sign is applied after the digits are parsed: "-0x10" gives integer -16. "0x" with no
      // digits, or with more than 16, is an error.
      bool neg = s[0] == '-';
      size_t digits = s.find('x') + 1;
      if (digits >= s.size() || s.size() - digits > 16) return error("bad hexadecimal number");
      uint64_t v = std::strtoull(s.c_str() + digits, nullptr, 16);
      t.integer = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
      t.number = static_cast<double>(t.integer);
    } else {
      bool frac = false;
      // An exponent letter is taken only after some characters, and a sign only right after the
      // exponent letter. Any non-digit marks the number as not an integer, so "1e5" is a double
      // only.
      while (std::isdigit(static_cast<unsigned char>(Cur())) || Cur() == '.' ||
             ((Cur() == 'e' || Cur() == 'E') && !s.empty()) ||
             ((Cur() == '-' || Cur() == '+') && !s.empty() && (s.back() == 'e' || s.back() == 'E'))) {
        if (!std::isdigit(static_cast<unsigned char>(Cur()))) frac = true;
        s += Cur();
        Advance();
      }
      char* end = nullptr;
      t.number = std::strtod(s.c_str(), &end);
      // strtod must consume the whole spelling, so "1.2.3" is rejected.
      if (!end || *end) return error("bad number '" + s + "'");
      t.isInteger = !frac;
      if (t.isInteger) {
        if (s.size() > 20) return error("number too large");
        t.integer = std::strtoll(s.c_str(), nullptr, 10);
      }
    }
    t.text = s;
    // A letter right after the digits, as in "12ab", makes the whole number an error.
    if (IsIdentStart(Cur())) return error("bad number '" + s + Cur() + "'");
    return t;
  }
  if (c == '"') {
    t.kind = TokenKind::String;
    Advance();
    for (;;) {
      char d = Cur();
      if (i_ >= text_.size() || d == '\n') return error("unterminated string");
      Advance();
      if (d == '"') break;
      if (d != '\\') {
        t.text += d;
        continue;
      }
      char e = Cur();
      Advance();
      switch (e) {
        case 'n': t.text += '\n'; break;
        case 'r': t.text += '\r'; break;
        case 't': t.text += '\t'; break;
        case '0': t.text += '\0'; break;
        case '\\': t.text += '\\'; break;
        case '"': t.text += '"'; break;
        case 'x': {
          int h = HexValue(Cur()), l = HexValue(At(1));
          if (h < 0 || l < 0) return error("bad \\x escape");
          Advance();
          Advance();
          t.text += static_cast<char>(h * 16 + l);
          break;
        }
        default:
          return error(std::string("unknown escape \\") + e);
      }
    }
    return t;
  }
  if (c == '#') {
    t.kind = TokenKind::Color;
    Advance();
    while (HexValue(Cur()) >= 0) {
      t.text += Cur();
      Advance();
    }
    if (t.text.size() != 6 && t.text.size() != 8) return error("a colour is #rrggbb or #rrggbbaa");
    return t;
  }
  if (c == '[') {
    t.kind = TokenKind::Hex;
    Advance();
    int high = -1;
    for (;;) {
      char d = Cur();
      if (i_ >= text_.size()) return error("unterminated byte list");
      if (d == ']') {
        Advance();
        break;
      }
      // Whitespace may separate bytes but not the two digits of one byte: "[0 1]" is an error,
      // "[01 02]" gives two bytes.
      if (d == ' ' || d == '\t' || d == '\r' || d == '\n') {
        if (high >= 0) return error("odd number of hex digits");
        Advance();
        continue;
      }
      // A // comment inside the list runs to the end of the line.
      if (d == '/' && At(1) == '/') {
        while (i_ < text_.size() && Cur() != '\n') Advance();
        continue;
      }
      int v = HexValue(d);
      if (v < 0) return error("bad hex digit in byte list");
      Advance();
      if (high < 0) {
        high = v;
      } else {
        t.bytes.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    if (high >= 0) return error("odd number of hex digits");
    return t;
  }
  if (c == '{' || c == '}' || c == '(' || c == ')' || c == '=' || c == ',' || c == ':' || c == '|') {
    t.kind = TokenKind::Punct;
    t.text = std::string(1, c);
    Advance();
    return t;
  }
  Advance();
  return error(std::string("unexpected character '") + c + "'");
}

bool TextLexer::RawBlock(std::string* text, SourcePos* start) {
  // Peek may already have scanned the first token of the block; rewinding to where that scan began
  // puts i_ back right after the '{'.
  if (havePeek_) {  // undo the look-ahead: the raw text starts right after the '{'
    havePeek_ = false;
    i_ = peekStartIndex_;
    pos_ = peekStartPos_;
  }
  *start = pos_;
  size_t begin = i_;
  // depth starts at 1 for the '{' already read; each nested '{' raises it, and the '}' that brings
  // it to 0 ends the block and is left out of the text.
  int depth = 1;
  while (i_ < text_.size()) {
    char c = Cur();
    // Quoted text is skipped, a backslash taking the next character along, up to the matching
    // quote or the line's end, so braces inside strings do not count.
    if (c == '"' || c == '\'') {
      Advance();
      while (i_ < text_.size() && Cur() != c && Cur() != '\n') {
        if (Cur() == '\\') Advance();
        Advance();
      }
      Advance();
    } else if (c == '/' && At(1) == '/') {
      while (i_ < text_.size() && Cur() != '\n') Advance();
    } else if (c == '/' && At(1) == '*') {
      Advance();
      Advance();
      while (i_ < text_.size() && !(Cur() == '*' && At(1) == '/')) Advance();
      Advance();
      Advance();
    } else if (c == '{') {
      ++depth;
      Advance();
    } else if (c == '}') {
      if (--depth == 0) {
        *text = std::string(text_.substr(begin, i_ - begin));
        Advance();
        return true;
      }
      Advance();
    } else {
      Advance();
    }
  }
  return false;
}

}  // namespace vesper::tools
