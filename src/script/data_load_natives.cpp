// LoadVars and XML loading methods: load, send, sendAndLoad (and LoadVars.decode).

#include "base/ascii.h"
#include "script/conversions.h"
#include "script/data_requests.h"
#include "script/loaded_variables.h"
#include "script/native_registry.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"
#include "script/string_units.h"

namespace vesper {

namespace {

constexpr uint32_t kDataLoadMajor = 301;
enum DataLoadMinor : uint32_t { kLoad = 0, kSend = 1, kSendAndLoad = 2, kDecode = 3 };

constexpr uint32_t kMethodGet = 1;
constexpr uint32_t kMethodPost = 2;
// Bits of DataRequest::flags; load and sendAndLoad add 0x40 and 0x80 so the response is loaded as
// variables into the target.
constexpr uint32_t kClipPath = 0x40;
constexpr uint32_t kLoadVariables = 0x80;

// A load begins: the progress properties start again.
void MarkLoadStarted(ScriptRuntime& rt, ScriptObject* target) {
  // The progress properties are hidden and undeletable; _bytesTotal starts again as Undefined.
  const uint16_t flags = DontEnum | DontDelete;
  rt.SetMember(target, "loaded", ScriptValue::Boolean(false), false, flags);
  rt.SetMember(target, "_bytesLoaded", ScriptValue::Number(0), false, flags);
  rt.SetMember(target, "_bytesTotal", ScriptValue(), false, flags);
}

void Decode(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* self = ThisObject(call);
  // A missing or Undefined argument does nothing and leaves the result Undefined.
  if (!self || call.argc < 1 || call.args[0].IsUndefined()) return;
  // self is held across the SetMember calls below.
  ScriptValue hold = ScriptValue::Object(self);
  const std::string text = ToString(rt, call.args[0]);
  // Each decoded pair becomes a string property of self, decoded for the running version.
  for (const LoadedVariable& v : DecodeVariables(text, rt.RunningVersion()))
    rt.SetMember(self, v.name, ScriptValue::String(v.value));
}

}  // namespace

DataLoadClasses::DataLoadClasses(ScriptRuntime& runtime, DataRequestSink& sink) : runtime_(runtime), sink_(sink) {
  runtime_.nativeRegistry.Register(kDataLoadMajor, [this](NativeCall& call) { Call(call); });
}

// Registering an empty handler removes this object's entry, so the registry keeps no handler that
// captures a destroyed this.
DataLoadClasses::~DataLoadClasses() { runtime_.nativeRegistry.Register(kDataLoadMajor, {}); }

void DataLoadClasses::Call(NativeCall& call) {
  if (call.minor == kDecode) {
    Decode(call);
    return;
  }
  // Other unknown minors return Undefined; the three request methods start from a false result.
  if (call.minor > kSendAndLoad) return;
  call.result = ScriptValue::Boolean(false);
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* self = ThisObject(call);
  if (!self || call.argc < 1) return;
  ScriptValue holdSelf = ScriptValue::Object(self);
  DataRequest request;
  request.url = ToString(rt, call.args[0]);
  const bool codepage = rt.RunningVersion() >= 6 && UseCodepage(rt);
  // sendAndLoad needs an object as its second argument to receive the response.
  if (call.minor == kSendAndLoad && (call.argc < 2 || !call.args[1].IsObject())) return;
  if (call.minor != kLoad) {
    // Only a third argument equal to "GET" in any case sends by GET; anything else posts the data
    // with the object's header block.
    const bool get = call.argc >= 3 && AsciiEqualsIgnoreCase(ToString(rt, call.args[2]), "GET");
    std::string data = ToString(rt, holdSelf);
    if (codepage) data = Utf8ToCodePage(data);
    if (get) {
      request.url = AppendQueryData(std::move(request.url), data);
      request.flags = kMethodGet;
    } else {
      request.post = true;
      request.body = std::move(data);
      request.headers = BuildHeaderBlock(rt, self);
      request.flags = kMethodPost;
    }
  }
  switch (call.minor) {
    case kLoad:
      // load sends no data, so its flags are set outright; sendAndLoad below keeps its method bit
      // and adds to it.
      request.flags = kLoadVariables | kClipPath;
      request.target = holdSelf;
      break;
    case kSend:
      if (call.argc >= 2 && !call.args[1].IsNullOrUndefined()) {
        request.window = ToString(rt, call.args[1]);
      } else {
        // No window: the response is read and dropped; no clip is replaced by it.
        request.discardResponse = true;
      }
      break;
    case kSendAndLoad:
      request.flags |= kLoadVariables | kClipPath;
      request.target = call.args[1];
      break;
  }
  // Only send reaches here, since load and sendAndLoad always set an object target.
  if (!request.target.IsObject()) {
    // Its response is read as data, so it keeps to the same sandbox as a load; a refused
    // request is reported here, not counted as sent.
    if (request.discardResponse && !sink_.AllowObjectLoad(request.url, rt.currentOrigin())) return;
    sink_.QueueDataRequest(std::move(request));
    call.result = ScriptValue::Boolean(true);
    return;
  }
  ScriptValue target = request.target;
  MarkLoadStarted(rt, target.object());
  const SecurityOrigin* origin = target.object()->origin;
  // A target with no origin or a refused load gets onData(undefined) at once, and the result stays
  // false.
  if (!origin || !sink_.AllowObjectLoad(request.url, origin)) {
    ScriptValue undefined;
    ScriptValue ignored;
    rt.CallMethod(target.object(), "onData", {&undefined, 1}, ignored);
    return;
  }
  sink_.QueueDataRequest(std::move(request));
  call.result = ScriptValue::Boolean(true);
}

}  // namespace vesper
