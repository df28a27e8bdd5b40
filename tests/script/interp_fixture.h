/*
 * RecordingStage implements ActionStage by appending each request to public vectors and maps that
 * tests read back, and answers queries from fields a test can preset. InterpTest declares host,
 * runtime, stage and interpreter in that order, so the runtime is built after the host whose
 * address it takes, and the interpreter after both runtime and stage. Each test starts with a
 * version-6 level 0. Run and RunScript queue bytes as frame actions, run the interpreter and
 * return the collected traces. QueueActions receives only a pointer and size, so every byte buffer
 * is kept alive in keep for the fixture's life.
 */
#pragma once
// An interpreter over a small fake display tree, with a stage that records what the
// actions asked for (trace lines, gotos, URL requests, slow-script questions).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/action_interpreter.h"
#include "script/conversions.h"
#include "script/fake_clips.h"
#include "script/action_builder.h"
#include "lib/script_compiler.h"

namespace vesper::testing {

class RecordingStage : public ActionStage {
 public:
  // Returns the current tick, then advances it by msPerNow. With the default of 0 time stands
  // still; a positive step makes time pass on every query.
  Tick Now() override {
    Tick t = now;
    now = TickAdd(now, msPerNow);
    return t;
  }
  Tick StartTick() override { return startTick; }
  int ScriptSliceMs() override { return sliceMs; }
  bool AskAbortSlowScript(std::string_view question) override {
    questions.emplace_back(question);
    askTicks.push_back(now);
    // Preset answers are used front first. Once they run out every question is answered with true,
    // and each question's time is recorded in askTicks.
    bool answer = answers.empty() ? true : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
  void Trace(std::string_view text) override {
    // Text goes either to the base class's sink or into traces, which TakeTrace reads.
    if (useTraceSink) ActionStage::Trace(text);
    else traces.emplace_back(text);
  }
  void GotoFrame(ScriptClip* clip, int frame, bool play) override {
    events.push_back("goto " + std::string(clip->Name()) + " " + std::to_string(frame) + (play ? " play" : ""));
    // Storing the frame is what lets CurrentFrame report it later.
    frames[clip] = frame;
  }
  void SetPlaying(ScriptClip* clip, bool playing) override {
    events.push_back(std::string(playing ? "play " : "stop ") + std::string(clip->Name()));
  }
  // operator[] inserts 0 for a clip that was never sent to a frame.
  int CurrentFrame(ScriptClip* clip) override { return frames[clip]; }
  int FramesLoaded(ScriptClip* clip) override { return framesLoaded; }
  std::optional<int> FindLabel(ScriptClip* clip, std::string_view label) override {
    auto it = labels.find(std::string(label));
    if (it == labels.end()) return std::nullopt;
    return it->second;
  }
  std::vector<ActionBytes> FrameActions(ScriptClip* clip, int frame) override {
    // Actions are looked up by frame number alone, for any clip. The returned bytes point into the
    // map's vector, so they stay valid only while that entry is unchanged.
    auto it = frameActions.find(frame);
    if (it == frameActions.end()) return {};
    return {ActionBytes{it->second.data(), it->second.size()}};
  }
  void QueueUrlRequest(UrlRequest request) override { urls.push_back(std::move(request)); }
  // Clips without a preset depth report depth 1.
  int ClipDepth(ScriptClip* clip) override { return depths.count(clip) ? depths[clip] : 1; }
  bool CloneSprite(ScriptClip* source, std::string_view name, int depth) override {
    events.push_back("clone " + std::string(source->Name()) + " " + std::string(name) + " " + std::to_string(depth));
    return true;
  }
  void RemoveSprite(ScriptClip* clip) override { events.push_back("remove " + std::string(clip->Name())); }
  void StartDrag(ScriptClip* clip, bool lockCenter, std::optional<DragRect> rect) override {
    std::string e = "drag " + std::string(clip->Name()) + (lockCenter ? " lock" : "");
    // Coordinates are truncated to int, giving an event such as "drag mc lock 0,0,100,50".
    if (rect) e += " " + std::to_string(int(rect->x1)) + "," + std::to_string(int(rect->y1)) + "," +
                   std::to_string(int(rect->x2)) + "," + std::to_string(int(rect->y2));
    events.push_back(e);
  }
  void EndDrag() override { events.push_back("enddrag"); }
  void ConstructClip(ScriptClip* clip) override { events.push_back("construct " + std::string(clip->Name())); }
  bool ClipAlive(ScriptClip* clip) override { return !gone.count(clip); }

  bool useTraceSink = false;  // trace goes to the process-wide sink, as in the player
  Tick now = 1000;
  int32_t msPerNow = 0;
  Tick startTick = 0;
  int sliceMs = 0;  // script time per 65,536 actions
  std::vector<bool> answers;
  std::vector<std::string> questions;
  std::vector<Tick> askTicks;
  std::vector<std::string> traces;
  std::vector<std::string> events;
  std::vector<UrlRequest> urls;
  std::map<ScriptClip*, int> frames;
  std::map<ScriptClip*, int> depths;
  std::map<std::string, int> labels;
  std::map<int, std::vector<uint8_t>> frameActions;
  std::set<ScriptClip*> gone;  // clips whose timelines have left the tree
  // Every clip reports the same loaded-frame count.
  int framesLoaded = 1000;
};

class InterpTest : public ::testing::Test {
 public:
  void SetUp() override { MakeLevel0(6); }

