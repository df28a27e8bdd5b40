#pragma once
// ObjectRegistry: every live object of one runtime, for the collector's sweep and the
// runtime's teardown. An array with each object's slot stored in the object, so adding
// and removing are a few stores (every activation and temporary object passes through
// here); the order of iteration means nothing.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "script/script_object.h"

namespace vesper {

class ObjectRegistry {
 public:
  void insert(ScriptObject* o) {
    o->registrySlot = uint32_t(items_.size());
    items_.push_back(o);
  }
  // `o` must be in the registry.
  void erase(ScriptObject* o) {
    ScriptObject* last = items_.back();
    items_[o->registrySlot] = last;
    last->registrySlot = o->registrySlot;
    items_.pop_back();
  }
  void clear() { items_.clear(); }
  size_t size() const { return items_.size(); }
  // Whether `o` is registered; a search, for tests and checks (never reads `o`).
  size_t count(const ScriptObject* o) const {
    return std::find(items_.begin(), items_.end(), o) != items_.end() ? 1 : 0;
  }
  std::vector<ScriptObject*>::const_iterator begin() const { return items_.begin(); }
  std::vector<ScriptObject*>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<ScriptObject*> items_;
};

}  // namespace vesper
