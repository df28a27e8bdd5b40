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

// The largest inflated bootstrap accepted; anything bigger is treated as corrupt.
constexpr size_t kMaxBootstrapMovieBytes = 1 << 20;

// Steps before the bootstrap: ZXnative, ZXconstructor, Object, Function, NaN, Infinity.
void InstallInitialGlobals(ScriptRuntime& rt, ScriptObject& global);

// Inflates a zlib-compressed movie and returns the DoAction bodies of its first frame.
// False (and nothing) when the stream or the movie is damaged.
bool ExtractBootstrapActions(std::span<const uint8_t> compressed, std::vector<std::vector<uint8_t>>& bodies);

// Every step: the bootstrap's private timeline (BootstrapTimeline), the initial
// globals, the bootstrap run on that timeline (skipped when the movie cannot be read),
// DontEnum on every global property, and the timeline's end. The global object's origin
// is entered for the run, so what the bootstrap makes belongs to its domain.
void InitializeGlobals(ScriptRuntime& rt, ScriptObject& global, std::span<const uint8_t> compressedBootstrap);

}  // namespace vesper
