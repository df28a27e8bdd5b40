// The machinery around the opcodes: queue order and preemption, limits, the slow-script
// question, malformed bytes, the clip and URL opcodes, and the random generator.

#include <cmath>
#include <new>
#include <string>

#include "script/interp_fixture.h"
#include "script/script_heap.h"
#include "script/script_test_support.h"

namespace vesper::testing {
namespace {

class InterpRunTest;
InterpRunTest* g_test = nullptr;

class InterpRunTest : public InterpTest {
 public:
  bool QueueFromNative(QueueId q, const char* source) {
    keep.push_back(std::make_unique<std::vector<uint8_t>>(Compile(source)));
    return in.QueueActions(q, keep.back()->data(), keep.back()->size(), root);
  }

 protected:
  void SetUp() override {
    InterpTest::SetUp();
    g_test = this;
  }
  void TearDown() override {
    g_test = nullptr;
    InterpTest::TearDown();
  }
  // A global native function for the scripts of this test.
  void DefineNative(const char* name, NativeEntry entry) {
    ScriptRuntime::OriginScope scope(rt, origin);
    rt.SetMember(rt.GlobalObject(), name, MakeNative(rt, entry));
  }
};

TEST_F(InterpRunTest, QueuesRunInitThenConstructThenFrame) {
  QueueScript(QueueId::Frame, "trace('frame 1');");
  QueueScript(QueueId::Frame, "trace('frame 2');");
  QueueScript(QueueId::Construct, "trace('construct');");
  QueueScript(QueueId::Init, "trace('init');");
  ASSERT_TRUE(in.QueueActions(QueueId::Construct, nullptr, 0, mc));  // construction request
  EXPECT_FALSE(in.QueueActions(QueueId::Priority, nullptr, 0, mc));  // the stage's queue only
  in.RunActions();
  EXPECT_EQ(TakeTrace(), "init|construct|frame 1|frame 2");
  EXPECT_EQ(stage.events, std::vector<std::string>{"construct mc"});
  EXPECT_EQ(in.contextCount(), 0u);
}

TEST_F(InterpRunTest, QueuedEntriesOfAClipThatLeftTheTreeAreCancelled) {
  // mc's own block takes mc out of the tree: that block runs to its end, mc's next
  // queued block is dropped, the others run.
  DefineNative("leave", [](NativeCall&) { g_test->stage.gone.insert(g_test->mc); });
  QueueScript(QueueId::Frame, "trace('mc first'); leave(); trace('mc goes on');", mc);
  QueueScript(QueueId::Frame, "trace('mc second');", mc);
  QueueScript(QueueId::Frame, "trace('root');");
  in.RunActions();
  EXPECT_EQ(TakeTrace(), "mc first|mc goes on|root");
}

TEST_F(InterpRunTest, InitAndConstructPreemptBetweenAnyTwoActions) {
  DefineNative("queueBoth", [](NativeCall&) {
    g_test->QueueFromNative(QueueId::Construct, "trace('c');");
    g_test->QueueFromNative(QueueId::Init, "trace('i');");
    g_test->in.RunActions();  // a run is active: a second outer run does nothing
  });
  EXPECT_EQ(RunScript("trace('f1'); queueBoth(); trace('f2');"), "f1|i|c|f2");
}

TEST_F(InterpRunTest, ReturnInFrameActionsEndsTheBlock) {
  ActionBuilder b;
  b.TraceValue(S("before")).Push({S("value")}).Op(0x3E).TraceValue(S("after"));
  Queue(QueueId::Frame, b);
  QueueScript(QueueId::Frame, "trace('next block');");
  in.RunActions();
  EXPECT_EQ(TakeTrace(), "before|next block");
  EXPECT_EQ(in.StackDepth(), 0u);
}

TEST_F(InterpRunTest, DeepRecursionAbortsTheRunAndThePlayerGoesOn) {
  EXPECT_EQ(RunScript("function r(n) { depth = n; r(n + 1); } r(1); trace('not reached');"), "");
  EXPECT_TRUE(in.aborted());
  ScriptValue depth;
  rt.GetMember(root->Object(), "depth", depth);
  EXPECT_EQ(ToNumber(rt, depth), 255);  // 256 contexts: the frame list and 255 calls
  // After an abort the queues are closed, nothing runs, and the stack is empty.
  EXPECT_EQ(in.StackDepth(), 0u);
  EXPECT_EQ(in.contextCount(), 0u);
  EXPECT_FALSE(in.QueueActions(QueueId::Frame, keep.back()->data(), keep.back()->size(), root));
  in.RunActions();
  EXPECT_EQ(TakeTrace(), "");
  // A player reset opens them again.
  in.Reset();
  in.SetStarted(true);
  EXPECT_EQ(RunScript("trace('again');"), "again");
}

TEST_F(InterpRunTest, NestedRunsFromConversionsStopAt256) {
  // valueOf calls itself through the + operator: every level is a nested run.
  EXPECT_EQ(RunScript("o = {}; o.valueOf = function() { return this + 1; }; trace(o + 1); trace('no');"),
            "");
  EXPECT_TRUE(in.aborted());
  EXPECT_EQ(in.runDepth(), 0);
}

TEST_F(InterpRunTest, WithScopesStopAtSixteen) {
  // A top-level chain holds three entries, so 13 With blocks fit and the 14th is skipped.
  for (int depth : {13, 14}) {
    MakeLevel0(6);
    RunScript("o = {}; o.hit = 'inside';");
    ActionBuilder::Body body = [](ActionBuilder& b) { b.TraceVar("hit"); };
    for (int i = 0; i < depth; ++i)
      body = [body](ActionBuilder& b) { b.Get("o").With(body); };
    ActionBuilder b;
    body(b);
    b.TraceValue(S("after"));
    EXPECT_EQ(Run(b), depth == 13 ? "inside|after" : "after") << depth;
  }
}

TEST_F(InterpRunTest, WithAppliesToItsBlockOnly) {
  EXPECT_EQ(RunScript(R"(
    o = {}; o.v = 'member'; v = 'timeline';
    with (o) { trace(v); }
    trace(v);
    with (missing) { trace('skipped'); }
    for (i = 0; i < 3; i++) { with (o) { if (i == 1) break; } }
    trace(v);
  )"), "member|timeline|timeline");
}

TEST_F(InterpRunTest, LongPathSegmentAborts) {
  std::string segment(128, 'a');
  EXPECT_EQ(RunScript("trace(eval('/" + std::string(127, 'a') + ":x')); trace('ok');"), "|ok");
  EXPECT_FALSE(in.aborted());
  EXPECT_EQ(RunScript("trace(eval('/" + segment + ":x')); trace('no');"), "");
  EXPECT_TRUE(in.aborted());
}

TEST_F(InterpRunTest, SlowScriptQuestionOnTheVirtualClock) {
  // The clock moves 7 s per read and starts just before the 31-bit wrap; the check runs
  // every 65,536 actions, so the question comes on the third check after a (re)start.
  stage.now = TickAdd(Tick(kTickMask), -10000);
  stage.msPerNow = 7000;
  stage.answers = {false, true};
  EXPECT_EQ(RunScript("trace('start'); while (true) {} trace('never');"), "start");
  ASSERT_EQ(stage.questions.size(), 2u);
  EXPECT_EQ(stage.questions[0], kSlowScriptQuestion);
  EXPECT_EQ(std::string(kSlowScriptQuestion),
            "A script in this movie is causing Quillon Vesper Player 6 to run slowly.  If it "
            "continues to run, your computer may become unresponsive.  Do you want to abort the script?");
  // "No" restarted the 20,000 ms window: the second question came over 20 s later.
  EXPECT_GT(TickDiff(stage.askTicks[1], stage.askTicks[0]), 20000);
  EXPECT_LT(TickDiff(stage.askTicks[1], stage.askTicks[0]), 40000);
  // "Yes" aborted and flushed the queues.
  EXPECT_TRUE(in.aborted());
  EXPECT_TRUE(in.queue(QueueId::Frame).closed);
  EXPECT_TRUE(in.queue(QueueId::Frame).entries.empty());
}

// With a clock that stands still while scripts run (a headless player's), the work done
// counts instead: each 65,536 actions add the stage's slice of script time, so the
// question comes after the same number of actions on every machine.
TEST_F(InterpRunTest, SlowScriptQuestionCountsWorkWhenTheClockStandsStill) {
  stage.msPerNow = 0;
  stage.sliceMs = 5000;  // 20,000 ms are passed on the 5th slice
  EXPECT_EQ(RunScript("trace('start'); var i = 0; while (true) { i++; } trace('never');"), "start");
  ASSERT_EQ(stage.questions.size(), 1u);
  EXPECT_TRUE(in.aborted());
  ScriptValue i;
  ASSERT_TRUE(rt.GetMember(root->Object(), "i", i));
  // Every loop takes the same few actions: the count stops where 5 slices end.
  const double loops = ToNumber(rt, i);
  EXPECT_GT(loops * 12, 5.0 * 65536 - 65536) << loops;
  EXPECT_LT(loops * 4, 5.0 * 65536) << loops;
}

// Whatever runs out of memory inside script code (here a native that fails to allocate),
// the scripts stop and the interpreter is left ready to be torn down.
TEST_F(InterpRunTest, AnAllocationFailureInScriptCodeAbortsTheScripts) {
  ScriptObject* fail = rt.NewNativeFunction([](NativeCall&) { throw std::bad_alloc(); }, 0);
  rt.SetObject(root->Object(), "allocate", fail);
  EXPECT_EQ(RunScript("trace('before'); allocate(); trace('after');"), "before");
  EXPECT_TRUE(in.aborted());
  EXPECT_TRUE(in.queue(QueueId::Frame).closed);
}

// The string limit and the heap budget abort the scripts like the interpreter's other
// limits; a string at the limit is still a string.
TEST_F(InterpRunTest, StringLengthLimitAbortsTheScripts) {
  std::string counts;
  for (int n = 1; n <= 24; ++n) counts += (n > 1 ? "|" : "") + std::to_string(n);
  // 2^24 bytes is the longest string: 24 doublings are made, the 25th is refused and the
  // scripts stop before its result is stored.
  EXPECT_EQ(RunScript("var s = 'x'; var n = 0; while (true) { s = s + s; n++; trace(n); }"), counts);
  EXPECT_TRUE(in.aborted());
  ScriptValue s;
  ASSERT_TRUE(rt.GetMember(root->Object(), "s", s));
  ASSERT_TRUE(s.IsString());
  EXPECT_EQ(s.text().size(), ScriptHeap::kMaxStringBytes);
  EXPECT_FALSE(ScriptHeap::OverrunRaised());
}

TEST_F(InterpRunTest, MalformedBytesEndTheRunInsideTheBody) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto prefix = [] { return ActionBuilder().TraceValue(S("a")); };
  std::vector<Case> cases;
  cases.push_back({"jump past the end", prefix().Record(0x99, {0xE8, 0x03}).TraceValue(S("b")).Bytes()});
  cases.push_back({"jump before the start", prefix().Record(0x99, {0x00, 0x80}).TraceValue(S("b")).Bytes()});
  cases.push_back({"branch past the end", prefix().Push({Bool(true)}).Record(0x9D, {0xE8, 0x03}).Bytes()});
  cases.push_back({"fused branch past the end",
                   prefix().Push({N(1), N(2)}).Op(0x0F).Record(0x9D, {0xE8, 0x03}).Bytes()});
  cases.push_back({"record longer than the body", prefix().Raw({0x96, 0x10, 0x00, 0x00}).Bytes(false)});
  cases.push_back({"length field cut off", prefix().Raw({0x96, 0x10}).Bytes(false)});
  cases.push_back({"no End record", prefix().Bytes(false)});
  cases.push_back({"function body past the end",
                   prefix().Record(0x9B, {0, 0, 0, 0xFF, 0x00}).TraceValue(S("b")).Bytes(false)});
  cases.push_back({"With block past the end",
                   prefix().Push({S("o")}).Op(0x1C).Record(0x94, {0xFF, 0x7F}).TraceValue(S("b")).Bytes(false)});
  cases.push_back({"short operands", prefix().Record(0x81, {}).Record(0x87, {}).Record(0x9F, {}).Record(0x8E, {1})
                                         .Record(0x99, {1}).Record(0x94, {}).Record(0x88, {5, 0, 'x'}).Bytes()});
  for (const Case& c : cases) {
    MakeLevel0(6);
    RunScript("o = {};");
    QueueBytes(QueueId::Frame, c.bytes);
    in.RunActions();
    EXPECT_EQ(TakeTrace(), "a") << c.name;
    EXPECT_FALSE(in.aborted()) << c.name;
  }
}

TEST_F(InterpRunTest, CountsFromTheStackAreClamped) {
  ActionBuilder b;
  b.Push({S("bottom"), N(1e9), S("nothing")}).Op(0x3D).Op(0x44).Trace();  // call with a huge argc
  b.Push({N(1e9)}).Op(0x42).Op(0x44).Trace();                             // InitArray
  b.Push({N(-5)}).Op(0x43).Op(0x44).Trace();                              // InitObject
  b.Push({N(NAN)}).Op(0x42).Op(0x44).Trace();
  b.Push({S("x"), I(1), N(1), S("mc")}).Op(0x27);  // StartDrag with a rectangle that is not there
  b.TraceValue(S("end"));
  EXPECT_EQ(Run(b), "undefined|object|object|object|end");
}

TEST_F(InterpRunTest, FunctionRegistersAreBounded) {
  ActionBuilder b;
  b.DefineFunction2("f", 2, 0, {{200, "p"}}, [](ActionBuilder& f) {
    f.Push({Reg(255)}).Op(0x44).Trace();
    f.Push({S("v")}).StoreRegister(1).Op(0x17).Push({Reg(1)}).Trace();
    f.Push({S("w")}).StoreRegister(2).Op(0x17).Push({Reg(2)}).Op(0x44).Trace();
  });
  b.Push({S("arg"), I(1), S("f")}).Op(0x3D).Op(0x17);
  EXPECT_EQ(Run(b), "undefined|v|undefined");
}

TEST_F(InterpRunTest, TimelineOpcodes) {
  stage.labels["intro"] = 4;
  stage.frameActions[2] = ActionBuilder().TraceValue(S("called frame 3")).Bytes();
  EXPECT_EQ(RunScript(R"(
    gotoAndStop(3); gotoAndPlay('intro');
    __gotoFrame2('/mc:intro', 3, 10);
    __gotoFrame2('missing', 0);
    call(3); trace('after call');
    nextFrame(); prevFrame(); play(); stop();
  )"), "called frame 3|after call");
  EXPECT_EQ(stage.events, (std::vector<std::string>{"goto  2", "goto  4", "play ", "goto mc 14 play",
                                                    "goto  5", "goto  4", "play ", "stop "}));
}

TEST_F(InterpRunTest, WaitForFrameSkips) {
  stage.framesLoaded = 3;
  // Frames count from 1 in both forms (the WaitForFrame record holds 0-based frames):
  // with 3 loaded, frame 3 is loaded and frame 4 is not.
  EXPECT_EQ(RunScript("ifFrameLoaded(3) { trace('3 loaded'); } ifFrameLoaded(4) { trace('no'); } "
                      "ifFrameLoaded('_root:3') { trace('path 3 loaded'); } ifFrameLoaded('4') { trace('no'); } "
                      "trace('end');"),
            "3 loaded|path 3 loaded|end");
}

TEST_F(InterpRunTest, ClipOpcodes) {
  stage.depths[mc] = 20000;
  stage.depths[inner] = 5;
  EXPECT_EQ(RunScript(R"(
    trace(getProperty('/mc', 0)); trace(getProperty('/missing', 0)); trace(getProperty('', 0));
    duplicateMovieClip('/mc', 'copy', 16390);
    duplicateMovieClip('/mc', 'never', -1);
    removeMovieClip('/mc'); removeMovieClip('/mc/inner');
    startDrag('/mc', true, 1, 2, 3, 4); stopDrag();
    trace(targetPath(mc.inner));
  )"), "12.5||12.5|_level0.mc.inner");
  EXPECT_EQ(stage.events, (std::vector<std::string>{"clone mc copy 16390", "remove mc", "drag mc lock 1,2,3,4",
                                                    "enddrag"}));
}

TEST_F(InterpRunTest, GetUrl2EncodesVariables) {
  RunScript("a = 1; b = 'x y&z'; $hidden = 2; c = true;");
  RunScript(R"(
    __getURL2('http://h.example', '_self', 1);
    __getURL2('http://h.example/p?q=1', '', 1);
    __getURL2('http://h.example/post', '_blank', 2);
    __getURL2('mailto:a@b.example', '', 2);
    __getURL2('data.txt', '/mc', 0x40);
    __getURL2('data.txt', '_level3', 0x40);
    __getURL2('data.txt', '/nowhere', 0x40);
    getURL('http://plain.example/', '_top');
  )");
  ASSERT_EQ(stage.urls.size(), 7u);
  EXPECT_EQ(stage.urls[0].url, "http://h.example/?a=1&b=x+y%26z&c=true");
  EXPECT_EQ(stage.urls[1].url, "http://h.example/p?q=1&a=1&b=x+y%26z&c=true");
  EXPECT_EQ(stage.urls[2].url, "http://h.example/post");
  EXPECT_EQ(stage.urls[2].body, "a=1&b=x+y%26z&c=true");
  EXPECT_EQ(stage.urls[3].body, "");
  EXPECT_EQ(stage.urls[4].window, "/mc");
  EXPECT_EQ(stage.urls[4].flags, 0x40);
  EXPECT_EQ(stage.urls[5].window, "_level3");
  EXPECT_EQ(stage.urls[5].flags, 0);
  EXPECT_EQ(stage.urls[6].url, "http://plain.example/");
  EXPECT_EQ(stage.urls[6].window, "_top");
}

TEST_F(InterpRunTest, TraceGoesToTheSinkOnlyWhenOneIsInstalled) {
  stage.useTraceSink = true;
  std::vector<std::string> lines;
  RunScript("trace('silent');");
  SetScriptTraceSink([&](std::string_view text) { lines.emplace_back(text); });
  RunScript("trace('one'); trace(1 + 1); trace(undefined);");
  SetScriptTraceSink({});
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "2", ""}));
}

TEST(RandomGenerator, MatchesTheReferenceSequence) {
  RandomGenerator rng;
  rng.Seed(12345);
  // Computed independently from the generator's definition.
  for (uint32_t expected : {81666754u, 1538388318u, 922769477u, 1491069488u, 474929855u})
    EXPECT_EQ(rng.NextDraw(), expected);
  rng.Seed(12345);
  for (double expected : {54, 18, 77, 88, 55}) EXPECT_EQ(rng.Next(100), expected);
  EXPECT_EQ(rng.Next(0.5), 0);
  EXPECT_EQ(rng.Next(NAN), 0);
  EXPECT_LT(rng.Next(1e300), 2147483648.0);
}

}  // namespace
}  // namespace vesper::testing
