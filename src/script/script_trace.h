#pragma once
// Where the text of the trace action (and later the trace function) goes. The player
// prints nothing unless started with --trace, which installs a sink that writes each
// text as one line on standard output.

#include <functional>
#include <string_view>

namespace vesper {

using ScriptTraceSink = std::function<void(std::string_view text)>;

// Process-wide; an empty function silences trace output.
void SetScriptTraceSink(ScriptTraceSink sink);
void ScriptTrace(std::string_view text);

}  // namespace vesper
