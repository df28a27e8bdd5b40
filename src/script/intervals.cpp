/*
 * Stores the player's interval timers in an id-ordered map and fires the ones that are due.
 * IntervalNatives builds a record from setInterval arguments and adds it, or marks one cleared for
 * clearInterval. Service snapshots the ids, fires each due record through Fire, then erases the
 * cleared records in one pass. Clearing only sets a flag, so a callback can clear any interval,
 * its own included, without breaking that loop. The table stays registered as a root provider for
 * its whole life, so the targets and arguments it stores stay reachable.
 */
#include "script/intervals.h"

#include <cmath>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/script_runtime.h"

namespace vesper {

// The registration lasts until the destructor removes it, so the runtime has to outlive the table.
IntervalTable::IntervalTable(ScriptRuntime& runtime, NativeEnvironment& env) : rt_(runtime), env_(env) {
  rt_.AddRootProvider(this);
}

IntervalTable::~IntervalTable() { rt_.RemoveRootProvider(this); }

uint32_t IntervalTable::Add(IntervalRecord record) {
  // Ids come from a counter that starts at 1 and are never handed out again, so the first call
  // returns 1.
  uint32_t id = nextId_++;
  records_.emplace(id, std::move(record));
  return id;
}

void IntervalTable::Clear(uint32_t id) {
  auto it = records_.find(id);
  // An unknown or already erased id is ignored. A cleared record stays in the map, and Find still
  // returns it, until the next Service erases it.
  if (it != records_.end()) it->second.cleared = true;
}

const IntervalRecord* IntervalTable::Find(uint32_t id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

size_t IntervalTable::FastCount() const {
  size_t n = 0;
  for (const auto& [id, r] : records_)
    if (!r.cleared && r.periodMs < framePeriodMs_) ++n;
  return n;
}

void IntervalTable::Reset() {
  records_.clear();  // ids keep growing: an id is never handed out twice
}

void IntervalTable::CollectRoots(std::vector<const ScriptValue*>& out) {
  for (const auto& [id, r] : records_) {
    out.push_back(&r.target);  // clip values hold only their weak handle
    for (const ScriptValue& v : r.args) out.push_back(&v);
  }
}

bool IntervalTable::Fire(IntervalRecord& r, Tick now) {
  // The call works on copies of the target and arguments, not on the record's own values, so a
  // callback that changes the table does not change the values in use.
  ScriptValue target = r.target;
  // A clip resolves through its weak handle. A clip that no longer resolves, or a target that is
  // neither a clip nor an object, gives null.
  ScriptObject* object = target.IsClip() ? rt_.ResolveHandle(target.clip(), false)
                                         : (target.IsObject() ? target.object() : nullptr);
  if (!object) {
    r.cleared = true;  // the target is gone
    return false;
  }
  // holdObject keeps the resolved object referenced for the length of the call.
  ScriptValue holdObject = ScriptValue::Object(object);
  std::vector<ScriptValue> args = r.args;
  ScriptValue discarded;
  // The flag is reset before and after the call, so only an updateAfterEvent made by this callback
  // counts.
  env_.redrawRequested = false;
  // Interval calls run on behalf of level 0's root, whichever clip set them up.
  ScriptClip* root = env_.Level0();
  // With no method name the target itself is called, with Undefined as this. Otherwise the named
  // method is called on the object.
  if (r.method.empty())
    rt_.CallFunction(holdObject, ScriptValue(), args, discarded, false, root);
  else
    rt_.CallMethod(object, r.method, args, discarded, root);
  bool redraw = env_.redrawRequested;
  env_.redrawRequested = false;
  // redrawNow is optional. Without it, the request is reported only through the return value.
  if (redraw && redrawNow) redrawNow();
  // lastFired becomes the service time, not the due time, so a late call pushes back the next
  // ones. For example, a 100 ms interval fired at 130 is next due at 230.
  r.lastFired = now;
  return redraw;
}

bool IntervalTable::Service(Tick now, bool fastOnly) {
  bool redraw = false;
  // Ids are looked up one by one: a callback may add or clear intervals.
  std::vector<uint32_t> ids;
  for (const auto& [id, r] : records_) ids.push_back(id);
  for (uint32_t id : ids) {
    // An aborted script run stops the firing, and the remaining due intervals wait for the next
    // call. Cleared records are still erased below.
    if (rt_.abortFlag) break;
    auto it = records_.find(id);
    if (it == records_.end() || it->second.cleared) continue;
    // Between frames, intervals longer than the frame period wait for the frame tick. At the
    // default 1000/12 ms (about 83.3), a 50 ms interval runs and a 100 ms one does not.
    if (fastOnly && it->second.periodMs > framePeriodMs_) continue;
    int32_t elapsed = TickDiff(now, it->second.lastFired);
    // With period 100 and lastFired 1000, the interval waits at now 1099 and fires at 1100.
    if (double(elapsed) < it->second.periodMs) continue;
    redraw |= Fire(it->second, now);
  }
  // Erasing happens only after every callback has run, so records that Fire cleared because their
  // target vanished go as well.
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second.cleared)
      it = records_.erase(it);
    else
      ++it;
  }
  return redraw;
}

void IntervalNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  NativeEnvironment* env = EnvOf(call);
  IntervalTable* table = env ? env->intervals : nullptr;
  if (!table) return;
  // Minor 1 is clearInterval(id). The id goes through ToInt32, and a call without arguments does
  // nothing.
  if (call.minor == 1) {
    if (call.argc > 0) table->Clear(ToInt32(ToNumber(rt, call.args[0])));
    return;
  }
  if (call.argc < 2) return;
  const ScriptValue& first = call.args[0];
  // There are two forms: setInterval(function, period, ...) and setInterval(objectOrClip,
  // methodName, period, ...). A primitive first argument makes no interval, and the result stays
  // Undefined.
  if (!first.IsObject() && !first.IsClip()) return;
  IntervalRecord r;
  r.target = first;
  int rest;
  // Only a function object takes the short form. Any other object, and any clip, needs a method
  // name before the period.
  if (first.IsObject() && first.object()->IsFunction()) {
    // The period is truncated to a 32-bit integer, so 33.7 becomes 33.
    r.periodMs = double(int32_t(ToInt32(ToNumber(rt, call.args[1]))));
    rest = 2;
  } else {
    if (call.argc < 3 || call.args[1].IsUndefined()) return;
    r.method = ToString(rt, call.args[1]);
    r.periodMs = double(int32_t(ToInt32(ToNumber(rt, call.args[2]))));
    rest = 3;
  }
  // Arguments after the period are stored and passed to every call.
  for (int i = rest; i < call.argc; ++i) r.args.push_back(call.args[i]);
  // The first call comes one period after setInterval, not at once.
  r.lastFired = env->Now();
  // The new id reaches the script as a Number.
  call.result = ScriptValue::Number(double(table->Add(std::move(r))));
}

}  // namespace vesper
