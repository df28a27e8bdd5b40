// The action interpreter against duktape on the same programs: the small kernels (a
// numeric loop, recursive fib(25) with named variables and with registers, property reads
// along a prototype chain, string building, array push and join) and the work of real
// movies (a method call in a loop, clip properties read and written in a loop, sorting
// 10,000 numbers with a compare function, splitting and joining 100 KB of text, for...in
// over a 1,000-member object). Both sides compile once and run the compiled program per
// iteration; each program leaves its answer in `result`, checked on both sides.
//
// Our side runs with the real built-in classes (the bootstrap movie and its natives).
// `mc` is a clip on our side; on duktape it is an object whose `_x` and `_rotation` are
// C accessors over stored numbers, the nearest thing a plain engine has to a clip.

#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/script_compiler.h"
#include "movie/bootstrap_actions.h"
#include "resources/bootstrap_movie.h"
#include "script/action_interpreter.h"
#include "script/clip_names.h"
#include "script/conversions.h"
#include "script/globals_initializer.h"
#include "script/script_runtime.h"

namespace {

using namespace vesper;

struct Program {
  const char* name;
  const char* source;
  int version = 6;  // 5: functions compile to DefineFunction (named variables)
};

const Program kPrograms[] = {
    {"NumericLoop", "var s = 0; for (var i = 0; i < 200000; i++) { s = s + i * 2; } result = s;"},
    {"Fib25Named", "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(25);",
     5},
    {"Fib25Registers",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(25);"},
    {"PrototypeChain",
     "function A() {} A.prototype.v = 1; function B() {} B.prototype = new A();"
     "function C() {} C.prototype = new B(); var o = new C(); var s = 0;"
     "for (var i = 0; i < 100000; i++) { s = s + o.v; } result = s;"},
    {"StringBuilding", "var s = ''; for (var i = 0; i < 20000; i++) { s = s + 'x'; } result = s;"},
    {"ArrayPushJoin", "var a = []; for (var i = 0; i < 20000; i++) { a.push(i); } result = a.join(',');"},
    {"MethodCall",
     "function Counter() { this.n = 0; } Counter.prototype.add = function(k) { this.n = this.n + k; };"
     "var c = new Counter(); for (var i = 0; i < 100000; i++) { c.add(i); } result = c.n;"},
    {"ClipProperty",
     "mc._x = 0; for (var i = 0; i < 100000; i++) { mc._x = mc._x + 1; mc._rotation = i % 360; }"
     "result = mc._x + mc._rotation;"},
    {"ArraySort",
     "var a = []; var x = 1; for (var i = 0; i < 10000; i++) { x = (x * 16807) % 2147483647; a[i] = x % 100000; }"
     "a.sort(function(p, q) { return p - q; }); result = a[0] + ' ' + a[5000] + ' ' + a[9999];"},
    {"SplitJoin",
     "var w = []; for (var i = 0; i < 12000; i++) { w[i] = 'word' + i; } var text = w.join(' ');"
     "var parts = text.split(' '); result = text.length + ' ' + parts.length + ' ' + parts.join('-').length;"},
    {"ForIn",
     "var o = {}; for (var i = 0; i < 1000; i++) { o['k' + i] = i; } var s = 0;"
     "for (var r = 0; r < 20; r++) { for (var k in o) { s = s + o[k]; } } result = s;"},
};

// ---- our interpreter

// A level root whose clip properties are stored numbers.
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
  bool GetClipProperty(int index, ScriptValue& out) override {
    if (index < 0 || index >= int(std::size(properties_))) return false;
    out = ScriptValue::Number(properties_[index]);
    return true;
  }
  bool SetClipProperty(int index, const ScriptValue& value) override {
    if (index < 0 || index >= int(std::size(properties_))) return false;
    properties_[index] = ToNumber(rt_, value);
    return true;
  }

 private:
  ScriptRuntime& rt_;
  SecurityOrigin* origin_;
  ScriptObject* object_ = nullptr;
  double properties_[std::size(kClipPropertyNames)] = {};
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

class VesperRunner {
 public:
  explicit VesperRunner(const Program& program) {
    rt_.globalsInitializer = [](ScriptRuntime& rt, SecurityDomain*, ScriptObject& global) {
      std::vector<std::vector<uint8_t>> actions;
      ExtractBootstrapActions(BootstrapMovie(), actions);
      InitializeGlobals(rt, global, actions);
    };
    origin_ = rt_.security().OriginFor("http://bench.example.com/b.qmv", 6);
    origin_->Retain();
    root_ = std::make_unique<Root>(rt_, origin_);
    host_.root = root_.get();
    in_ = std::make_unique<ActionInterpreter>(rt_, stage_);
    in_->SetStarted(true);
    {
      ScriptRuntime::OriginScope scope(rt_, origin_);
      rt_.GlobalObject();
      rt_.SetMember(root_->Object(), "mc", rt_.ClipValue(root_->Object()));
    }
    tools::ScriptOptions options;
    options.version = program.version;
    options.appendEnd = true;
    tools::ScriptResult r = tools::CompileScript(program.source, options);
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

// The accessors of `mc`: the property index is the function's magic number.
double g_clipProperties[std::size(kClipPropertyNames)];

duk_ret_t ClipGet(duk_context* ctx) {
  duk_push_number(ctx, g_clipProperties[duk_get_current_magic(ctx)]);
  return 1;
}

duk_ret_t ClipSet(duk_context* ctx) {
  g_clipProperties[duk_get_current_magic(ctx)] = duk_to_number(ctx, 0);
  return 0;
}

void DefineClip(duk_context* ctx) {
  duk_push_object(ctx);
  for (const char* name : {"_x", "_rotation"}) {
    int index = ClipPropertyIndex(name);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, ClipGet, 0);
    duk_set_magic(ctx, -1, index);
    duk_push_c_function(ctx, ClipSet, 1);
    duk_set_magic(ctx, -1, index);
    duk_def_prop(ctx, -4, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER);
  }
  duk_put_global_string(ctx, "mc");
}

class DuktapeRunner {
 public:
  explicit DuktapeRunner(const Program& program) : ctx_(duk_create_heap_default()) {
    DefineClip(ctx_);
    ok_ = duk_pcompile_string(ctx_, 0, program.source) == 0;  // leaves the compiled function on the stack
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
  Runner runner(program);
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

// Remembers each run's CPU time (the median when repeated) for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times[r.run_name.str()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintRatios(RatioReporter& reporter) {
  std::printf("\n%-16s %10s %10s %8s\n", "program", "ours ms", "duktape ms", "ours/duk");
  for (const Program& p : kPrograms) {
    std::string ours = std::string(p.name) + "/vesper";
    std::string duk = std::string(p.name) + "/duktape";
    if (!reporter.times.count(ours) || !reporter.times.count(duk)) continue;
    double to = reporter.times[ours];
    double td = reporter.times[duk];
    std::printf("%-16s %10.2f %10.2f %8.2f\n", p.name, to, td, to / td);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
