/*
 * Splits markup into tokens, one per NextToken call, by moving pos_ forward over the caller's
 * string_view. NextToken skips ignorable whitespace and comments, then picks a reader from the
 * characters at pos_: ReadText, ReadDeclaration, ReadDocType, the inline CDATA case or ReadTag.
 * Each reader fills the token, moves pos_ past what it used and returns kXmlOk; on a negative
 * status pos_ stays at the start of the construct that failed. Entities are decoded only after a
 * token's bounds are found, so decoded characters never end a token.
 */
#include "script/xml_tokenizer.h"

#include <algorithm>

#include "base/ascii.h"

namespace vesper {

namespace {

// Compares letters without regard to case, so "<!doctype" and "<?XML" are recognised too.
bool StartsAt(std::string_view text, size_t pos, std::string_view prefix) {
  return AsciiStartsWithIgnoreCase(text.substr(pos), prefix);
}

}  // namespace

int XMLTokenizer::NextToken(XmlToken& token) {
  // The token is reused across calls, so every field a reader may leave untouched is reset here.
  token.text.clear();
  token.attributes.clear();
  token.empty = false;
  for (;;) {
    if (pos_ >= text_.size()) return kXmlEnd;
    if (options_.ignoreWhite) {
      size_t p = pos_;
      while (p < text_.size() && IsXmlWhite(text_[p])) ++p;
      // Whitespace is skipped only when a tag or the end follows it; in "  a<b>" the run stays and
      // is read as part of the text "  a".
      if (p == text_.size() || text_[p] == '<') pos_ = p;
      // Older movies read a trailing whitespace run as one empty text token.
      if (pos_ == text_.size() && options_.version >= 6) return kXmlEnd;
    }
    if (pos_ >= text_.size() || text_[pos_] != '<') {
      ReadText(token);
      return kXmlOk;
    }
    if (StartsAt(text_, pos_, "<?xml")) return ReadDeclaration(token);
    if (StartsAt(text_, pos_, "<!DOCTYPE")) return ReadDocType(token);
    if (StartsAt(text_, pos_, "<![CDATA[")) {
      // 9 is the length of "<![CDATA["; the text is kept raw, with no entity decoding.
      size_t start = pos_ + 9;
      size_t end = text_.find("]]>", start);
      if (end == std::string_view::npos) return kXmlCDataUnterminated;
      token.kind = XmlTokenKind::CData;
      token.text.assign(text_.substr(start, end - start));
      pos_ = end + 3;
      return kXmlOk;
    }
    if (StartsAt(text_, pos_, "<!--")) {
      size_t end = text_.find("-->", pos_ + 4);
      if (end == std::string_view::npos) return kXmlCommentUnterminated;
      pos_ = end + 3;
      continue;  // comments make no token
    }
    return ReadTag(token);
  }
}

void XMLTokenizer::ReadText(XmlToken& token) {
  size_t end = text_.find('<', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view raw = text_.substr(pos_, end - pos_);
  token.kind = XmlTokenKind::Text;
  if (options_.collapseWhite) {
    token.text.reserve(raw.size());
    // For example, "a \t\n b" becomes "a b"; a run at either end still leaves one space.
    for (size_t i = 0; i < raw.size();) {
      if (IsXmlWhite(raw[i])) {
        token.text.push_back(' ');
        while (i < raw.size() && IsXmlWhite(raw[i])) ++i;
      } else {
        token.text.push_back(raw[i++]);
      }
    }
  } else {
    token.text.assign(raw);
  }
  DecodeXmlEntities(token.text, options_.version, options_.codepage);
  pos_ = end;
}

int XMLTokenizer::ReadDeclaration(XmlToken& token) {
  // Starts after the five characters of "<?xml". Fails once fewer than two characters remain,
  // since "?>" cannot fit.
  size_t p = pos_ + 5;
  for (;;) {
    if (p + 1 >= text_.size()) return kXmlDeclUnterminated;
    if (text_[p] == '?' && text_[p + 1] == '>') break;
    // The declared encoding changes nothing: its value is stepped over whole.
    if (options_.version >= 6 && StartsAt(text_, p, "encoding=")) {
      p += 9;
      // An opening quote and a known encoding name are stepped over; the closing quote and any
      // other name are then scanned one character at a time.
      if (p < text_.size() && (text_[p] == '"' || text_[p] == '\'')) ++p;
      if (StartsAt(text_, p, "ISO-8859-1")) p += 10;
      else if (StartsAt(text_, p, "Shift-JIS")) p += 9;
      continue;
    }
    ++p;
  }
  token.kind = XmlTokenKind::Declaration;
  token.text.assign(text_.substr(pos_, p + 2 - pos_));
  pos_ = p + 2;
  return kXmlOk;
}

int XMLTokenizer::ReadDocType(XmlToken& token) {
  int depth = 0;
  // depth counts inner '<' so that the '>' of nested declarations, as in "<!DOCTYPE a [<!ENTITY x
  // 'y'>]>", does not end the token; only a '>' at depth 0 does.
  for (size_t p = pos_ + 9; p < text_.size(); ++p) {
    if (text_[p] == '<') {
      ++depth;
    } else if (text_[p] == '>') {
      if (depth == 0) {
        token.kind = XmlTokenKind::DocType;
        token.text.assign(text_.substr(pos_, p + 1 - pos_));
        pos_ = p + 1;
        return kXmlOk;
      }
      --depth;
    }
  }
  return kXmlDocTypeUnterminated;
}

int XMLTokenizer::ReadTag(XmlToken& token) {
  const size_t n = text_.size();
  size_t p = pos_ + 1;
  size_t nameStart = p;
  // An end tag such as "</a>" yields the name "/a", because '/' only stops the name when '>'
  // follows it.
  while (p < n && !IsXmlWhite(text_[p]) && text_[p] != '>' && !(text_[p] == '/' && p + 1 < n && text_[p + 1] == '>'))
    ++p;
  if (p >= n || p == nameStart) return kXmlMalformedElement;
  token.kind = XmlTokenKind::Element;
  token.text.assign(text_.substr(nameStart, p - nameStart));
  DecodeXmlEntities(token.text, options_.version, options_.codepage);
  for (;;) {
    while (p < n && IsXmlWhite(text_[p])) ++p;
    if (p >= n) return kXmlMalformedElement;
    if (text_[p] == '>' || (text_[p] == '/' && p + 1 < n && text_[p + 1] == '>')) {
      token.empty = text_[p] == '/';
      pos_ = p + (token.empty ? 2 : 1);
      // Attributes were pushed in document order; reversing them gives the newest-first order
      // XmlToken promises.
      std::reverse(token.attributes.begin(), token.attributes.end());
      return kXmlOk;
    }
    size_t attrStart = p;
    while (p < n && !IsXmlWhite(text_[p]) && text_[p] != '=' && text_[p] != '>') ++p;
    if (p >= n || p == attrStart) return kXmlMalformedElement;
    XmlAttribute attribute;
    attribute.name.assign(text_.substr(attrStart, p - attrStart));
    while (p < n && IsXmlWhite(text_[p])) ++p;
    if (p >= n || text_[p] != '=') return kXmlMalformedElement;
    ++p;
    while (p < n && IsXmlWhite(text_[p])) ++p;
    if (p >= n || (text_[p] != '"' && text_[p] != '\'')) return kXmlMalformedElement;
    const char quote = text_[p++];
    size_t valueStart = p;
    for (;; ++p) {
      // A value may not span lines: CR or LF before the closing quote is reported as unterminated.
      if (p >= n || text_[p] == '\r' || text_[p] == '\n') return kXmlAttributeUnterminated;
      if (text_[p] == '<') return kXmlMalformedElement;
      if (text_[p] == quote) break;
    }
    attribute.value.assign(text_.substr(valueStart, p - valueStart));
    ++p;
    // Decoding after the quote is found means an entity such as "&quot;" inside the value cannot
    // close it early.
    DecodeXmlEntities(attribute.name, options_.version, options_.codepage);
    DecodeXmlEntities(attribute.value, options_.version, options_.codepage);
    token.attributes.push_back(std::move(attribute));
  }
}

}  // namespace vesper
