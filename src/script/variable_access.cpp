// Variable lookup, assignment and deletion through the scope chain; target paths and
// frame references.

#include <algorithm>

#include "base/ascii.h"
#include "script/action_interpreter.h"
#include "script/action_ops.h"
#include "script/clip_names.h"
#include "script/conversions.h"
#include "script/name_parsing.h"
#include "script/number_format.h"

namespace vesper {

namespace {

// Upper bound on parent steps when climbing the clip tree, so a parent chain that is very deep or
// loops back on itself still ends the walk.
constexpr int kMaxAncestors = 256;

// Climbs parents until it reaches a clip with no parent, which is the level root, or until
// kMaxAncestors steps are taken, in which case the clip reached by then is returned; a null clip
// returns null.
ScriptClip* LevelRootOf(ScriptClip* clip) {
  for (int i = 0; clip && clip->Parent() && i < kMaxAncestors; ++i) clip = clip->Parent();
  return clip;
}

// Splits "path:var" / "path.var" at the last separator. Version-4 mode splits only at
// ':', except for the text-field properties ".scroll" and ".maxscroll".
bool SplitVariablePath(std::string_view name, bool v4, std::string_view& path, std::string_view& var) {
  if (name.find_first_of(":.") == std::string_view::npos) {  // a plain name, the usual case
    path = {};
    var = name;
    return false;
  }
  // Outside version-4 mode the later of the last ':' and the last '.' wins, so "a.b:c" splits into
  // "a.b" and "c", and "a:b.c" splits into "a:b" and "c".
  size_t pos = name.rfind(':');
  if (!v4) {
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && (pos == std::string_view::npos || dot > pos)) pos = dot;
  } else if (pos == std::string_view::npos) {
    // In version-4 mode with no ':', only one of the two known suffixes splits: "t.scroll" gives
    // path "t" and var "scroll", while "a.b" stays a plain name.
    for (std::string_view suffix : {std::string_view(".scroll"), std::string_view(".maxscroll")}) {
      if (name.size() > suffix.size() &&
          AsciiEqualsIgnoreCase(name.substr(name.size() - suffix.size()), suffix)) {
        pos = name.size() - suffix.size();
        break;
      }
    }
  }
  // Reached only in version-4 mode when there was neither a ':' nor a known suffix.
  if (pos == std::string_view::npos) {
    path = {};
    var = name;
    return false;
  }
  // The separator itself is dropped, and the path may be empty: ":x" gives an empty path and var
  // "x" but still returns true.
  path = name.substr(0, pos);
  var = name.substr(pos + 1);
  return true;
}

// Starts at the object's prototype, not the object itself, and looks for a record with an accessor
// under the name. Going past kMaxPrototypeSteps sets the runtime's abort flag and reports false.
bool HasInheritedAccessor(ScriptRuntime& rt, ScriptObject* object, std::string_view name) {
  int steps = 0;
  for (ScriptObject* p = rt.GetPrototype(object); p; p = rt.GetPrototype(p)) {
    if (++steps > ScriptRuntime::kMaxPrototypeSteps) {
      rt.abortFlag = true;
      return false;
    }
    // Prototypes without kHoldsAccessors are skipped without a table lookup.
    if (!(p->flags & kHoldsAccessors)) continue;
    PropertyRecord* r = p->properties.Find(name);
    if (r && r->accessor) return true;
  }
  return false;
}

// The list a lookup walks, in a buffer kept per thread and nesting level (lookups nest
// when a getter runs script): every variable access makes one, so none is allocated.
class ScopeListBuffer {
 public:
  // Swaps in the pooled vector for the current nesting depth, so capacity from earlier lookups at
  // that depth is reused; a new pool slot is added only the first time a depth is reached.
  ScopeListBuffer() {
    if (depth_ == buffers_.size()) buffers_.emplace_back();
    list.swap(buffers_[depth_]);
    ++depth_;
  }
  // Buffers must be released in reverse order of creation, which stack objects guarantee; the
  // contents are cleared but the capacity goes back to the pool.
  ~ScopeListBuffer() {
    --depth_;
    list.clear();
    list.swap(buffers_[depth_]);
  }
  ScopeListBuffer(const ScopeListBuffer&) = delete;
  ScopeListBuffer& operator=(const ScopeListBuffer&) = delete;

