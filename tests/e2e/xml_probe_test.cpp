// The XML probe movies run by `vesper --headless --trace`: every parse status, entity
// and whitespace rule, declarations, ids, tree edits with cycles refused, serialisation,
// the accessors and what documents inherit from XML.prototype, the token list, and a
// 200,000-deep document parsed, serialised, cloned, walked and collected; the version-5
// movie shows the rules that differ for older movies.
#include <gtest/gtest.h>

#include <string>

#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;

std::string Probe(const std::string& fixture) {
  auto r = RunProgram("vesper", "--headless --trace --frames 1 " + FixtureMoviePath(fixture));
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

TEST(XmlProbe, Version6) {
  EXPECT_EQ(Probe("xml_probe_v6"), R"probe(ser <a><b /></a> <a x="1" y="2">t</a>
attrs <e q="&lt;&amp;&gt;" p="1" />
status -9 -10 -9 -8 -6 -2 -3 -4 -5 -6 -6 -6 -6 -10 0
partial -9 <a><b>t</b><c /></a>
entities A&&foo;& <a>A&amp;&amp;foo;&amp;</a>
numeric 5 %C3%A9z%EF%BF%BDA%3C %26%23x41%3BA%A0
cdata <x>&amp; 3 <a>&lt;x&gt;&amp;amp;</a>
white 1 [ x ] 1 3
inherit true 1 3
fresh  0   application/x-www-form-urlencoded
decl <?xml version='1.0'?><?xml version='1.0'?> <!DOCTYPE b> 1 <?xml version='1.0'?><?xml version='1.0'?><!DOCTYPE b><r />
contentType text/xml
set a/b text/xml -3 true
id a b true
same <r><a /><b /><c /></r> true true true
moved <r><z /><a /><b /><c />y&amp;</r> a true 5 z true true
cycles <r><z /><b><a /></b><c />y&amp;</r> true
removed <r><z /><c />y&amp;</r> null <b><a /></b> 3 false
clone <b /> <b><a k="v" /></b> <b><a /></b> true false
node <q y="2" z="1">v&lt;</q> 1 3 null null true
wrong      
tokens 0 4:<?xml?>:false: 1:a:false:k=1;j=2; 3:t:false: 1:b:true: 1:/a:false: -6
deep 0 true 1400001 200000 x
after <ok />
)probe");
}

TEST(XmlProbe, Version5) {
  EXPECT_EQ(Probe("xml_probe_v5"), R"probe(decl 0 4 undefined undefined r
types 4 [] null true null <?xml version='1.0'?><!DOCTYPE r><r /><s />
bytes 5 65 1 98 1 65
white 2 [] 3
contentType application/x-www-form-urlencoded
links true true null 3 undefined
)probe");
}

}  // namespace
}  // namespace vesper
