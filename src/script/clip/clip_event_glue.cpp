/*
 * Connects the player's clip events to script objects. The constructor makes this object the
 * stage's event sink and the bridge's constructor callback, and the destructor clears both. Each
 * broadcast first flushes pending level variables and brackets its listener calls with the
 * bridge's script entry and exit. Only when the outermost script exits do the drain callback and
 * the sweep of dead clips run. Construct gives a new clip object its class and may queue its
 * onLoad event.
 */
#include "script/clip/clip_event_glue.h"

#include "movie/display_node.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_stage.h"
#include "script/clip/display_script_bridge.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// Clip event bits that take part in an object's event mask (onLoad .. onDragOut).
constexpr uint32_t kMaskedEvents = 0x1FFFF;
// The events a button's object takes: key down and up, press .. drag out.
constexpr uint32_t kButtonEvents = kEventKeyDown | kEventKeyUp | 0x1FC00;

// Reads an own property only, without consulting prototypes, and yields null unless the property
// holds an object.
ScriptObject* RawObjectMember(ScriptObject* object, std::string_view name) {
  if (!object) return nullptr;
  PropertyRecord* r = object->properties.Find(name);
  return r && r->value.IsObject() ? r->value.object() : nullptr;
}

}  // namespace

ClipEventGlue::ClipEventGlue(ClipStage& player, ScriptRuntime& runtime, DisplayScriptBridge& bridge)
    : player_(player), rt_(runtime), bridge_(bridge) {
  player_.SetScriptEvents(this);
  bridge_.SetConstructor([this](ScriptClip* clip) { Construct(clip); });
}

ClipEventGlue::~ClipEventGlue() {
  // Cleared before this object goes away, so neither the bridge nor the stage calls into it
  // afterwards.
  bridge_.SetConstructor({});
  player_.SetScriptEvents(nullptr);
}

bool ClipEventGlue::Handles(const TimelineReader& timeline, uint32_t events) {
  // Handler calls are a version-6 feature; objects appear with construction, so a clip
  // without one has no methods yet.
  if (timeline.root_movie().version() < 6) return false;
  const DisplayNode* node = timeline.node();
  // A button keeps only the key bits and the press-to-drag-out bits, so other event bits can never
  // match for it.
  if (node && node->kind() == CharacterKind::Button) events &= kButtonEvents;
  events &= kMaskedEvents;
  if (!events) return false;
  ScriptObject* o = bridge_.ExistingObject(timeline);
  // Walks the object and then its prototypes. A chain longer than the runtime limit, such as a
  // cycle, sets the abort flag and reports no handler.
  for (int steps = 0; o; o = rt_.GetPrototype(o), ++steps) {
    if (steps >= ScriptRuntime::kMaxPrototypeSteps) {
      rt_.abortFlag = true;
      return false;
    }
    if (o->eventMask & events) return true;
  }
  return false;
}

void ClipEventGlue::BroadcastToListeners(std::string_view className, std::string_view event) {
  Broadcast(className, event, {});
}

void ClipEventGlue::Broadcast(std::string_view className, std::string_view event,
                              std::span<const ScriptValue> args) {
  if (rt_.abortFlag) return;
  FlushLevelVariables();
  bridge_.EnterScript();
  // Every domain hears the event, oldest first; a listener may make new domains, which
  // wait for the next event.
  std::vector<SecurityDomain*> domains = rt_.security().domains();
  for (SecurityDomain* d : domains) d->Retain();
  for (SecurityDomain* d : domains) {
    ScriptObject* global = d->globalObject;
    ScriptObject* listeners = RawObjectMember(global, className);
    if (!listeners || rt_.abortFlag) continue;
    ScriptValue hold = ScriptValue::Object(listeners);
    // Each call runs under that domain's own origin, and its first argument is the event name,
    // followed by the given arguments.
    ScriptRuntime::OriginScope origin(rt_, global->origin);
    std::vector<ScriptValue> call;
    call.reserve(args.size() + 1);
    call.push_back(ScriptValue::String(event));
    call.insert(call.end(), args.begin(), args.end());
    ScriptValue result;
    rt_.CallMethod(listeners, "broadcastMessage", call, result);
  }
  for (SecurityDomain* d : domains) d->Release();
  // Only when the script depth returns to zero are the queued constructions drained and the dead
  // clips swept.
  if (bridge_.LeaveScript() == 0) {
    if (drain_) drain_();
    bridge_.SweepDeadClips();
  }
}