  std::vector<ScriptObject*> list;

 private:
  // One pooled vector per nesting depth on this thread.
  static thread_local std::vector<std::vector<ScriptObject*>> buffers_;
  // Number of live buffers on this thread, and the index of the next pool slot to hand out.
  static thread_local size_t depth_;
};
thread_local std::vector<std::vector<ScriptObject*>> ScopeListBuffer::buffers_;
thread_local size_t ScopeListBuffer::depth_ = 0;

// Maps a scope entry's holder to the object searched. Clips go through HandleTarget, and any other
// kind of holder gives null, which every caller skips.
ScriptObject* ScopeObject(ScriptRuntime& rt, const ScriptValue& holder) {
  if (holder.IsObject()) return holder.object();
  if (holder.IsClip()) return rt.HandleTarget(holder.clip());  // a removed clip is a dead entry
  return nullptr;
}

}  // namespace

// Builds the search order innermost first and reports which entry counts as the timeline, where
// AssignVariable creates new names. Version-4 mode searches only the clip's object; with no
// running context the clip's object comes first, then the global object.
void ActionInterpreter::ScopeList(ScriptClip* clip, std::vector<ScriptObject*>& out,
                                  ScriptObject** timeline) {
  out.clear();
  ScriptObject* clipObject = clip ? clip->Object() : nullptr;
  ActionContext* ctx = top();
  bool v4 = ctx ? ctx->version4 : rt_.Version4Mode();
  if (v4) {
    out.push_back(clipObject);
    *timeline = clipObject;
    return;
  }
  if (!ctx) {
    out.push_back(clipObject);
    out.push_back(rt_.GlobalObject());
    *timeline = clipObject;
    return;
  }
  // Scope entries are read backwards, so the one pushed last (the innermost) is searched first.
  for (size_t i = ctx->scope.size(); i-- > 0;) out.push_back(ScopeObject(rt_, ctx->scope[i].holder));
  // With more than two entries, the second-to-last is the timeline slot; for [with-object,
  // activation, timeline, global] that is index 2. It keeps its own object only when that object
  // is already the clip's object or the clip is the bootstrap clip; otherwise the clip's object
  // replaces it. With two or fewer entries the list is left as it is, and the clip's object is
  // reported as the timeline.
  if (out.size() > 2) {
    ScriptObject*& slot = out[out.size() - 2];
    bool keep = (slot && slot == clipObject) || (clip && clip == rt_.bootstrapClip);
    if (!keep) slot = clipObject;
    *timeline = slot;
  } else {
    *timeline = clipObject;
  }
}

// A slash path containing no '.' or ':' is first tried as a clip target. Otherwise the name is
// split, and the first scope where the path resolves and GetMember finds var wins; thisOut
// receives that base object.
bool ActionInterpreter::LookupVariable(ScriptClip* clip, std::string_view name, ScriptValue& out,
                                       ScriptValue* thisOut, bool allowResolve) {
  out.Clear();
  ActionContext* ctx = top();
  bool v4 = ctx ? ctx->version4 : rt_.Version4Mode();
  if (!v4 && name.find('/') != std::string_view::npos && name.find('.') == std::string_view::npos &&
      name.find(':') == std::string_view::npos && clip) {
    // The shortcut applies only when the target is a clip; anything else falls through to the
    // ordinary lookup.
    if (ScriptObject* o = ResolveTarget(clip->Object(), name, 0); o && o->clip) {
      out = rt_.ClipValue(o);
      if (thisOut) *thisOut = out;
      return true;
    }
  }
  std::string_view path, var;
  bool hasPath = SplitVariablePath(name, v4, path, var);
  ScopeListBuffer buffer;
  std::vector<ScriptObject*>& list = buffer.list;
  ScriptObject* timeline = nullptr;
  ScopeList(clip, list, &timeline);
  for (ScriptObject* scope : list) {
    if (!scope) continue;
    ScriptObject* base = scope;
    if (hasPath) {
      base = ResolveTarget(scope, path, v4 ? kTargetVersion4Syntax : 0);
      if (!base) continue;
    }
    // Keeps base held while GetMember runs, because a getter can run script.
    ScriptValue hold = ScriptValue::Object(base);
    if (rt_.GetMember(base, var, out, allowResolve)) {
      if (thisOut) *thisOut = ObjectValue(rt_, base);
      return true;
    }
    // An abort, for example from an overlong prototype chain, ends the search as a failure.
    if (rt_.abortFlag) break;
  }
  // A failed lookup never leaves a partial value in out.
  out.Clear();
  return false;
}

