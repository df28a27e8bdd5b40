/*
 * Keeps one process-wide sink in a function-local static; ScriptTrace forwards text to it only
 * while a non-empty sink is set.
 */
#include "script/script_trace.h"

#include <utility>

namespace vesper {

namespace {
ScriptTraceSink& Sink() {
  static ScriptTraceSink sink;
  return sink;
}
}  // namespace

void SetScriptTraceSink(ScriptTraceSink sink) { Sink() = std::move(sink); }

void ScriptTrace(std::string_view text) {
  if (Sink()) Sink()(text);
}

}  // namespace vesper
