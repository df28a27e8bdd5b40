// The script compiler and the action text form on arbitrary text: errors are values,
// never crashes; assembled actions disassemble and reassemble to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/action_text.h"
#include "lib/script_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vesper::tools::ScriptResult compiled = vesper::tools::CompileScript(text);
  vesper::tools::ActionBytesResult assembled = vesper::tools::AssembleActions(text);
  for (const auto* bytes : {compiled.ok ? &compiled.bytes : nullptr, assembled.ok ? &assembled.bytes : nullptr}) {
    if (!bytes) continue;
    vesper::tools::ActionBytesResult again = vesper::tools::AssembleActions(vesper::tools::DisassembleActions(*bytes));
    if (!again.ok || again.bytes != *bytes) std::abort();
  }
  // Any bytes disassemble to text that assembles back to them.
  std::vector<uint8_t> raw(data, data + size);
  vesper::tools::ActionBytesResult back = vesper::tools::AssembleActions(vesper::tools::DisassembleActions(raw));
  if (!back.ok || back.bytes != raw) std::abort();
  return 0;
}