void ClipEventGlue::BroadcastFocusChange(ScriptClip* oldFocus, ScriptClip* newFocus) {
  auto valueOf = [this](ScriptClip* clip) {
    ScriptObject* object = clip ? clip->Object() : nullptr;
    return object ? rt_.ClipValue(object) : ScriptValue::Null();
  };
  const ScriptValue args[] = {valueOf(oldFocus), valueOf(newFocus)};
  Broadcast("Selection", "onSetFocus", args);
}

void ClipEventGlue::SetLevelVariable(TimelineReader& level, std::string_view name, std::string_view value) {
  // The level's serial is stored with the variable, so a level replaced before the flush is
  // recognised and its variable is dropped.
  pending_.push_back({&level, level.serial(), std::string(name), std::string(value)});
}

void ClipEventGlue::FlushLevelVariables() {
  if (pending_.empty()) return;
  Stage& stage = player_.stage();
  std::vector<PendingVariable> waiting;
  for (PendingVariable& v : pending_) {
    if (!stage.IsLive(v.serial)) continue;  // the level was replaced
    // The root clip takes variables once its movie is known (its node exists).
    if (!v.level->node()) {
      // Kept for a later flush while the level has no node yet.
      waiting.push_back(std::move(v));
      continue;
    }
    ScriptClip* clip = bridge_.ClipFor(v.level);
    ScriptObject* object = clip ? clip->Object() : nullptr;
    if (object) rt_.SetMember(object, v.name, ScriptValue::String(v.value));
  }
  // Only the waiting entries survive; delivered and stale entries are dropped.
  pending_ = std::move(waiting);
}

void ClipEventGlue::RunConstructorOn(ScriptObject* object, const ScriptValue& constructor) {
  // A constructor that is not a function leaves the object unchanged.
  if (!constructor.IsObject() || !constructor.object()->IsFunction()) return;
  ScriptValue self = rt_.ClipValue(object);
  ScriptValue proto;
  rt_.GetMember(constructor.object(), "prototype", proto, false);
  // The prototype and constructor links are set before the constructor runs, so its code already
  // sees the class; constructor serves pre-6 movies and __constructor__ serves version 6 and
  // later.
  rt_.SetPrototype(object, proto, DontEnum | DontDelete);
  rt_.SetMember(object, "constructor", constructor, false, DontEnum | PreV6Only | NoInheritedSetter);
  rt_.SetMember(object, "__constructor__", constructor, false, DontEnum | V6Only | NoInheritedSetter);
  ScriptValue result;
  rt_.CallFunction(constructor, self, {}, result);
}

void ClipEventGlue::Construct(ScriptClip* clip) {
  TimelineReader* t = bridge_.TimelineOf(clip);
  if (!t || !t->node()) return;
  DisplayNode& node = *t->node();
  ScriptObject* object = clip->Object();
  if (!object) return;
  ScriptValue hold = ScriptValue::Object(object);
  ScriptObject* global = rt_.GlobalObject();
  // Buttons get the global Button class when one exists and never have onLoad queued.
  if (node.kind() == CharacterKind::Button) {
    object->objectClass = ObjectClass::Button;
    ScriptObject* ctor = RawObjectMember(global, "Button");
    if (ctor) RunConstructorOn(object, ScriptValue::Object(ctor));
    return;
  }
  // Sprites: the class registered for the export name in the running domain, else
  // MovieClip.
  ScriptValue registered;
  // The export name is looked up in the class registry of the running origin's domain, not the
  // domain of the clip's movie.
  const std::string& exportName = node.character ? node.character->exportName : std::string();
  SecurityOrigin* origin = rt_.currentOrigin();
  if (!exportName.empty() && origin && origin->domain && origin->domain->classRegistry) {
    auto& registry = *origin->domain->classRegistry;
    if (auto it = registry.find(exportName); it != registry.end()) registered = it->second;
  }
  // A registered value that is not a function falls back to MovieClip.
  if (registered.IsObject() && registered.object()->IsFunction()) {
    RunConstructorOn(object, registered);
  } else {
    rt_.AttachClass(object, "MovieClip");
  }
  // Clip-event actions carry their own load event; a clip without them gets its onLoad
  // method called.
  if (!rt_.abortFlag && t->clip_events().records.empty() && Handles(*t, kEventLoad) &&
      bridge_.TimelineOf(clip) == t) {
    // onLoad is queued on the frame queue only if the constructor did not abort, the clip has no
    // clip-event records, the load bit is handled, and the clip still maps to the same timeline
    // after construction.
    ActionEntry e;
    e.kind = ActionEntryKind::Event;
    e.movie = &t->root_movie();
    e.target = t;
    e.event = static_cast<int32_t>(kEventLoad);
    player_.stage().Queue(QueueId::Frame, e);
  }
}

}  // namespace vesper
