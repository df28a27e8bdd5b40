// The action interpreter against duktape on the same small programs: a numeric loop,
// recursive fib(25), property reads along a prototype chain, string building, and array
// push and join. Both sides compile once and run the compiled program per iteration;
// each program leaves its answer in `result`, checked on both sides.
//
// Our side has no built-in classes yet, so this file supplies the two array methods the
// last program calls (push and join) as native functions on Array.prototype.

#include <benchmark/benchmark.h>
#include <duktape.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/script_compiler.h"
#include "script/action_interpreter.h"
#include "script/conversions.h"
#include "script/script_runtime.h"

namespace {

using namespace vesper;

struct Program {
  const char* name;
  const char* source;
};

const Program kPrograms[] = {
    {"NumericLoop", "var s = 0; for (var i = 0; i < 200000; i++) { s = s + i * 2; } result = s;"},
    {"Fib25", "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(25);"},
    {"PrototypeChain",
     "function A() {} A.prototype.v = 1; function B() {} B.prototype = new A();"
     "function C() {} C.prototype = new B(); var o = new C(); var s = 0;"
     "for (var i = 0; i < 100000; i++) { s = s + o.v; } result = s;"},
    {"StringBuilding", "var s = ''; for (var i = 0; i < 20000; i++) { s = s + 'x'; } result = s;"},
    {"ArrayPushJoin", "var a = []; for (var i = 0; i < 20000; i++) { a.push(i); } result = a.join(',');"},
};

// ---- our interpreter

class Root : public ScriptClip {
 public:
  Root(ScriptRuntime& rt, SecurityOrigin* origin) : rt_(rt), origin_(origin) {}
  ~Root() override {
    if (object_) rt_.DetachClipObject(object_);
  }
  ClipKind Kind() const override { return ClipKind::Sprite; }
  ScriptObject* Object() override {
    if (!object_) object_ = rt_.NewClipObject(this);
    return object_;
  }
  ScriptClip* Parent() override { return nullptr; }
  int LevelNumber() const override { return 0; }
  std::string_view Name() const override { return {}; }
  ScriptClip* FindChild(std::string_view) override { return nullptr; }
  int MovieVersion() const override { return 6; }
  bool IsMovieRoot() const override { return true; }
  SecurityOrigin* Origin() const override { return origin_; }
  bool GetClipProperty(int, ScriptValue&) override { return false; }
  bool SetClipProperty(int, const ScriptValue&) override { return false; }

 private:
  ScriptRuntime& rt_;
  SecurityOrigin* origin_;
  ScriptObject* object_ = nullptr;
};

class Host : public ScriptHost {
 public:
  ScriptClip* LevelRoot(int level) override { return level == 0 ? root : nullptr; }
  int Level0Version() const override { return 6; }
  ScriptClip* root = nullptr;
};

class Stage : public ActionStage {
 public:
  Tick Now() override { return 0; }
};

void ArrayPush(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  if (!call.thisValue.IsObject()) return;
  ScriptObject* a = call.thisValue.object();
  double n = rt.ArrayLength(a);
  for (int i = 0; i < call.argc; ++i) rt.SetMember(a, std::to_string(uint64_t(n) + uint64_t(i)), call.args[i]);
  call.result = ScriptValue::Number(rt.ArrayLength(a));
}

void ArrayJoin(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  if (!call.thisValue.IsObject()) return;
  ScriptObject* a = call.thisValue.object();
  std::string sep = call.argc > 0 ? ToString(rt, call.args[0]) : ",";
  uint64_t n = uint64_t(rt.ArrayLength(a));
  std::string out;
  ScriptValue v;
  for (uint64_t i = 0; i < n; ++i) {
    if (i) out += sep;
    if (rt.GetMember(a, std::to_string(i), v)) out += ToString(rt, v);
  }
  call.result = ScriptValue::String(out);
}

class VesperRunner {
 public:
  explicit VesperRunner(const char* source) {
    origin_ = rt_.security().OriginFor("http://bench.example.com/b.qmv", 6);
    origin_->Retain();
    root_ = std::make_unique<Root>(rt_, origin_);
    host_.root = root_.get();
    in_ = std::make_unique<ActionInterpreter>(rt_, stage_);
    in_->SetStarted(true);
    {
      ScriptRuntime::OriginScope scope(rt_, origin_);
      ScriptObject* global = rt_.GlobalObject();
      ScriptValue arrayClass = ScriptValue::Object(rt_.NewObject());
      ScriptValue proto = ScriptValue::Object(rt_.NewObject());
      rt_.SetMember(proto.object(), "push", ScriptValue::Object(rt_.NewNativeFunction(&ArrayPush, 0)));
      rt_.SetMember(proto.object(), "join", ScriptValue::Object(rt_.NewNativeFunction(&ArrayJoin, 0)));
      rt_.SetMember(arrayClass.object(), "prototype", proto);
      rt_.SetMember(global, "Array", arrayClass);
    }
    tools::ScriptOptions options;
    options.version = 6;
    options.appendEnd = true;
    tools::ScriptResult r = tools::CompileScript(source, options);
    ok_ = r.ok;
    bytes_ = std::move(r.bytes);
  }
  ~VesperRunner() {
    in_.reset();
    root_.reset();
    origin_->Release();
  }
  bool ok() const { return ok_; }
  std::string Run() {
    in_->QueueActions(QueueId::Frame, bytes_.data(), bytes_.size(), root_.get());
    in_->RunActions();
    ScriptValue v;
    rt_.GetMember(root_->Object(), "result", v);
    return ToString(rt_, v);
  }

 private:
  Host host_;
  ScriptRuntime rt_{&host_};
  Stage stage_;
  SecurityOrigin* origin_ = nullptr;
  std::unique_ptr<Root> root_;
  std::unique_ptr<ActionInterpreter> in_;
  std::vector<uint8_t> bytes_;
  bool ok_ = false;
};

// ---- duktape

class DuktapeRunner {
 public:
  explicit DuktapeRunner(const char* source) : ctx_(duk_create_heap_default()) {
    ok_ = duk_pcompile_string(ctx_, 0, source) == 0;  // leaves the compiled function on the stack
  }
  ~DuktapeRunner() { duk_destroy_heap(ctx_); }
  bool ok() const { return ok_; }
  std::string Run() {
    duk_dup(ctx_, -1);
    duk_pcall(ctx_, 0);
    duk_pop(ctx_);
    duk_get_global_string(ctx_, "result");
    std::string out = duk_safe_to_string(ctx_, -1);
    duk_pop(ctx_);
    return out;
  }

 private:
  duk_context* ctx_;
  bool ok_ = false;
};

template <class Runner>
void RunProgram(benchmark::State& state, const Program& program) {
  Runner runner(program.source);
  if (!runner.ok()) {
    state.SkipWithError("program does not compile");
    return;
  }
  std::string answer;
  for (auto _ : state) {
    answer = runner.Run();
    benchmark::DoNotOptimize(answer);
  }
  state.SetLabel(answer.size() > 24 ? "result length " + std::to_string(answer.size()) : "result " + answer);
}

int RegisterAll() {
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string(p.name) + "/vesper").c_str(),
                                 [&p](benchmark::State& s) { RunProgram<VesperRunner>(s, p); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(p.name) + "/duktape").c_str(),
                                 [&p](benchmark::State& s) { RunProgram<DuktapeRunner>(s, p); })
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int kRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
