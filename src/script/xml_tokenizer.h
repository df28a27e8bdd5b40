#pragma once
// The markup tokenizer shared by XML documents and the HTML text of edit fields: one
// token per call (element tags, text, declarations, CDATA), with the entity decoding of
// text, names and attribute values. It reads the caller's text in place; only token
// texts are allocated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesper {

enum class XmlTokenKind : int {
  Element = 1,      // text = name; an end tag's name starts with "/"
  Text = 3,         // character data between tags
  Declaration = 4,  // the whole "<?xml" ... "?>"
  DocType = 5,      // the whole "<!DOCTYPE" ... ">"
  CData = 6,        // raw text between "<![CDATA[" and "]]>"
};

// Results of NextToken, also the parse status a document reports.
enum XmlStatus : int {
  kXmlOk = 0,
  kXmlEnd = -1,
  kXmlCDataUnterminated = -2,
  kXmlDeclUnterminated = -3,
  kXmlDocTypeUnterminated = -4,
  kXmlCommentUnterminated = -5,
  kXmlMalformedElement = -6,
  kXmlOutOfMemory = -7,
  kXmlAttributeUnterminated = -8,
  kXmlElementUnclosed = -9,
  kXmlEndTagMismatch = -10,
};

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlToken {
  XmlTokenKind kind = XmlTokenKind::Text;
  std::string text;
  bool empty = false;  // "/>"
  // Newest first: the reverse of document order.
  std::vector<XmlAttribute> attributes;
};

struct XmlTokenizerOptions {
  bool ignoreWhite = false;
  int version = 6;
  // Version 6 and up with System.useCodepage: numeric entities name code-page bytes.
  bool codepage = false;
  // Every whitespace run of a text token becomes one space (HTML text fields).
  bool collapseWhite = false;
};

class XMLTokenizer {
 public:
  // `text` must outlive the tokenizer.
  XMLTokenizer(std::string_view text, const XmlTokenizerOptions& options) : text_(text), options_(options) {}

  // 0 with `token` filled, kXmlEnd at the end of the input, else a negative status.
  int NextToken(XmlToken& token);
  size_t position() const { return pos_; }

 private:
  int ReadTag(XmlToken& token);
  int ReadDeclaration(XmlToken& token);
  int ReadDocType(XmlToken& token);
  void ReadText(XmlToken& token);

  std::string_view text_;
  size_t pos_ = 0;
  XmlTokenizerOptions options_;
};

inline bool IsXmlWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Replaces the entities of `s` ("&amp;" and the other names of the entity table, any
// letter case; "&#n;"), leaving an "&" that starts no entity as it is.
void DecodeXmlEntities(std::string& s, int version, bool codepage);

// Appends `s` with the five markup characters written as entities.
void AppendXmlEscaped(std::string_view s, std::string& out);

}  // namespace vesper
