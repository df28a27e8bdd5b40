/*
 * FakeClip implements ScriptClip over a tree of owned children. Each child copies its parent's
 * level, version and origin when AddChild creates it. A clip creates its script object from the
 * runtime on the first Object() call and, on Remove, detaches it and walks its children to do the
 * same. FakeHost maps level numbers to root clips, records every path passed to ClearBoundFields
 * and answers scroll queries with fixed numbers.
 */
#pragma once
// A small display tree for object-model tests: named clips under level roots.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "script/script_host.h"
#include "script/script_runtime.h"

namespace vesper::testing {

class FakeClip : public ScriptClip {
 public:
  // A null parent makes the clip a movie root.
  FakeClip(ScriptRuntime& rt, FakeClip* parent, std::string name, int level, int version = 6,
           SecurityOrigin* origin = nullptr, ClipKind kind = ClipKind::Sprite)
      : rt_(rt), parent_(parent), name_(std::move(name)), level_(level), version_(version),
        origin_(origin), kind_(kind) {}
  // Removing first detaches the script objects before any clip memory goes. The children destroyed
  // afterwards already have null objects, so their own Remove detaches nothing more.
  ~FakeClip() override { Remove(); }

  FakeClip* AddChild(const std::string& name, ClipKind kind = ClipKind::Sprite) {
    children_.push_back(std::make_unique<FakeClip>(rt_, this, name, level_, version_, origin_, kind));
    return children_.back().get();
  }
  // Takes the child off the tree; its object is detached as the display tree does.
  void RemoveChild(FakeClip* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if (it->get() == child) {
        // Erasing destroys the unique_ptr, whose destructor runs Remove and detaches the child's
        // object. A pointer not among the children is ignored.
        children_.erase(it);
        return;
      }
    }
  }
  void Remove() {
    for (auto& c : children_) c->Remove();
    if (object_) rt_.DetachClipObject(object_);
    object_ = nullptr;
  }

  ClipKind Kind() const override { return kind_; }
  ScriptObject* Object() override {
    // The same object is returned until Remove clears it.
    if (!object_) object_ = rt_.NewClipObject(this);
    return object_;
  }
  ScriptClip* Parent() override { return parent_; }
  int LevelNumber() const override { return level_; }
  std::string_view Name() const override { return name_; }
  ScriptClip* FindChild(std::string_view name) override {
    for (auto& c : children_)
      if (AsciiEqualsIgnoreCase(c->name_, name)) return c.get();
    return nullptr;
  }
  int MovieVersion() const override { return version_; }
  bool IsMovieRoot() const override { return parent_ == nullptr; }
  SecurityOrigin* Origin() const override { return origin_; }
  // _x, and _target as the slash path the player prints.
  bool GetClipProperty(int index, ScriptValue& out) override {
    // Index 0 reads the public field x, and index 11 builds the path. Any other index is reported
    // as unknown.
    if (index == 0) {
      out = ScriptValue::Number(x);
      return true;
    }
    if (index == 11) {
      std::string path;
      // Walks up to the root, prefixing "/name" at each step. For example inner under mc gives
      // "/mc/inner" at level 0 and "_level2/mc/inner" at level 2. A level-0 root gives "/" and a
      // level-2 root gives "_level2".
      for (FakeClip* c = this; c->parent_; c = c->parent_) path = "/" + c->name_ + path;
      if (level_ != 0) path = "_level" + std::to_string(level_) + path;
      out = ScriptValue::String(path.empty() ? "/" : path);
      return true;
    }
    return false;
  }
  bool SetClipProperty(int index, const ScriptValue& value) override { return false; }

  double x = 12.5;

 private:
  ScriptRuntime& rt_;
  FakeClip* parent_;
  std::string name_;
  int level_;
  int version_;
  SecurityOrigin* origin_;
  ClipKind kind_;
  ScriptObject* object_ = nullptr;
  std::vector<std::unique_ptr<FakeClip>> children_;
};

class FakeHost : public ScriptHost {
 public:
  ScriptClip* LevelRoot(int level) override {
    auto it = levels.find(level);
    return it == levels.end() ? nullptr : it->second.get();
  }
  int Level0Version() const override { return level0Version; }
  void ClearBoundFields(const std::string& path) override { cleared.push_back(path); }
  std::optional<double> HolderScroll(ScriptObject& holder, bool maximum) override {
    // The holder is not consulted.
    return maximum ? 9.0 : 3.0;
  }

  std::map<int, std::unique_ptr<FakeClip>> levels;
  int level0Version = 6;
  std::vector<std::string> cleared;
};

}  // namespace vesper::testing
