#pragma once
// ScriptString: an immutable, shared byte string. Values holding the same string share
// one ScriptString by reference count, so copying a value never copies text. Bytes are
// UTF-8 for movies of version 6 and up, the system code page below; the engine never
// re-encodes them.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_heap.h"

namespace vesper {

class ScriptString {
 public:
  // Returned with one reference held by the caller; none when the text is longer than
  // the script heap allows a string to be (ScriptHeap).
  static ScriptString* Make(std::string_view text) {
    if (!ScriptHeap::AllowString(text.size())) return nullptr;
    return new ScriptString(text);
  }

  void Retain() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }
  uint32_t refs() const { return refs_; }

 private:
  explicit ScriptString(std::string_view text) : text_(text) { ScriptHeap::Charge(Bytes()); }
  ~ScriptString() { ScriptHeap::Release(Bytes()); }
  size_t Bytes() const { return sizeof(ScriptString) + text_.size(); }
  uint32_t refs_ = 1;
  std::string text_;
};

}  // namespace vesper
