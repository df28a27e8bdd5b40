#pragma once
// The seams between the object model and the rest of the player:
//  - ScriptClip: what the engine needs from one clip of the display tree;
//  - ScriptHost: player-wide questions (levels, bound text fields);
//  - FunctionInvoker: how a function object is called (the interpreter runs action
//    code; without one only native functions run);
//  - RootProvider: holders of script values outside the object graph, for the collector.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_value.h"

namespace vesper {

class ScriptObject;
class ScriptRuntime;
class SecurityOrigin;

enum class ClipKind { Sprite, Button, EditText, Video };

class ScriptClip {
 public:
  virtual ~ScriptClip() = default;
  virtual ClipKind Kind() const = 0;
  // The clip's script face, made with ScriptRuntime::NewClipObject when first needed.
  virtual ScriptObject* Object() = 0;
  virtual ScriptClip* Parent() = 0;  // none at a level root
  virtual int LevelNumber() const = 0;
  virtual std::string_view Name() const = 0;  // instance name; empty when unnamed
  // Child display object with that instance name, ASCII case ignored.
  virtual ScriptClip* FindChild(std::string_view name) = 0;
  virtual int MovieVersion() const = 0;
  virtual bool IsMovieRoot() const = 0;  // root clip of a loaded movie (level or clip target)
  virtual SecurityOrigin* Origin() const = 0;
  // The clip property table (_x, _y, ...), by index; false when the index does nothing.
  virtual bool GetClipProperty(int index, ScriptValue& out) = 0;
  virtual bool SetClipProperty(int index, const ScriptValue& value) = 0;
  // True once the clip has left the display tree (its face may live on until the script
  // run ends): references to it then find their clip by its path again.
  virtual bool LeftTree() const { return false; }
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual ScriptClip* LevelRoot(int level) = 0;
  virtual int Level0Version() const = 0;
  // Text fields bound to `path` show the empty text (the variable was deleted).
  virtual void ClearBoundFields(const std::string& path) {}
  // scroll / maxscroll of the field bound through a text-field variable holder, plus one.
  virtual std::optional<double> HolderScroll(ScriptObject& holder, bool maximum) {
    return std::nullopt;
  }
};

// The record every native receives.
struct NativeCall {
  ScriptRuntime* runtime = nullptr;
  ScriptClip* targetClip = nullptr;
  int argc = 0;
  const ScriptValue* args = nullptr;
  bool isConstructor = false;
  ScriptValue result;
  ScriptValue thisValue;
  uint32_t minor = 0;
  uint32_t major = 0;  // 0 for natives made outside the native table

  const ScriptValue& arg(int i) const {
    static const ScriptValue kUndefined;
    return i < argc ? args[i] : kUndefined;
  }
};

struct CallRequest {
  const ScriptValue& function;
  const ScriptValue& thisValue;
  std::span<const ScriptValue> args;
  bool isNew = false;
  ScriptClip* targetClip = nullptr;
};

class FunctionInvoker {
 public:
  virtual ~FunctionInvoker() = default;
  // Runs the call to completion (nested) and stores its value. False when nothing ran.
  virtual bool Invoke(ScriptRuntime& runtime, const CallRequest& call, ScriptValue& result) = 0;
};

class RootProvider {
 public:
  virtual ~RootProvider() = default;
  virtual void CollectRoots(std::vector<const ScriptValue*>& out) = 0;
};

}  // namespace vesper
