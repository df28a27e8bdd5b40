// LoadVars and XML talking to a local HTTP server that records each request's method,
// raw path, header lines and body: GET data appended after an existing query, POST
// bodies with custom headers (refused, replaced, empty, array-given, CR/LF attempts),
// XML sent and loaded back, byte-order marks, a 404, a cross-domain refusal, progress,
// code-page mode and a send whose response is dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/movie_text.h"
#include "servers/test_server.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;
using testing_support::TestServer;
using testing_support::WriteFile;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr const char* kMovie = R"(movie KVQ version=6
frame 0 4000 0 3000
rate 30.0
DoAction script {
  var base = "http://127.0.0.1:PORT";
  var other = "http://localhost:PORT";
  var steps = [];
  var at = 0;
  function next() { if (at < steps.length) steps[at++](); }
  steps.push(function () {
    var lv = new LoadVars();
    lv.v = "x y";
    var r = new LoadVars();
    r.onLoad = function (ok) { trace("get loaded " + ok + " " + this.ok); next(); };
    trace("get " + lv.sendAndLoad(base + "/rec/a?q=1", r, "get"));
  });
  steps.push(function () {
    var lv = new LoadVars();
    lv.v = "x y";
    lv.w = "1&2";
    lv.addRequestHeader("X-A", "1");
    lv.addRequestHeader("Host", "h");
    lv.addRequestHeader(["X-B", "2", "x-a", "3"]);
    lv.addRequestHeader("Content-Type", "text/x");
    lv.addRequestHeader("X-Bad", "a\r\nInjected: 1");
    lv.addRequestHeader("Bad:Name", "v");
    lv.addRequestHeader("X-Empty", "");
    var r = new LoadVars();
    r.onLoad = function (ok) {
      trace("post loaded " + ok + " " + r.ok + " " + r.getBytesLoaded() + "/" + r.getBytesTotal());
      next();
    };
    trace("post " + lv.sendAndLoad(base + "/rec/b", r));
  });
  steps.push(function () {
    var x = new XML("<a b='1'>\u00e9</a>");
    x.contentType = "text/xml";
    var y = new XML();
    y.onLoad = function (ok) { trace("xml loaded " + ok + " " + y.toString() + " " + y.loaded); next(); };
    trace("xml " + x.sendAndLoad(base + "/rec/c", y) + " " + y.loaded);
  });
  function bom(name, hex) {
    return function () {
      var y = new XML();
      y.onLoad = function (ok) { trace(name + " " + ok + " " + escape(y.toString())); next(); };
      y.load(base + "/bytes/" + hex);
    };
  }
  steps.push(bom("utf16be", "FEFF003C0061003E00E9003C002F0061003E"));
  steps.push(bom("utf16le", "FFFE3C0061003E00E9003C002F0061003E00"));
  steps.push(bom("utf8", "EFBBBF3C623EC3A93C2F623E"));
  steps.push(bom("nul", "3C633E78003C2F633E"));
  steps.push(function () {
    var y = new XML();
    y.onLoad = function (ok) { trace("404 loaded " + ok + " " + y.loaded); next(); };
    y.load(base + "/status/404");
  });
  steps.push(function () {
    var y = new XML();
    y.onLoad = function (ok) { trace("refused onLoad " + ok); };
    trace("refused " + y.load(other + "/rec/z") + " " + y.loaded);
    next();
  });
  steps.push(function () {
    var r = new LoadVars();
    r.onData = function (src) {
      trace("big " + src.length + " " + this.getBytesLoaded() + " " + this.getBytesTotal());
      next();
    };
    trace("big " + r.load(base + "/big/100000") + " " + r.getBytesLoaded() + " " + typeof r.getBytesTotal());
  });
  steps.push(function () {
    System.useCodepage = true;
    var lv = new LoadVars();
    lv.t = "\u00e9";
    var r = new LoadVars();
    r.onData = function (src) {
      System.useCodepage = false;
      trace("codepage " + src.length + " " + src.charCodeAt(0));
      next();
    };
    lv.sendAndLoad(base + "/rec/e", r);
  });
  steps.push(function () {
    System.useCodepage = true;
    var r = new LoadVars();
    r.onData = function (src) {
      System.useCodepage = false;
      trace("codepage in " + src.length + " " + src.charCodeAt(0));
      next();
    };
    r.load(base + "/bytes/E9");
  });
  steps.push(function () {
    var lv = new LoadVars();
    lv.k = "v";
    trace("send " + lv.send(base + "/rec/d") + " " + lv.send(other + "/rec/never") + " " + lv.send());
    next();
  });
  var tries = 0;
  function readLog() {
    var log = new LoadVars();
    log.onData = function (src) {
      if (src.indexOf("/rec/d") < 0 && ++tries < 50) {
        readLog();
        return;
      }
      var lines = src.split("\n");
      for (var i = 0; i < lines.length; i++) trace("log " + lines[i]);
      getURL("HQCommand:quit");
    };
    log.load(base + "/log");
  }
  steps.push(readLog);
  next();
}
ShowFrame
End
)";

TEST(XmlLoading, RequestsAndResponsesOverHttp) {
  std::string root = ::testing::TempDir() + "vesper_xml_loading_" + std::to_string(getpid());
  std::system(("mkdir -p " + root).c_str());
  TestServer http("data_server.py", {root});
  ASSERT_TRUE(http.ok());
  const std::string port = std::to_string(http.port());
  tools::MovieAssembly m = tools::AssembleMovie(Replace(kMovie, "PORT", port));
  ASSERT_TRUE(m.ok) << m.error;
  WriteFile(root + "/loading.qmv", m.bytes);
  auto r = RunProgram("vesper", "--headless --trace --frames 900 '" + http.Url("http", "/files/loading.qmv") + "'");
  EXPECT_EQ(r.status, 0);
  std::string out = Replace(r.output, port, "PORT");
  EXPECT_EQ(out, R"(get true
get loaded true 1
post true
post loaded true 1 4/4
xml true false
xml loaded true ok=1 true
utf16be true %3Ca%3E%C3%A9%3C%2Fa%3E
utf16le true %3Ca%3E%C3%A9%3C%2Fa%3E
utf8 true %3Cb%3E%C3%A9%3C%2Fb%3E
nul true %3Cc%3Ex%3C%2Fc%3E
404 loaded false false
refused onLoad false
refused false false
big true 0 undefined
big 100000 100000 100000
codepage 4 111
codepage in 1 233
send true false false
log GET /rec/a?q=1?v=x%20y | User-Agent: Tarn Vesper / Accept: */* / Referer: http://127.0.0.1:PORT/rec/a?q=1?v=x%20y | 
log POST /rec/b | User-Agent: Tarn Vesper / Accept: */* / Referer: http://127.0.0.1:PORT/rec/b / Content-type: text/x / X-B: 2 / X-A: 3 / Content-length: 15 | w=1%262&v=x%20y
log POST /rec/c | User-Agent: Tarn Vesper / Accept: */* / Referer: http://127.0.0.1:PORT/rec/c / Content-type: text/xml / Content-length: 15 | <a b="1">\xc3\xa9</a>
log POST /rec/e | User-Agent: Tarn Vesper / Accept: */* / Referer: http://127.0.0.1:PORT/rec/e / Content-type: application/x-www-form-urlencoded / Content-length: 5 | t=%E9
log POST /rec/d | User-Agent: Tarn Vesper / Accept: */* / Referer: http://127.0.0.1:PORT/rec/d / Content-type: application/x-www-form-urlencoded / Content-length: 3 | k=v
)") << out;
}

}  // namespace
}  // namespace vesper
