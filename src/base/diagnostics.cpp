/*
 * Sends printf-style trace text to one process-wide sink guarded by a mutex. SetDiagnosticSink
 * swaps the sink, and DiagTrace formats only when a sink is set and calls it with the lock still
 * held, so a sink must not trace or replace the sink itself.
 */
#include "base/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace vesper {

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
DiagnosticSink& Sink() {
  static DiagnosticSink sink;
  return sink;
}
}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

void DiagTrace(const char* format, ...) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (!Sink()) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A zero-length or failed format (n <= 0) sends nothing to the sink.
  if (n > 0) {
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    Sink()(text);
  }
  va_end(args);
}

}  // namespace vesper
