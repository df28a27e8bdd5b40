// The functions the bootstrap writes in actions (the MovieClip URL methods, the
// constructors and helpers of the loading, streaming and storage classes), the
// bootstrap's own timeline, and the global functions that depend on the player: interval
// calls on behalf of level 0 and escape/unescape in code-page mode.

#include <optional>

#include "script/bootstrap_fixture.h"
#include "script/bootstrap_timeline.h"

namespace vesper::testing {
namespace {

struct UrlCase {
  const char* call;  // run on the root timeline; mc holds the variable v = 1
  const char* url;
  const char* window;
  const char* body;
  int flags;
};

TEST_F(BootstrapTest, ClipUrlMethodsQueueOneRequestEach) {
  // GET and POST send the receiving clip's variables, not the caller's.
  const UrlCase cases[] = {
      {"mc.getURL('http://h/p')", "http://h/p", "", "", 0},
      {"mc.getURL('http://h/p', '_blank', 'GET')", "http://h/p?v=1", "_blank", "", 1},
      {"mc.getURL('http://h/p', 'w', 'pOsT')", "http://h/p", "w", "v=1", 2},
      {"mc.getURL('http://h/p', null, 'put')", "http://h/p", "", "", 0},
      {"mc.loadVariables('vars.txt')", "vars.txt", "/mc", "", 0xC0},
      {"mc.loadVariables('vars.txt', 'get')", "vars.txt?v=1", "/mc", "", 0xC1},
      {"mc.loadVariables('vars.txt', 'POST')", "vars.txt", "/mc", "v=1", 0xC2},
      {"mc.loadMovie('m.qmv')", "m.qmv", "/mc", "", 0x40},
      {"mc.loadMovie('m.qmv', 'GET')", "m.qmv?v=1", "/mc", "", 0x41},
      {"mc.inner.loadMovie('m.qmv', 'POST')", "m.qmv", "/mc/inner", "", 0x42},
      {"mc.unloadMovie()", "", "/mc", "", 0x40},
      // The level root's path is a level name: a level load, not a clip target.
      {"_root.loadMovie('m.qmv')", "m.qmv", "_level0", "", 0x00},
  };
  RunScript("mc.v = 1; rootVar = 2;");
  for (const UrlCase& c : cases) {
    stage.urls.clear();
    RunScript(c.call);
    ASSERT_EQ(stage.urls.size(), 1u) << c.call;
    const UrlRequest& r = stage.urls[0];
    EXPECT_EQ(r.url, c.url) << c.call;
    EXPECT_EQ(r.window, c.window) << c.call;
    EXPECT_EQ(r.body, c.body) << c.call;
    EXPECT_EQ(r.flags, c.flags) << c.call;
  }
  // Without a clip behind `this` nothing is queued; meth maps names after lower-casing.
  stage.urls.clear();
  EXPECT_EQ(RunScript(R"(
    var p = MovieClip.prototype;
    p.getURL.call({}, "u"); p.loadMovie.call({}, "u"); p.unloadMovie.call({});
    trace(mc.meth("GET") + " " + mc.meth("Post") + " " + mc.meth() + " " + mc.meth("put") + " " + mc.meth(2));
  )"), "1 2 0 0 0");
  EXPECT_TRUE(stage.urls.empty());
}

TEST_F(BootstrapTest, IntervalsRunOnBehalfOfLevel0) {
  env.level0 = root;
  // Both forms set up by mc: the callbacks keep their defining scope except the timeline
  // slot, which is level 0's root, so their undeclared names land there, not on mc.
  RunScript(R"(
    var own = "mc's";
    setInterval(function () { hits = 1; seen = typeof own; }, 10);
    setInterval(this, "tick", 10, "x");
    function tick(arg) { where = arg; }
  )", mc);
  intervals.Service(100, false);
  EXPECT_EQ(RunScript("trace(hits + ' ' + seen + ' ' + where + ' ' + typeof mc.hits + ' ' + typeof mc.where);"),
            "1 undefined x undefined undefined");
}

TEST_F(BootstrapTest, EscapeAndUnescapeFollowTheCodePageSetting) {
  // e-acute and the euro sign: UTF-8 bytes normally, their CP1252 bytes in code-page mode.
  EXPECT_EQ(RunScript(R"(
    var text = "\u00E9\u20AC";
    trace(escape(text) + " " + (unescape("%C3%A9%E2%82%AC") == text) + " " + unescape("%E9").length);
    System.useCodepage = true;
    trace(escape(text) + " " + (unescape("%E9%80") == text) + " " + escape("a b"));
    System.useCodepage = false;
    trace(escape(text));
  )"), "%C3%A9%E2%82%AC true 1|%E9%80 true a%20b|%C3%A9%E2%82%AC");
  // Variables sent with a request follow the same setting.
  RunScript(R"(
    mc.w = "\u00E9";
    mc.getURL("u", "", "GET");
    System.useCodepage = true;
    mc.getURL("u", "", "GET");
  )");
  ASSERT_EQ(stage.urls.size(), 2u);
  EXPECT_EQ(stage.urls[0].url, "u?w=%C3%A9");
  EXPECT_EQ(stage.urls[1].url, "u?w=%E9");
  // Below version 6 strings are code-page bytes already: the setting changes nothing.
  MakeLevel0(5);
  EXPECT_EQ(RunScript(R"(
    var t = unescape("%E9");
    _root.probe = escape(t) + " " + t.length;
  )"), "");
  ScriptValue v;
  ASSERT_TRUE(rt.GetMember(root->Object(), "probe", v));
  EXPECT_EQ(ToString(rt, v), "%E9 1");
}

TEST_F(BootstrapTest, ActionWrittenClassMembers) {
  EXPECT_EQ(RunScript(R"(
    var c = new Color("mc");
    c.target = "other";
    trace("Color " + c.target + " " + c.isPropertyEnumerable("target") + " " + (delete c.target));
    var nc = new NetConnection();
    trace("NetConnection " + nc.isConnected + " " + typeof nc.connect);
    var sent = [];
    var fake = {call: function (name, result) { sent.push(name); this.result = result; }};
    var ns = new NetStream(fake);
    var status = "";
    ns.onStatus = function (info) { status = info.code; };
    fake.result.onStatus({code: "NetStream.Play.Start"});
    trace("NetStream " + sent.join(",") + " " + (fake.result.stream == ns) + " " + status + " " + typeof fake.result.onResult);
    trace("SharedObject " + SharedObject.getLocal("n") + " " + SharedObject.getRemote("n", "rtmp://h/a", false) + " " + typeof SharedObject.getDiskUsage("x"));
    trace("Camera " + typeof Camera.get + " " + typeof Microphone.get + " " + Camera.hasOwnProperty("names"));
  )"), "Color mc false false|NetConnection false function|"
       "NetStream createStream true NetStream.Play.Start function|SharedObject null null undefined|"
       "Camera function function true");
}

// The action-written members called on the wrong receivers, without arguments or with
// a self-containing header list do nothing harmful, and the script goes on (or, for the
// endless header recursion, stops at the call-depth limit).
TEST_F(BootstrapTest, ActionWrittenMembersSurviveHostileCalls) {
  EXPECT_EQ(RunScript(R"(
    var fns = [MovieClip.prototype.getURL, MovieClip.prototype.loadMovie, MovieClip.prototype.loadVariables,
               MovieClip.prototype.unloadMovie, MovieClip.prototype.meth, XML.prototype.onData,
               LoadVars.prototype.onData, LoadVars.prototype.toString, LoadVars.prototype.addRequestHeader,
               XMLSocket.prototype.onData, ZxBroadcaster.addListener, ZxBroadcaster.removeListener,
               ZxBroadcaster.initialize, NetStream.prototype.play, NetStream.prototype.pause, Camera.get,
               SharedObject.getLocal, SharedObject.getRemote, Color, NetConnection, NetStream];
    var receivers = [null, undefined, 5, "text", {}, [], mc];
    for (var i = 0; i < fns.length; i++)
      for (var j = 0; j < receivers.length; j++) {
        fns[i].call(receivers[j]);
        fns[i].call(receivers[j], receivers[j], receivers[j]);
      }
    trace("survived");
  )"), "survived");
  EXPECT_FALSE(rt.abortFlag);
  EXPECT_EQ(RunScript(R"(
    var loop = [];
    loop.push(loop);
    new LoadVars().addRequestHeader(loop);
    trace("not reached");
  )"), "");
  in.Reset();
  rt.abortFlag = false;
  EXPECT_EQ(RunScript("trace('runs again');"), "runs again");
}

// LoadVars.toString lists the pairs in for-in order: the newest name first.
TEST_F(BootstrapTest, LoadingHelpersWrittenInActions) {
  EXPECT_EQ(RunScript(R"js(
    var lv = new LoadVars();
    lv.name = "a b";
    lv.count = 2;
    trace(lv.toString() + " " + lv.contentType + " " + typeof lv.getBytesTotal());
    lv._bytesLoaded = 7;
    trace(lv.getBytesLoaded());
    lv.addRequestHeader("X-One", "1");
    lv.addRequestHeader(["X-Two", "2", "X-Three", "3"]);
    lv.addRequestHeader("bad", 5);
    trace(lv._customHeaders.join(",") + " " + lv.isPropertyEnumerable("_customHeaders"));
    var events = "";
    lv.decode = function (src) { events += "decode(" + src + ")"; };
    lv.onLoad = function (ok) { events += " onLoad(" + ok + ")"; };
    lv.onData("a=1");
    lv.onData(undefined);
    trace(events + " " + lv.loaded);

    var x = new XML();
    var parsed = "";
    x.parseXML = function (src) { parsed = src; };
    x.onLoad = function (ok) { parsed += " " + ok; };
    x.onData("<a/>");
    x.onData();
    trace("XML " + parsed + " " + (x.getBytesTotal == lv.getBytesTotal) + " " + (XML.prototype instanceof XMLNode));

    var s = new XMLSocket();
    s.onXML = function (doc) { trace("onXML " + (doc instanceof XML)); };
    s.onData("<m/>");
  )js"), "count=2&name=a%20b application/x-www-form-urlencoded undefined|7|"
       "X-One,1,X-Two,2,X-Three,3 false|decode(a=1) onLoad(true) onLoad(false) true|"
       "XML <a/> true false true true|onXML true");
}

// The bootstrap runs on its own timeline: top-level assignments and named functions land
// on the global object and `var` names stay in the run's activation. Afterwards no
// global is enumerable and the timeline is gone.
TEST_F(BootstrapTest, BootstrapTopLevelLandsOnTheGlobalObject) {
  blob = CompressedBootstrapFrom(R"(
    assigned = 1;
    var local = 2;
    function named() { return local + 1; }
  )");
  EXPECT_EQ(RunScript(R"(
    trace(assigned + " " + typeof local + " " + named() + " " + typeof _global.named);
    var n = 0;
    for (var k in _global) n++;
    trace(n);
  )"), "1 undefined 3 function|0");
  EXPECT_EQ(rt.bootstrapClip, nullptr);
  EXPECT_EQ(rt.bootstrapRuns, 0);
}

TEST_F(BootstrapTest, BootstrapTimelineIsAPseudoLevel) {
  std::optional<BootstrapTimeline> timeline(std::in_place, rt, origin);
  rt.bootstrapClip = &*timeline;
  EXPECT_EQ(rt.TargetPathOf(&*timeline), "_global");
  EXPECT_EQ(in.TargetPathOf(&*timeline, '/'), "_global");
  EXPECT_EQ(timeline->LevelNumber(), 15999);
  ScriptValue kept = ScriptValue::Object(timeline->Object());
  rt.bootstrapClip = nullptr;
  EXPECT_EQ(rt.TargetPathOf(&*timeline), "_level15999");
  timeline.reset();
  EXPECT_EQ(kept.object()->clip, nullptr);  // detached with its timeline
}

}  // namespace
}  // namespace vesper::testing
