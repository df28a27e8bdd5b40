#pragma once
// Numbered natives: a native function is a function object whose entry is the dispatcher
// of its major number and whose nativeMinor picks the method. The dispatch table maps
// each of the 42 majors to its dispatcher; the majors of classes that act on the player
// (MovieClip, Color, and those of later subsystems) go through the runtime's
// NativeRegistry, where each subsystem registers its own at start.

#include <cstdint>
#include <string_view>

#include "base/tick.h"
#include "script/script_host.h"
#include "script/script_object.h"

namespace vesper {

class ScriptRuntime;
class IntervalTable;
class PlayerFacts;

// What the built-in natives need from the player. Every member has a neutral default so
// natives run in tests without a player.
class NativeEnvironment {
 public:
  virtual ~NativeEnvironment() = default;
  // The sink of the trace action; the trace function writes to the same one.
  virtual void Trace(std::string_view text) {}
  // The next value of the player's random generator, in [0, 2^31).
  virtual uint32_t NextRandomDraw() { return 0; }
  virtual Tick Now() { return 0; }
  // updateAfterEvent: redraw after the current event.
  virtual void RequestRedraw() { redrawRequested = true; }
  // Whether the running context is a constructor call (major 2).
  virtual bool InConstructorCall() { return false; }
  // The level-0 root, the target clip of interval calls.
  virtual ScriptClip* Level0() { return nullptr; }
  // Export name -> constructor, in the running movie's domain (Object.registerClass).
  // False when there is no registry.
  virtual bool RegisterClass(std::string_view exportName, const ScriptValue& constructor) {
    return false;
  }

  bool redrawRequested = false;
  IntervalTable* intervals = nullptr;
  // The player as the Mouse, Key, Stage, Button and capabilities natives see it.
  PlayerFacts* facts = nullptr;
};

// The dispatcher of a major, or none when the major is not in the table.
NativeEntry FindNativeDispatcher(uint32_t major);
// Every major of the table, in table order (42 entries).
const uint32_t* NativeMajors(size_t& count);
// A new native function object (its __proto__ is Function.prototype of the current
// global object, when there is one), held by the returned value; Undefined for an
// unknown major.
ScriptValue MakeNative(ScriptRuntime& rt, uint32_t major, uint32_t minor);
// As MakeNative, plus a `prototype` whose `constructor` points back (both DontEnum +
// DontDelete).
ScriptValue MakeConstructor(ScriptRuntime& rt, uint32_t major, uint32_t minor);
// Gives a function object a fresh prototype object with the back link.
void GivePrototype(ScriptRuntime& rt, ScriptObject* function);

// The routine behind the global ZXnative (minor 0) and ZXconstructor (minor 1).
void NativeFactory(NativeCall& call);

// Whether the running movie's `System.useCodepage` is true: text crossing the player's
// edge (escape, unescape, encoded variables) then uses the system code page, not UTF-8.
bool UseCodepage(ScriptRuntime& rt);

// Shared helpers of the natives.
NativeEnvironment* EnvOf(const NativeCall& call);
// The receiver as an object (none for primitives and dead references).
ScriptObject* ThisObject(const NativeCall& call);

}  // namespace vesper
