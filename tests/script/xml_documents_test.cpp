// XML trees and the collector, and the requests LoadVars and XML make, run through the
// real bootstrap: unreachable documents (deep ones too) are freed, a node held by a
// script keeps its whole tree, and load/send/sendAndLoad build the requests, headers
// and refusals the player receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/bootstrap_fixture.h"
#include "script/data_requests.h"
#include "script/xml_natives.h"

namespace vesper::testing {
namespace {

// Refuses any URL containing "refused" and ignores the origin. Every request it lets through is
// kept in order for the tests to inspect.
class RecordingSink : public DataRequestSink {
 public:
  bool AllowObjectLoad(const std::string& url, const SecurityOrigin* origin) override {
    return url.find("refused") == std::string::npos;
  }
  void QueueDataRequest(DataRequest request) override { requests.push_back(std::move(request)); }
  std::vector<DataRequest> requests;
};

class XmlDocumentsTest : public BootstrapTest {
 protected:
  XmlClasses xml{rt};
  RecordingSink sink;
  // Members are built in declaration order, so sink exists before loads is constructed with a
  // reference to it.
  DataLoadClasses loads{rt, sink};
};

TEST_F(XmlDocumentsTest, UnreachableTreesAreFreedAndReachableOnesKept) {
  RunScript("var warm = typeof XML;");  // the bootstrap makes XML.prototype, a node for good
  // base counts the nodes alive after warm-up, the prototype node among them.
  const size_t base = xml.roots().node_count();
  RunScript(
      "var s = ''; for (var i = 0; i < 3000; i++) s += '<a k=\"' + i + '\">';"
      "for (var i = 0; i < 3000; i++) s += '</a>';"
      "var d = new XML(s); var keep = new XML('<r><b><c/></b></r>');"
      "var c = keep.firstChild.firstChild.firstChild; keep = null;"
      "var walk = d; while (walk.firstChild) walk = walk.firstChild;");
  rt.Collect();
  // 3001 is the 3000 nested <a> elements plus d's document node. 4 is keep's document node plus r,
  // b and c, kept because c reaches them through parentNode.
  EXPECT_EQ(xml.roots().node_count(), base + 3001u + 4u);
  EXPECT_EQ(RunScript("trace(c.parentNode.parentNode.nodeName + ' ' + walk.attributes.k);"), "r 2999");
  RunScript("d = null; walk = null; warm = null;");
  rt.Collect();
  EXPECT_EQ(xml.roots().node_count(), base + 4u);
  // The lone x is detached from its document, so both become unreachable once lone is cleared.
  RunScript("c = null; var lone = new XML('<x/>').firstChild; lone.removeNode(); lone = null;");
  rt.Collect();
  EXPECT_EQ(xml.roots().node_count(), base);
  EXPECT_EQ(xml.roots().root_count(), base);
}

// 200,000 levels: parse, serialise, clone, a walk that gives every node of the clone an
// object, two collections (one keeping the trees, one freeing them) and teardown, all
// without recursion.
TEST_F(XmlDocumentsTest, DeepDocumentsAreCollectedWithoutRecursion) {
  // rep appends s for each set bit of n while doubling s, so it builds n copies in about log2(n)
  // steps. 1,399,998 is 200,000 "<a>" plus 200,000 "</a>" (1,400,000) less 2, which matches the
  // innermost element written as "<a />".
  EXPECT_EQ(RunScript("function rep(s, n) { var r = ''; while (n > 0) { if (n % 2 == 1) r += s; s += s; n = Math.floor(n / 2); } return r; }"
                      "var d = new XML(rep('<a>', 200000) + rep('</a>', 200000));"
                      "var copy = d.cloneNode(true); var w = copy; var n = 0;"
                      "while (w.firstChild) { w = w.firstChild; n++; }"
                      "trace(d.status + ' ' + d.toString().length + ' ' + n);"),
            "0 1399998 200000");
  // Each tree is 200,000 elements plus a document node, so the two trees make 400,002 nodes.
  const size_t base = xml.roots().node_count() - 400002;  // each document and its copy: 200,001 nodes
  rt.Collect();
  EXPECT_EQ(xml.roots().node_count(), base + 400002);
  RunScript("d = null; copy = null; w = null;");
  rt.Collect();
  EXPECT_EQ(xml.roots().node_count(), base);
}

TEST_F(XmlDocumentsTest, RequestsCarryMethodDataAndHeaders) {
  std::string trace = RunScript(
      "var v = new LoadVars(); v.v = 'x y'; v.load('vars.txt');"
      "v.send('http://h/p?q=1', null, 'get');"
      "v.addRequestHeader('X-One', '1'); v.addRequestHeader(['Host', 'h', 'X-Two', '2', 'x-one', 'one']);"
      "v.addRequestHeader('Content-Type', 'text/plain'); v.addRequestHeader('Bad Name', 'v');"
      "v.addRequestHeader('X-Evil', 'a\\r\\nHost: x'); v.addRequestHeader('X-Empty', '');"
      "var r = {}; trace(v.sendAndLoad('post.php', r) + ' ' + r.loaded + ' ' + r._bytesLoaded);"
      "var x = new XML('<a>\\u00e9 &amp;</a>'); x.send('http://h/x', 'win', 'GET');"
      "trace(v.sendAndLoad('p', 'notobject') + ' ' + v.load() + ' ' + v.send('http://h/refused'));");
  // The refused send, load() with no URL and sendAndLoad with a non-object target produce no
  // request. That leaves the load, the GET send, the POST and the XML send.
  ASSERT_EQ(sink.requests.size(), 4u);
  EXPECT_EQ(sink.requests[0].url, "vars.txt");
  EXPECT_EQ(sink.requests[0].flags, 0xC0u);
  EXPECT_FALSE(sink.requests[0].post);
  // The encoded variables follow the URL's existing query after another '?'.
  EXPECT_EQ(sink.requests[1].url, "http://h/p?q=1?v=x%20y");
  EXPECT_EQ(sink.requests[1].flags, 0x01u);
  EXPECT_TRUE(sink.requests[1].discardResponse);
  const DataRequest& post = sink.requests[2];
  EXPECT_EQ(post.flags, 0xC2u);
  EXPECT_EQ(post.body, "v=x%20y");
  EXPECT_EQ(post.headers.contentType, "text/plain");
  std::string lines;
  for (const HeaderLine& h : post.headers.lines) lines += h.name + ": " + h.value + "|";
  // Host, the name with a space, the CR/LF value and the empty value are dropped. Content-Type
  // goes to contentType, not to lines. The second X-One, given as x-one, leaves one line valued
  // "one", placed after X-Two.
  EXPECT_EQ(lines, "X-Two: 2|X-One: one|");
  // The serialised tree becomes the query: é as its UTF-8 bytes %C3%A9, and the entity's '&' left
  // unescaped.
  EXPECT_EQ(sink.requests[3].url, "http://h/x?%3Ca%3E%C3%A9%20&amp;%3C/a%3E");
  EXPECT_EQ(sink.requests[3].window, "win");
  EXPECT_EQ(sink.requests[3].flags, 0x01u);
  EXPECT_EQ(trace, "true false 0|false false false");
}

TEST_F(XmlDocumentsTest, ARefusedLoadCallsOnDataFirst) {
  // A refused XML load calls onLoad(false) before load returns false. A refused LoadVars calls
  // onData with no source. No request reaches the sink.
  EXPECT_EQ(RunScript("var x = new XML(); x.onLoad = function (ok) { trace('onLoad ' + ok + ' ' + this.loaded); };"
                      "trace('result ' + x.load('http://h/refused.xml'));"
                      "var v = new LoadVars(); v.onData = function (src) { trace('onData ' + typeof src); };"
                      "trace('result ' + v.sendAndLoad('http://h/refused', v));"),
            "onLoad false false|result false|onData undefined|result false");
  EXPECT_TRUE(sink.requests.empty());
}

TEST_F(XmlDocumentsTest, DecodeSetsStringProperties) {
  EXPECT_EQ(RunScript("var v = new LoadVars(); v.decode('a=1&b=x+y%21&=z&c');"
                      "trace(v.a + '|' + v.b + '|' + v.c + '|' + typeof v.c + '|' + v[''] + '|' + v.decode());"),
            "1|x y!||string||");
}

TEST(RequestHeaders, QueryDataIsEscapedWhereAUrlCannotHoldIt) {
  // Space, control bytes, quote, <>\^`{|} and non-ASCII bytes are percent-escaped. '%', '&', '='
  // and '~' stay as they are, so "%41" is not escaped again.
  EXPECT_EQ(AppendQueryData("http://h/p", "a=1&b=%41 c\x01\"<>\\^`{|}\xC3\xA9~"),
            "http://h/p?a=1&b=%41%20c%01%22%3C%3E%5C%5E%60%7B%7C%7D%C3%A9~");
  EXPECT_TRUE(SafeHeaderPair("X-Token_1.2", "any value"));
  // Names with a colon, a space, non-ASCII or CR, and the empty name, are refused, as are values
  // holding NUL or LF.
  for (const char* name : {"Host:x", "A B", "", "\xC3\xA9", "a\r"}) EXPECT_FALSE(SafeHeaderPair(name, "v")) << name;
  EXPECT_FALSE(SafeHeaderPair("X", std::string("a\0b", 3)));
  EXPECT_FALSE(SafeHeaderPair("X", "a\nb"));
}

}  // namespace
}  // namespace vesper::testing