// Writes to the first matching scope. With a path, the first scope where the path resolves gets
// the write, with no access check. Without a path, scopes that fail the ReadWrite check are
// skipped, and a scope matches when the name is a clip property (outside version 4), when the
// scope is the timeline, when it holds the name itself, or when it inherits an accessor for it.
// When nothing matches, nothing is written.
void ActionInterpreter::AssignVariable(ScriptClip* clip, std::string_view name, const ScriptValue& value,
                                       bool bind) {
  ActionContext* ctx = top();
  bool v4 = ctx ? ctx->version4 : rt_.Version4Mode();
  std::string_view path, var;
  bool hasPath = SplitVariablePath(name, v4, path, var);
  ScopeListBuffer buffer;
  std::vector<ScriptObject*>& list = buffer.list;
  ScriptObject* timeline = nullptr;
  ScopeList(clip, list, &timeline);
  ScriptValue incoming = value;
  // Outside version 4, names that ClipPropertyIndex recognises go to the clip's built-in property
  // rather than a member.
  auto assignOn = [&](ScriptObject* o) {
    if (!v4 && o->clip) {
      if (int index = ClipPropertyIndex(var); index >= 0) {
        o->clip->SetClipProperty(index, incoming);
        return;
      }
    }
    rt_.SetMember(o, var, incoming, bind);
  };
  for (ScriptObject* scope : list) {
    if (!scope) continue;
    if (hasPath) {
      ScriptObject* base = ResolveTarget(scope, path, v4 ? kTargetVersion4Syntax : 0);
      if (!base) continue;
      ScriptValue hold = ScriptValue::Object(base);
      assignOn(base);
      return;
    }
    if (!rt_.CanAccess(scope, AccessMode::ReadWrite)) continue;
    ScriptValue hold = ScriptValue::Object(scope);
    if (!v4 && scope->clip && ClipPropertyIndex(var) >= 0) {
      assignOn(scope);
      return;
    }
    // The timeline takes any name, so scopes after it, such as the global object, are reached only
    // when it is null or fails the access check.
    if (scope == timeline || scope->properties.Find(var)) {
      assignOn(scope);
      return;
    }
    // An inherited setter counts as the variable already existing here, so the setter runs instead
    // of a timeline variable being created.
    if (!v4 && HasInheritedAccessor(rt_, scope, var)) {
      assignOn(scope);
      return;
    }
    // An abort stops the search without writing.
    if (rt_.abortFlag) return;
  }
}

