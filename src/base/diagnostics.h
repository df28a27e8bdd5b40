// Diagnostic trace texts ("LoadFile %s\n", "Initializing core globals.", ...). They go
// nowhere unless a sink is installed (the --log option installs one that writes a file).
#pragma once

#include <functional>
#include <string_view>

namespace vesper {

using DiagnosticSink = std::function<void(std::string_view text)>;

// Installs the process-wide sink; an empty function silences tracing.
void SetDiagnosticSink(DiagnosticSink sink);

// printf-style; the text is passed to the sink as formatted (callers add "\n" where the
// original text has one).
void DiagTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vesper
