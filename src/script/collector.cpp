// Mark-and-sweep over the object registry, for the reference cycles counting cannot free.

#include <unordered_map>

#include "script/script_runtime.h"

namespace vesper {

void ScriptRuntime::TraceObject(const ScriptObject* o, std::vector<const ScriptValue*>& out) const {
  for (const PropertyRecord* r = o->properties.first(); r; r = r->next) {
    out.push_back(&r->value);
    out.push_back(&r->spare);
    if (r->accessor) {
      out.push_back(&r->accessor->getter);
      out.push_back(&r->accessor->setter);
    }
  }
  out.push_back(&o->superTarget);
  out.push_back(&o->superCallee);
  if (o->watches) {
    for (const WatchRecord& w : *o->watches) {
      out.push_back(&w.callback);
      out.push_back(&w.userData);
    }
  }
  for (const ScriptValue& v : o->scope) out.push_back(&v);
  if (o->nativeData) o->nativeData->Trace(out);
}

// Marks everything reachable from the stack, with an explicit stack (no recursion).
void ScriptRuntime::MarkFrom(std::vector<ScriptObject*>& stack) {
  std::vector<const ScriptValue*> edges;
  while (!stack.empty()) {
    ScriptObject* o = stack.back();
    stack.pop_back();
    edges.clear();
    TraceObject(o, edges);
    for (const ScriptValue* v : edges) {
      if (v->IsObject() && v->object()->unmarked) {
        v->object()->unmarked = false;
        stack.push_back(v->object());
      }
    }
    // The global object of the object's origin.
    if (o->origin && o->origin->domain) {
      ScriptObject* g = o->origin->domain->globalObject;
      if (g && g->unmarked) {
        g->unmarked = false;
        stack.push_back(g);
      }
    }
  }
}

void ScriptRuntime::Collect() {
  if (collecting_ || tearingDown_) return;
  collecting_ = true;
  std::vector<ScriptObject*> stack;
  for (ScriptObject* o : registry_) o->unmarked = true;
  auto root = [&stack](ScriptObject* o) {
    if (o && o->unmarked) {
      o->unmarked = false;
      stack.push_back(o);
    }
  };
  // Objects held outside values (frames, scope chains, clips, domains) are roots.
  for (ScriptObject* o : registry_)
    if (o->otherRefs > 0) root(o);
  std::vector<const ScriptValue*> values;
  for (RootProvider* p : rootProviders_) p->CollectRoots(values);
  for (SecurityDomain* d : security_.domains())
    if (d->classRegistry)
      for (const auto& entry : *d->classRegistry) values.push_back(&entry.second);
  for (const ScriptValue* v : values)
    if (v->IsObject()) root(v->object());
  MarkFrom(stack);

  // A value held by C++ code that did not register as a root provider still counts: an
  // unmarked object with more value references than the unmarked objects account for is
  // held from outside, and everything it reaches survives.
  std::vector<ScriptObject*> unreached;
  for (ScriptObject* o : registry_)
    if (o->unmarked) unreached.push_back(o);
  std::unordered_map<ScriptObject*, uint32_t> internalRefs;
  std::vector<const ScriptValue*> edges;
  for (ScriptObject* o : unreached) {
    edges.clear();
    TraceObject(o, edges);
    for (const ScriptValue* v : edges)
      if (v->IsObject() && v->object()->unmarked) ++internalRefs[v->object()];
  }
  for (ScriptObject* o : unreached)
    if (o->valueRefs > internalRefs[o]) root(o);
  MarkFrom(stack);

  std::vector<ScriptObject*> garbage;
  for (ScriptObject* o : unreached)
    if (o->unmarked && !o->doomed) garbage.push_back(o);
  // Empty every dead object first (which breaks the cycles), then free them.
  for (ScriptObject* o : garbage) o->doomed = true;
  for (ScriptObject* o : garbage) ReleaseContents(o);
  for (ScriptObject* o : garbage) FreeObject(o);
  for (ScriptObject* o : registry_) o->unmarked = false;
  collectThreshold_ = registry_.size() * 5 / 4;
  collecting_ = false;
}

void ScriptRuntime::MaybeCollect(uint32_t nowMs) {
  if (!collectedOnce_) {
    collectedOnce_ = true;
    lastCollectMs_ = nowMs;
  }
  uint32_t elapsed = (nowMs - lastCollectMs_) & 0x7FFFFFFF;
  if (elapsed > kCollectIntervalMs || registry_.size() > collectThreshold_) {
    Collect();
    lastCollectMs_ = nowMs;
  }
}

}  // namespace vesper
