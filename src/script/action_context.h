#pragma once
// The interpreter's working records: queued action entries, the four queues, scope
// chains, constant pools and the action contexts (one per running list or call).

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/action_queue_id.h"
#include "script/script_value.h"
#include "script/security.h"

namespace vesper {

class ScriptObject;
class ScriptClip;

// A counted hold on a security origin.
class OriginRef {
 public:
  OriginRef() = default;
  explicit OriginRef(SecurityOrigin* o) : o_(o) {
    if (o_) o_->Retain();
  }
  OriginRef(const OriginRef& other) : OriginRef(other.o_) {}
  OriginRef& operator=(const OriginRef& other) {
    OriginRef copy(other);
    std::swap(o_, copy.o_);
    return *this;
  }
  ~OriginRef() {
    if (o_) o_->Release();
  }
  SecurityOrigin* get() const { return o_; }

 private:
  SecurityOrigin* o_ = nullptr;
};

// A constant pool: the record's strings, and String values made from them on first use.
struct ConstantPool {
  std::vector<std::string> strings;
  std::vector<ScriptValue> values;  // lazily filled, same size as strings
};

// One piece of queued work: an action list to run, or (event >= 0) a clip event handler
// to call. The bytes are [code, code + size); execution never reads outside them.
struct ScriptActionEntry {
  const uint8_t* code = nullptr;
  uint32_t size = 0;
  uint32_t pc = 0;
  std::shared_ptr<const void> keep;  // owner of the bytes, when the movie does not own them
  // The clip's object (Object value) the actions belong to; Undefined for none.
  ScriptValue clip;
  bool hadClip = false;  // queued for a clip: the entry is cancelled once that clip is gone
  int event = -1;
  OriginRef origin;
};

struct ActionQueue {
  std::deque<ScriptActionEntry> entries;
  bool closed = false;
};

// One scope entry. Clips are held by their handle, so a removed clip becomes a dead
// entry that lookups skip. `With` entries apply to the byte range [start, end).
struct ScopeEntry {
  ScriptValue holder;  // Object, or MovieClip for clips
  uint32_t start = 0;
  uint32_t end = 0;
  bool ranged = false;
};

constexpr int kMaxScopeEntries = 16;

enum class ContextKind : uint8_t { TopLevel = 0, Function = 1, Constructor = 2 };

struct ActionContext {
  QueueId queueId = QueueId::Private;
  ActionQueue* queue = nullptr;  // a stage queue, or `own`
  std::unique_ptr<ActionQueue> own;
  ContextKind kind = ContextKind::TopLevel;

  // The entry being run, taken off the head of the queue while it runs.
  std::optional<ScriptActionEntry> current;
  bool entryStarted = false;

  bool targetSet = false;
  ScriptValue target;    // clip object set by SetTarget; Undefined when it named no clip
  ScriptValue thisClip;  // the clip object currently stored as `this` (top level)
  ScriptValue activation;
  std::shared_ptr<ConstantPool> pool;
  ScriptValue callee;
  ScriptValue caller;  // the calling function, for arguments.caller
  std::vector<ScopeEntry> scope;
  bool version4 = false;
  int version = 6;
  std::vector<ScriptValue> args;
  std::vector<ScriptValue> registers;  // DefineFunction2 registers; empty: the global ones
  bool hasRegisters = false;
  bool returned = false;
  size_t stackBase = 0;  // value-stack depth when the call started
  int skipCount = 0;     // actions left to skip (WaitForFrame)
};

}  // namespace vesper
