#pragma once
// The interval timers of one player: setInterval / clearInterval (major 250) and their
// servicing on the player's clock. Ids start at 1 and are never reused. A clip target
// is held weakly (the interval ends when the clip goes); a function or plain object
// target is kept alive while the interval runs.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/player_service.h"
#include "base/tick.h"
#include "script/script_host.h"
#include "script/script_value.h"

namespace vesper {

class ScriptRuntime;
class NativeEnvironment;

struct IntervalRecord {
  ScriptValue target;  // function or object; for clips a MovieClip value (weak handle)
  std::string method;  // empty: call the target itself
  double periodMs = 0;
  std::vector<ScriptValue> args;
  Tick lastFired = 0;
  bool cleared = false;
};

class IntervalTable final : public PlayerService, public RootProvider {
 public:
  IntervalTable(ScriptRuntime& runtime, NativeEnvironment& env);
  ~IntervalTable() override;
  IntervalTable(const IntervalTable&) = delete;
  IntervalTable& operator=(const IntervalTable&) = delete;

  // The player's frame period; intervals shorter than it are fast.
  void SetFramePeriod(double ms) { framePeriodMs_ = ms; }
  double framePeriod() const { return framePeriodMs_; }

  // Returns the new id, or 0 when the arguments make no interval.
  uint32_t Add(IntervalRecord record);
  void Clear(uint32_t id);
  // Fires every due interval, then removes the cleared ones. `fastOnly`: between frames,
  // only intervals whose period is at most the frame period. True when a redraw was
  // requested by updateAfterEvent in a callback.
  bool Service(Tick now, bool fastOnly);
  size_t FastCount() const;
  size_t size() const { return records_.size(); }
  const IntervalRecord* Find(uint32_t id) const;

  // PlayerService
  bool Poll(Tick now) override { return Service(now, false); }
  void Reset() override;
  // RootProvider
  void CollectRoots(std::vector<const ScriptValue*>& out) override;

  // Redraw hook run at once when a callback asked for updateAfterEvent.
  std::function<void()> redrawNow;

 private:
  bool Fire(IntervalRecord& record, Tick now);

  ScriptRuntime& rt_;
  NativeEnvironment& env_;
  std::map<uint32_t, IntervalRecord> records_;  // ordered: intervals fire in id order
  uint32_t nextId_ = 1;
  double framePeriodMs_ = 1000.0 / 12;
};

}  // namespace vesper