  // Level 0 with one child clip "mc" (which has a child "inner").
  void MakeLevel0(int version) {
    // The interpreter is reset before the old tree is cleared. Destroying the old clips detaches
    // their objects, and the old origin is released before a new one is taken for this version.
    in.Reset();
    in.SetStarted(true);
    host.levels.clear();
    if (origin) origin->Release();
    host.level0Version = version;
    origin = rt.security().OriginFor("http://movies.example.com/test.qmv", version);
    // The origin is retained here and released again in MakeLevel0 or TearDown.
    origin->Retain();
    // The root has an empty name and no parent, which makes it a movie root.
    host.levels[0] = std::make_unique<FakeClip>(rt, nullptr, "", 0, version, origin);
    root = host.levels[0].get();
    mc = root->AddChild("mc");
    inner = mc->AddChild("inner");
    in.SetStarted(true);
  }
  void TearDown() override {
    // The reset again comes before the clips are destroyed.
    in.Reset();
    host.levels.clear();
    if (origin) origin->Release();
  }

  // Queues the bytes as frame actions of `clip` (default: the root) and runs them.
  std::string Run(const ActionBuilder& b, FakeClip* clip = nullptr) {
    Queue(QueueId::Frame, b, clip);
    in.RunActions();
    return TakeTrace();
  }
  void Queue(QueueId q, const ActionBuilder& b, FakeClip* clip = nullptr) { QueueBytes(q, b.Bytes(), clip); }
  void QueueBytes(QueueId q, std::vector<uint8_t> bytes, FakeClip* clip = nullptr) {
    // Each buffer lives on the heap behind a unique_ptr, so its data pointer stays fixed even when
    // keep reallocates.
    keep.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    // A failed ASSERT returns only from this helper. A null clip means the root.
    ASSERT_TRUE(in.QueueActions(q, keep.back()->data(), keep.back()->size(), clip ? clip : root));
  }
  // Compiles a script for the level-0 movie's version.
  std::vector<uint8_t> Compile(std::string_view source) {
    tools::ScriptOptions options;
    options.version = host.level0Version;
    options.appendEnd = true;
    // The script is compiled for the level-0 version with an end action appended. A failure is
    // reported by EXPECT, and the returned bytes are still queued.
    tools::ScriptResult r = tools::CompileScript(source, options);
    EXPECT_TRUE(r.ok) << r.error << "\n" << source;
    return r.bytes;
  }
  void QueueScript(QueueId q, std::string_view source, FakeClip* clip = nullptr) {
    QueueBytes(q, Compile(source), clip);
  }
  std::string RunScript(std::string_view source, FakeClip* clip = nullptr) {
    QueueScript(QueueId::Frame, source, clip);
    in.RunActions();
    return TakeTrace();
  }
  std::string TakeTrace() {
    std::string out;
    // Traces are joined with "|", so "a" and "b" give "a|b". Clearing them means the next Run
    // returns only its own lines.
    for (size_t i = 0; i < stage.traces.size(); ++i) out += (i ? "|" : "") + stage.traces[i];
    stage.traces.clear();
    return out;
  }

  FakeHost host;
  // Needs host to be declared above it.
  ScriptRuntime rt{&host};
  RecordingStage stage;
  // Declared after rt and stage, so it is destroyed before either of them.
  ActionInterpreter in{rt, stage};
  SecurityOrigin* origin = nullptr;
  FakeClip* root = nullptr;
  FakeClip* mc = nullptr;
  FakeClip* inner = nullptr;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> keep;
};

}  // namespace vesper::testing
