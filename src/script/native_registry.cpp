/*
 * Keeps a short list of major/routine pairs for the majors that the native table sends to
 * RegisteredNatives. Register edits the list only for those majors, and Dispatch runs the matching
 * routine.
 */
#include "script/native_registry.h"

#include "script/native_dispatchers.h"
#include "script/native_table.h"

namespace vesper {

bool NativeRegistry::Register(uint32_t major, NativeMethod method) {
  // Only majors whose table entry is RegisteredNatives are accepted. Unknown majors give null here
  // and are refused as well.
  if (FindNativeDispatcher(major) != &RegisteredNatives) return false;
  for (auto it = methods_.begin(); it != methods_.end(); ++it) {
    if (it->first != major) continue;
    if (method) it->second = std::move(method);
    else methods_.erase(it);
    return true;
  }
  // Removing a major that has no entry still returns true and changes nothing.
  if (method) methods_.emplace_back(major, std::move(method));
  return true;
}

void NativeRegistry::Dispatch(NativeCall& call) const {
  for (const auto& [major, method] : methods_) {
    if (major == call.major) {
      method(call);
      return;
    }
  }
}

}  // namespace vesper