// Deletes from the first scope where the path resolves and DeleteMember succeeds, with no access
// check, returning true at the first success and false when none succeeds.
bool ActionInterpreter::RemoveVariable(ScriptClip* clip, std::string_view name) {
  ActionContext* ctx = top();
  bool v4 = ctx ? ctx->version4 : rt_.Version4Mode();
  std::string_view path, var;
  bool hasPath = SplitVariablePath(name, v4, path, var);
  ScopeListBuffer buffer;
  std::vector<ScriptObject*>& list = buffer.list;
  ScriptObject* timeline = nullptr;
  ScopeList(clip, list, &timeline);
  for (ScriptObject* scope : list) {
    if (!scope) continue;
    ScriptObject* base = hasPath ? ResolveTarget(scope, path, v4 ? kTargetVersion4Syntax : 0) : scope;
    if (base && rt_.DeleteMember(base, var)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- target paths

ScriptObject* ActionInterpreter::ResolveTarget(ScriptObject* from, std::string_view path, int flags) {
  if (!from) return nullptr;
  // kTargetVersion4Syntax affects only whether ':' separates segments; the runtime's version-4
  // mode also turns off '.' separators, the _root and _parent names, and the member fallback.
  const bool v4syntax = flags & kTargetVersion4Syntax;
  const bool v4 = rt_.Version4Mode();
  ScriptClip* clip = from->clip;
  // Exactly one of clip and object drives the walk: clip while moving through clips, object once
  // an ordinary object is reached through a member or _global.
  ScriptObject* object = clip ? nullptr : from;  // object mode when set
  ScriptValue hold;
  size_t i = 0;
  // A leading '/' starts from the level root, which only a clip has.
  if (!path.empty() && path[0] == '/') {
    if (!clip) return nullptr;
    clip = LevelRootOf(clip);
    i = 1;
  }
  bool first = true;
  while (i < path.size()) {
    std::string_view seg;
    // ".." is always taken as a segment of its own, even with no separator after it.
    if (path.compare(i, 2, "..") == 0) {
      seg = path.substr(i, 2);
      i += 2;
    } else {
      size_t start = i;
      while (i < path.size()) {
        char c = path[i];
        if (c == '/') break;
        // Outside version-4 syntax, ':' ends a segment, so "a:b" gives "a" and "b"; a ':' followed
        // directly by '/' stays inside the segment instead.
        if (c == ':' && !v4syntax && !(i + 1 < path.size() && path[i + 1] == '/')) break;
        if (c == '.' && !v4) break;
        ++i;
      }
      seg = path.substr(start, i - start);
    }
    // Only one separator is skipped, so doubled separators produce empty segments, which the next
    // line ignores.
    if (i < path.size()) ++i;  // the separator
    if (seg.empty()) continue;
    // A segment longer than kMaxPathSegment aborts the whole run.
    if (seg.size() > kMaxPathSegment) {
      rt_.abortFlag = true;
      return nullptr;
    }
    bool firstSeg = first;
    first = false;
    int level = 0;
    // Only the first segment may name a level. It jumps to that level's root through the host, and
    // a missing host or level gives null.
    if (firstSeg && LevelNumberOf(seg, level)) {
      ScriptClip* root = rt_.host() ? rt_.host()->LevelRoot(level) : nullptr;
      if (!root) return nullptr;
      clip = root;
      object = nullptr;
      continue;
    }
    // _root fails in object mode, where clip is null.
    if (!v4 && AsciiEqualsIgnoreCase(seg, "_root")) {
      if (!clip) return nullptr;
      clip = LevelRootOf(clip);
      continue;
    }
    // Going up from a clip with no parent fails the whole path.
    if (seg == ".." || (!v4 && AsciiEqualsIgnoreCase(seg, "_parent"))) {
      if (!clip || !clip->Parent()) return nullptr;
      clip = clip->Parent();
      continue;
    }
    // _global is recognised only when the running version is 6 or later, and it switches the walk
    // to object mode.
    if (rt_.RunningVersion() >= 6 && AsciiEqualsIgnoreCase(seg, "_global")) {
      object = rt_.GlobalObject();
      hold = ScriptValue::Object(object);
      clip = nullptr;
      continue;
    }
    // A child clip of that name takes precedence over a member of the same name.
    if (clip && !object) {
      if (ScriptClip* child = clip->FindChild(seg)) {
        clip = child;
        continue;
      }
    }
    // Version-4 mode knows only clip names, never members.
    if (v4) return nullptr;
    ScriptObject* current = object ? object : clip->Object();
    ScriptValue v;
    // GetMember may run a getter here.
    if (!rt_.GetMember(current, seg, v, true)) return nullptr;
    // A clip handle whose clip was removed ends the walk with null.
    if (v.IsClip()) {
      ScriptClip* c = rt_.ResolveHandleClip(v.clip());
      if (!c) return nullptr;
      clip = c;
      object = nullptr;
    } else if (v.IsObject() && !(flags & kTargetClipsOnly)) {
      if (v.object()->clip) {
        clip = v.object()->clip;
        object = nullptr;
      } else {
        object = v.object();
        hold = v;
        clip = nullptr;
      }
    } else {
      return nullptr;
    }
  }
  ScriptObject* result = object ? object : (clip ? clip->Object() : nullptr);
  // The final object must pass the Reference access check.
  if (result && !rt_.CanAccess(result, AccessMode::Reference)) return nullptr;
  return result;
}

// A path that ends on an object without a clip, such as _global, yields null.
ScriptClip* ActionInterpreter::ResolveTargetClip(ScriptClip* from, std::string_view path, int flags) {
  if (!from) return nullptr;
  ScriptObject* o = ResolveTarget(from->Object(), path, flags | kTargetClipsOnly);
  return o ? o->clip : nullptr;
}

// The bootstrap clip is "_global", and the '.' form comes from the runtime. The slash form lists
// names from the root down, writes "?" for an unnamed clip, and prefixes _levelN for a nonzero
// level: "b" inside "a" on level 0 gives "/a/b", a level-0 root gives "/", and a level-2 root
// gives "_level2".
std::string ActionInterpreter::TargetPathOf(ScriptClip* clip, char separator) {
  if (!clip) return std::string();
  if (clip == rt_.bootstrapClip) return "_global";
  if (separator == '.') return rt_.TargetPathOf(clip);
  std::vector<std::string_view> names;
  ScriptClip* c = clip;
  for (int i = 0; c && c->Parent() && i < kMaxAncestors; ++i) {
    // The parentless root clip is not named, because the loop stops at it.
    names.push_back(c->Name().empty() ? std::string_view("?") : c->Name());
    c = c->Parent();
  }
  std::string path = clip->LevelNumber() == 0 ? std::string() : "_level" + std::to_string(clip->LevelNumber());
  if (names.empty()) return path.empty() ? "/" : path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += '/';
    path += *it;
  }
  return path;
}

// Returns a zero-based frame and the clip it belongs to. Text that looks numeric is a frame of the
// target. Otherwise, any path before the last ':' (or '.' outside version 4) picks the clip, and
// the rest is a decimal frame number or a label.
std::optional<ActionInterpreter::FrameRef> ActionInterpreter::ResolveFrame(std::string_view frameText,
                                                                          ScriptClip* target) {
  if (!target) return std::nullopt;
  // Text that starts like a number is a frame of the target.
  size_t i = 0;
  while (i < frameText.size() && (frameText[i] == ' ' || frameText[i] == '\t' || frameText[i] == '\r' || frameText[i] == '\n')) ++i;
  // One sign is allowed before the digit test, so "-3" and "+3" both take the numeric branch.
  if (i < frameText.size() && (frameText[i] == '+' || frameText[i] == '-')) ++i;
  ScriptClip* clip = target;
  int frame = -1;
  if (i < frameText.size() && frameText[i] >= '0' && frameText[i] <= '9') {
    auto n = StringToNumber(frameText, false);
    // The whole text is converted, and the result becomes zero-based: "3" gives 2, "0" gives -1,
    // which is rejected. INT32_MIN maps to -1 rather than overflowing on the subtraction.
    frame = SaturateTrunc32(n ? *n : 0);
    frame = frame == INT32_MIN ? -1 : frame - 1;
  } else {
    bool v4 = rt_.Version4Mode();
    size_t pos = frameText.rfind(':');
    if (!v4) {
      size_t dot = frameText.rfind('.');
      if (dot != std::string_view::npos && (pos == std::string_view::npos || dot > pos)) pos = dot;
    }
    std::string_view framePart = frameText;
    if (pos != std::string_view::npos) {
      std::string_view path = frameText.substr(0, pos);
      framePart = frameText.substr(pos + 1);
      // An empty path, as in ":5", keeps the target clip.
      if (!path.empty()) clip = ResolveTargetClip(target, path, v4 ? kTargetVersion4Syntax : 0);
      if (!clip) return std::nullopt;
    }
    // At most nine digits, so stoi cannot overflow; "5" gives frame 4, and longer digit runs are
    // looked up as labels.
    bool decimal = !framePart.empty() && framePart.size() <= 9 &&
                   std::all_of(framePart.begin(), framePart.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (decimal) {
      frame = std::stoi(std::string(framePart)) - 1;
    } else {
      // A label's frame is used as returned, with no subtraction.
      auto label = stage_.FindLabel(clip, framePart);
      if (!label) return std::nullopt;
      frame = *label;
    }
  }
  // Both a negative frame and a clip that fails the ReadWrite check give no result.
  if (frame < 0) return std::nullopt;
  if (!rt_.CanAccess(clip->Object(), AccessMode::ReadWrite)) return std::nullopt;
  return FrameRef{clip, frame};
}

}  // namespace vesper
