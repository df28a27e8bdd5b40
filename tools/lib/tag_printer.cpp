/*
 * Copies one tag body and reads it through a MovieReader bounded by the body size, while building
 * the tag's text a line at a time. Put, PutKey and Append fill line_. EndLine moves a non-empty
 * line into text_, indented two spaces per level; Open raises that level and Close lowers it. Take
 * ends the pending line and hands the whole text over.
 */
#include "lib/tag_printer.h"

#include <cstdio>

#include "lib/movie_text_common.h"
#include "lib/text_format.h"

namespace vesper::tools {

namespace {
std::string Num(int64_t v) { return std::to_string(v); }
}  // namespace

// Empty when the width read is the minimal one, so only a wider width shows in the text; actual 7
// with minimal 5 gives " bits=7".
std::string BitsSuffix(int actual, int minimal) { return actual == minimal ? "" : " bits=" + Num(actual); }

// buffer_ is declared before r_, so the copy already exists when the reader takes its address;
// reading starts at 0 and ends at the body size.
TagPrinter::TagPrinter(const uint8_t* data, size_t size, int version)
    : buffer_(MovieBuffer::FromBytes(std::vector<uint8_t>(data, data + size))),
      r_(&buffer_, 0, version, static_cast<MoviePos>(size)),
      size_(static_cast<MoviePos>(size)),
      version_(version) {}

// A key set by PutKey serves this one Put only: PutKey("x") then Put("5") adds x=5.
void TagPrinter::Put(const std::string& piece) {
  if (!line_.empty()) line_ += ' ';
  line_ += key_ + piece;
  key_.clear();
}

void TagPrinter::EndLine() {
  if (line_.empty()) return;
  text_ += std::string(2 * static_cast<size_t>(indent_), ' ') + line_ + "\n";
  line_.clear();
}

void TagPrinter::Open(const std::string& head) {
  if (!head.empty()) Put(head);
  Put("{");
  EndLine();
  ++indent_;
}

void TagPrinter::Close() {
  EndLine();
  --indent_;
  Line("}");
}

std::string TagPrinter::Take() {
  EndLine();
  return std::move(text_);
}

std::string TagPrinter::Hex(MoviePos from, MoviePos to) {
  return HexBlock(At(from), static_cast<size_t>(to - from), std::string(2 * static_cast<size_t>(indent_), ' '));
}

std::string TagPrinter::RestHex() {
  // Seeking to the end leaves Left() at zero, so the same bytes are not printed again.
  std::string h = Hex(r_.position(), size_);
  r_.Seek(size_);
  return h;
}

void TagPrinter::TrailingLine() {
  if (Left() > 0) Line("trailing " + RestHex());
}

std::string TagPrinter::RectText() {
  r_.InitBits();
  int n = static_cast<int>(r_.ReadBits(5));
  int32_t v[4];
  for (int32_t& x : v) x = r_.ReadSignedBits(n);
  r_.InitBits();
  return Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]) +
         BitsSuffix(n, SignedWidth({v[0], v[1], v[2], v[3]}));
}

// The scale and rotate pairs each follow a 1-bit flag and have their own 5-bit width, while the
// translate pair is always read. Scale and rotate print as 16.16 values, translate as integers.
std::string TagPrinter::MatrixText() {
  r_.InitBits();
  std::string s = "matrix";
  if (r_.ReadBits(1)) {
    int n = static_cast<int>(r_.ReadBits(5));
    int32_t a = r_.ReadSignedBits(n), d = r_.ReadSignedBits(n);
    s += " scale " + FormatFixed16(a) + " " + FormatFixed16(d) + BitsSuffix(n, SignedWidth({a, d}));
  }
  if (r_.ReadBits(1)) {
    int n = static_cast<int>(r_.ReadBits(5));
    int32_t b = r_.ReadSignedBits(n), c = r_.ReadSignedBits(n);
    s += " rotate " + FormatFixed16(b) + " " + FormatFixed16(c) + BitsSuffix(n, SignedWidth({b, c}));
  }
  int n = static_cast<int>(r_.ReadBits(5));
  int32_t tx = r_.ReadSignedBits(n), ty = r_.ReadSignedBits(n);
  s += " translate " + Num(tx) + " " + Num(ty) + BitsSuffix(n, SignedWidth({tx, ty}));
  r_.InitBits();
  return s;
}

// The flags come add first, then mul, but the mul terms are read before the add terms, all with
// one 4-bit width. minimal is the widest SignedWidth among the terms and stays 0 when neither part
// is present.
std::string TagPrinter::CxformText(bool alpha) {
  r_.InitBits();
  bool hasAdd = r_.ReadBits(1), hasMul = r_.ReadBits(1);
  int n = static_cast<int>(r_.ReadBits(4));
  int terms = alpha ? 4 : 3;
  std::string s = "cxform";
  int minimal = 0;
  for (int part = 0; part < 2; ++part) {
    bool present = part == 0 ? hasMul : hasAdd;
    if (!present) continue;
    s += part == 0 ? " mul" : " add";
    for (int i = 0; i < terms; ++i) {
      int32_t v = r_.ReadSignedBits(n);
      minimal = std::max(minimal, SignedWidth({v}));
      s += " " + Num(v);
    }
  }
  if (!hasAdd && !hasMul) s += " none";
  s += BitsSuffix(n, minimal);
  r_.InitBits();
  return s;
}

std::string TagPrinter::ColorText(bool alpha) {
  RGBA c = alpha ? r_.ReadRGBA() : r_.ReadRGB();
  char buf[16];
  if (alpha) std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  else std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string TagPrinter::QuotedString() { return QuoteString(r_.ReadString()); }

}  // namespace vesper::tools
