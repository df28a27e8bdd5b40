#pragma once

namespace vesper {

struct NativeCall;

// System.security.allowDomain (native 12, minor 0): appends each argument to the allowed
// list of the domain of `this` (the System.security object of the calling movie's
// domain). Result: true when at least one entry was added.
void AllowDomainNative(NativeCall& call);

}  // namespace vesper
