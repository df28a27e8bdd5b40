/*
 * Converts every argument to text and returns the runtime security's AllowDomain answer for the
 * domain of the this object's origin.
 */
#include "script/allow_domain.h"

#include "script/conversions.h"
#include "script/script_runtime.h"

namespace vesper {

void AllowDomainNative(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  // False stays the result for other minors, a non-object this, or an origin without a domain.
  call.result = ScriptValue::Boolean(false);
  if (call.minor != 0 || !call.thisValue.IsObject()) return;
  SecurityOrigin* origin = call.thisValue.object()->origin;
  if (!origin || !origin->domain) return;
  std::vector<std::string> entries;
  for (int i = 0; i < call.argc; ++i) entries.push_back(ToString(rt, call.args[i]));
  call.result = ScriptValue::Boolean(rt.security().AllowDomain(origin->domain, entries));
}

}  // namespace vesper
