// The reading half of a tag description: a reader over one tag body and the text being
// written for it. Field codecs (field_codecs.h) read their bytes here and put their text
// on the current line or in blocks of lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "movie/movie_buffer.h"
#include "movie/movie_reader.h"

namespace vesper::tools {

class TagPrinter {
 public:
  TagPrinter(const uint8_t* data, size_t size, int version);

  MovieReader& reader() { return r_; }
  int version() const { return version_; }

  // ---- text ----
  // Adds `piece` to the current line, after a space unless the line is empty.
  void Put(const std::string& piece);
  // The next Put starts with `key=` and no space between.
  void PutKey(const std::string& key) { key_ = key + "="; }
  // Adds `text` to the current line as it is (comments: "  // ...").
  void Append(const std::string& text) { line_ += text; }
  bool LineEmpty() const { return line_.empty(); }
  // Ends the current line; nothing when it is empty.
  void EndLine();
  // A whole line (after the current one, which it joins when that is not ended).
  void Line(const std::string& s) {
    Put(s);
    EndLine();
  }
  // Puts `head` and '{' on the current line, ends it and indents what follows.
  void Open(const std::string& head = "");
  void Close();
  int indent() const { return indent_; }
  // Lines made elsewhere (nested tag lists), already indented.
  void Raw(const std::string& lines) { text_ += lines; }
  std::string Take();

  // ---- bytes ----
  MoviePos size() const { return size_; }
  MoviePos Left() const { return r_.position() < size_ ? size_ - r_.position() : 0; }
  bool Overran() const { return r_.position() > size_; }
  const uint8_t* At(MoviePos pos) const { return buffer_.data() + pos; }
  // Bytes as a hex block whose continuation lines follow the current indent.
  std::string Hex(MoviePos from, MoviePos to);
  // The bytes from here to the end as one hex block.
  std::string RestHex();
  // `trailing [hex]` for the bytes after the fields, as a line of its own; reads them.
  void TrailingLine();

  // ---- records ----
  std::string RectText();
  std::string MatrixText();
  std::string CxformText(bool alpha);
  std::string ColorText(bool alpha);
  std::string QuotedString();

  // ---- values of earlier fields, by name (conditions and codecs read them) ----
  std::map<std::string, int64_t, std::less<>> values;
  // The implied-presence flags of the tag (PresenceFlags fields).
  uint32_t presence = 0;
  // The last value read, and the bytes a note describes (lastTo < 0: up to the position).
  int64_t lastValue = 0;
  MoviePos lastFrom = 0, lastTo = -1;

 private:
  MovieBuffer buffer_;
  MovieReader r_;
  MoviePos size_;
  int version_;
  std::string text_;
  std::string line_;
  std::string key_;
  int indent_ = 0;
};

// "n" for the minimal width, else " bits=N".
std::string BitsSuffix(int actual, int minimal);

}  // namespace vesper::tools
