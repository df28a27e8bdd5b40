// The current origin, the object sandbox and the global object of each domain.

#include "script/script_runtime.h"

namespace vesper {

// Returns the previous origin with an extra reference that LeaveOrigin must drop after restoring
// it. A null origin changes nothing, and a neutral one becomes current only when no origin is set.
SecurityOrigin* ScriptRuntime::EnterOrigin(SecurityOrigin* origin) {
  SecurityOrigin* previous = currentOrigin_;
  if (previous) previous->Retain();
  if (origin && !(origin->neutral && previous)) SetCurrentOrigin(origin);
  return previous;
}

void ScriptRuntime::LeaveOrigin(SecurityOrigin* previous) {
  SetCurrentOrigin(previous);
  if (previous) previous->Release();
}

// Pairs EnterOrigin with LeaveOrigin for the lifetime of the scope, so the previous origin comes
// back on every exit.
ScriptRuntime::OriginScope::OriginScope(ScriptRuntime& runtime, SecurityOrigin* origin)
    : runtime_(runtime), previous_(runtime.EnterOrigin(origin)) {}

ScriptRuntime::OriginScope::~OriginScope() { runtime_.LeaveOrigin(previous_); }

// The runtime holds one reference to its current origin; the new one is retained before the old is
// released.
void ScriptRuntime::SetCurrentOrigin(SecurityOrigin* origin) {
  if (origin == currentOrigin_) return;
  if (origin) origin->Retain();
  SecurityOrigin* old = currentOrigin_;
  currentOrigin_ = origin;
  if (old) old->Release();
}

bool ScriptRuntime::CanAccess(ScriptObject* object, AccessMode mode) {
  if (mode == AccessMode::Internal) return true;
  // Below version 6, objects of pre-6 clips are always open to access.
  if (RunningVersion() < 6) {
    if (!object) return true;
    if (object->clip && object->clip->MovieVersion() < 6) return true;
  }
  if (!object) return true;
  if (mode == AccessMode::Reference && object->clip && object->clip->IsMovieRoot()) return true;
  SecurityOrigin* current = currentOrigin_;
  if (!current) return true;
  SecurityOrigin* other = object->origin;
  // Past the earlier rules, an object with no origin is refused, while a neutral one is open to
  // everyone.
  if (!other) return false;
  if (current->version < 6 && other->version < 6) return true;
  if (other->neutral) return true;
  if (!current->domain || !other->domain) return false;
  return DomainAdmits(current->domain, other->domain);
}

// Each domain's global is made once, on first request, kept alive by an extra reference and filled
// by globalsInitializer at that time. A null domain shares one global with no origin.
ScriptObject* ScriptRuntime::GlobalObjectFor(SecurityDomain* domain) {
  if (!domain) {
    if (!originlessGlobal_) {
      originlessGlobal_ = NewObject();
      originlessGlobal_->AddOtherRef();
      if (globalsInitializer) globalsInitializer(*this, nullptr, *originlessGlobal_);
    }
    return originlessGlobal_;
  }
  if (!domain->globalObject) {
    ScriptObject* g = NewObject();
    if (!g->origin || g->origin->domain != domain) {
      // Made from outside the domain's code: take an origin of the domain itself.
      for (SecurityOrigin* o : security_.origins()) {
        if (o->domain == domain && !o->neutral) {
          o->Retain();
          if (g->origin) g->origin->Release();
          g->origin = o;
          break;
        }
      }
    }
    g->AddOtherRef();
    domain->globalObject = g;
    if (globalsInitializer) globalsInitializer(*this, domain, *g);
  }
  return domain->globalObject;
}

ScriptObject* ScriptRuntime::GlobalObject() {
  return GlobalObjectFor(currentOrigin_ ? currentOrigin_->domain : nullptr);
}

}  // namespace vesper
