// The markup tokenizer on its own: token kinds and texts, attribute order, statuses,
// whitespace rules per version, collapsing, and entity decoding per version and mode.
#include <gtest/gtest.h>

#include <string>

#include "script/xml_tokenizer.h"

namespace vesper {
namespace {

// Every token as kind:text (with "/" for an empty element and [name=value ...] in list
// order), then the final status.
std::string Tokens(std::string_view text, XmlTokenizerOptions options = {}) {
  XMLTokenizer tokenizer(text, options);
  XmlToken token;
  std::string out;
  int status;
  while ((status = tokenizer.NextToken(token)) == kXmlOk) {
    out += std::to_string(static_cast<int>(token.kind)) + ":" + token.text;
    if (token.empty) out += "/";
    if (!token.attributes.empty()) {
      out += "[";
      for (const XmlAttribute& a : token.attributes) out += a.name + "=" + a.value + " ";
      out += "]";
    }
    out += " ";
  }
  return out + "=" + std::to_string(status);
}

TEST(XmlTokenizer, TokensAndStatuses) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"<a x='1' y=\"2\">t</a>", "1:a[y=2 x=1 ] 3:t 1:/a =-1"},
      {"<?XML version='1.0'?><!doctype a [<!ENTITY x 'y'>]><a/>",
       "4:<?XML version='1.0'?> 5:<!doctype a [<!ENTITY x 'y'>]> 1:a/ =-1"},
      {"<![CDATA[<x>&amp;]]>", "6:<x>&amp; =-1"},
      {"a<!-- c -->b", "3:a 3:b =-1"},
      {"<?php?>", "1:?php? =-1"},
      {"<a\tb = 'v' />", "1:a/[b=v ] =-1"},
      {"</a >", "1:/a =-1"},
      {"<![CDATA[x", "=-2"},
      {"<?xml", "=-3"},
      {"<!DOCTYPE a <b>", "=-4"},
      {"<!-- x", "=-5"},
      {"<a", "=-6"},
      {"<>", "=-6"},
      {"<a b>", "=-6"},
      {"<a b=1>", "=-6"},
      {"<a b='<'>", "=-6"},
      {"<a b='1>", "=-8"},
      {"<a b='1\n'>", "=-8"},
      {"<a b='1'", "=-6"},
      {"t<a", "3:t =-6"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(XmlTokenizer, WhitespaceRulesFollowTheVersion) {
  XmlTokenizerOptions v6{true, 6, false, false};
  XmlTokenizerOptions v5{true, 5, false, false};
  EXPECT_EQ(Tokens("<a> <b/> x </a>  ", v6), "1:a 1:b/ 3: x  1:/a =-1");
  EXPECT_EQ(Tokens("<a> <b/> x </a>  ", v5), "1:a 1:b/ 3: x  1:/a 3: =-1");
  EXPECT_EQ(Tokens(" <!-- c -->  <a/>", v6), "1:a/ =-1");
  XmlTokenizerOptions collapse{false, 6, false, true};
  EXPECT_EQ(Tokens("a \t\r\n b  &amp;  c", collapse), "3:a b & c =-1");
}

TEST(XmlTokenizer, EntitiesPerVersionAndMode) {
  struct Case {
    const char* text;
    int version;
    bool codepage;
    const char* decoded;
  } cases[] = {
      {"&#65;&AMP;&foo;&", 6, false, "A&&foo;&"},
      {"&lt;&GT;&quot;&apos;&nbsp;", 5, false, "<>\"'\xA0"},
      {"& &; &#; &#x41; &# 66; &#+67; &#68z;", 6, false, "& &; &#; &#x41; B C D"},
      // A zero byte never enters the text; the rest stays.
      {"a&#0;b&#256;c", 5, false, "ab\x01" "c"},
      {"a&#0;b", 6, false, "ab"},
      // Version 6 text is UTF-8: the character itself, or the raw byte value's character.
      {"&#233;&#8364;&#128512;", 6, false, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&#-191;&#55296;&#1114177;&#1114112;", 6, false, "A\xEF\xBF\xBD" "A"},
      {"&#233;&#321;", 5, false, "\xE9\x01" "A"},
      // Code-page mode: the bytes are code-page characters.
      {"&#233;&#128;", 6, true, "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    DecodeXmlEntities(s, c.version, c.codepage);
    EXPECT_EQ(s, c.decoded) << c.text;
  }
}

TEST(XmlTokenizer, EscapingLeavesOtherBytes) {
  std::string out;
  AppendXmlEscaped("<a href=\"x\">'&'\xA0\xC3\xA9</a>", out);
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;\xA0\xC3\xA9&lt;/a&gt;");
}

}  // namespace
}  // namespace vesper
