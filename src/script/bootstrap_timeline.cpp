/*
 * Creates the clip object lazily on first request and detaches it from the runtime on destruction.
 */
#include "script/bootstrap_timeline.h"

#include "script/script_runtime.h"

namespace vesper {

BootstrapTimeline::~BootstrapTimeline() {
  if (object_) rt_.DetachClipObject(object_);
}

ScriptObject* BootstrapTimeline::Object() {
  if (!object_) object_ = rt_.NewClipObject(this);
  return object_;
}

}  // namespace vesper
