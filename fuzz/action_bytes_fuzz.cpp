// Action bytes from anywhere: the interpreter must end every run inside the given bytes,
// whatever the records, lengths, branches, function sizes and register numbers say.
// Input: one byte choosing the movie version (4..7), then the action bytes, run as
// frame actions of a small clip tree; the same bytes also run as a function body.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "script/action_interpreter.h"
#include "script/script_runtime.h"

namespace {

using namespace vesper;

class Clip : public ScriptClip {
 public:
  Clip(ScriptRuntime& rt, Clip* parent, std::string name, int version, SecurityOrigin* origin)
      : rt_(rt), parent_(parent), name_(std::move(name)), version_(version), origin_(origin) {}
  ~Clip() override {
    children_.clear();
    if (object_) rt_.DetachClipObject(object_);
  }
  Clip* Add(const std::string& name) {
    children_.push_back(std::make_unique<Clip>(rt_, this, name, version_, origin_));
    return children_.back().get();
  }
  ClipKind Kind() const override { return ClipKind::Sprite; }
  ScriptObject* Object() override {
    if (!object_) object_ = rt_.NewClipObject(this);
    return object_;
  }
  ScriptClip* Parent() override { return parent_; }
  int LevelNumber() const override { return 0; }
  std::string_view Name() const override { return name_; }
  ScriptClip* FindChild(std::string_view name) override {
    for (auto& c : children_)
      if (AsciiEqualsIgnoreCase(c->name_, name)) return c.get();
    return nullptr;
  }
  int MovieVersion() const override { return version_; }
  bool IsMovieRoot() const override { return !parent_; }
  SecurityOrigin* Origin() const override { return origin_; }
  bool GetClipProperty(int index, ScriptValue& out) override {
    if (index < 0 || index > 21) return false;
    out = ScriptValue::Number(properties_[index]);
    return true;
  }
  bool SetClipProperty(int index, const ScriptValue& value) override {
    if (index < 0 || index > 21 || !value.IsNumber()) return false;
    properties_[index] = value.number();
    return true;
  }

 private:
  ScriptRuntime& rt_;
  Clip* parent_;
  std::string name_;
  int version_;
  SecurityOrigin* origin_;
  ScriptObject* object_ = nullptr;
  double properties_[22] = {};
  std::vector<std::unique_ptr<Clip>> children_;
};

class Host : public ScriptHost {
 public:
  ScriptClip* LevelRoot(int level) override { return level == 0 ? root : nullptr; }
  int Level0Version() const override { return version; }
  ScriptClip* root = nullptr;
  int version = 6;
};

// Every clock read moves 10 s on, so a script that loops is asked about after two
// timeout checks and the answer is always "abort".
class Stage : public ActionStage {
 public:
  Tick Now() override {
    now_ = TickAdd(now_, 10001);
    return now_;
  }
  bool AskAbortSlowScript(std::string_view) override { return true; }
  std::vector<ActionBytes> FrameActions(ScriptClip*, int frame) override {
    if (frame != 0) return {};
    return {ActionBytes{bytes.data(), bytes.size()}};
  }
  int FramesLoaded(ScriptClip*) override { return 2; }
  std::vector<uint8_t> bytes;

 private:
  Tick now_ = 0x7FFFF000;  // starts just before the 31-bit wrap
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int version = 4 + data[0] % 4;
  Host host;
  host.version = version;
  ScriptRuntime rt(&host);
  Stage stage;
  // Exactly the input's bytes on the heap, so any read past them is caught.
  auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
  stage.bytes = *bytes;
  {
    SecurityOrigin* origin = rt.security().OriginFor("http://fuzz.example.com/m.qmv", version);
    origin->Retain();
    {
      Clip root(rt, nullptr, "", version, origin);
      host.root = &root;
      root.Add("a")->Add("b");
      ActionInterpreter in(rt, stage);
      in.SetStarted(true);
      in.QueueActions(QueueId::Frame, bytes->data(), bytes->size(), &root, -1, origin, bytes);
      in.QueueActions(QueueId::Init, bytes->data(), bytes->size(), root.FindChild("a"), -1, origin, bytes);
      in.RunActions();
      // The same bytes as a function body, called by engine code.
      if (!in.aborted()) {
        ScriptObject* fn = rt.NewObject();
        ScriptValue fnValue = ScriptValue::Object(fn);
        fn->code.assign(bytes->begin(), bytes->end());
        ScriptValue result;
        ScriptValue arg = ScriptValue::Number(1);
        rt.CallFunction(fnValue, ScriptValue(), std::span<const ScriptValue>(&arg, 1), result);
      }
      in.Reset();
      host.root = nullptr;
    }
    origin->Release();
  }
  return 0;
}
