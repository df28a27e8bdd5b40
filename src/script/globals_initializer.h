#pragma once
// The globals initialiser: fills a security domain's new global object. It installs the
// factory natives, the Object and Function constructors, NaN and Infinity, then runs the
// embedded bootstrap movie's first-frame actions (which assemble every other class from
// numbered natives) with `this` set to the global object, and finally hides every
// property of the global object from enumeration.

#include <cstdint>
#include <span>
#include <vector>

namespace vesper {

class ScriptObject;
class ScriptRuntime;

// Steps before the bootstrap: ZXnative, ZXconstructor, Object, Function, NaN, Infinity.
void InstallInitialGlobals(ScriptRuntime& rt, ScriptObject& global);

// Every step: the bootstrap's private timeline (BootstrapTimeline), the initial
// globals, the bootstrap's action blocks run on that timeline (none when its movie could
// not be read), DontEnum on every global property, and the timeline's end. The global
// object's origin is entered for the run, so what the bootstrap makes belongs to its
// domain.
void InitializeGlobals(ScriptRuntime& rt, ScriptObject& global,
                       std::span<const std::vector<uint8_t>> bootstrapActions);

}  // namespace vesper
