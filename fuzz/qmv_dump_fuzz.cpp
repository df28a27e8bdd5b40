// qmv-dump on arbitrary bytes: the dump never crashes, and whatever it prints as a
// readable uncompressed movie assembles back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/movie_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> file(data, data + size);
  vesper::tools::MovieDump dump = vesper::tools::DumpMovie(file);
  // Uncompressed movies come back byte for byte, damaged or not, once the header is there.
  if (size >= 8 && data[0] == 'K' && data[1] == 'V' && data[2] == 'Q') {
    vesper::tools::MovieAssembly back = vesper::tools::AssembleMovie(dump.text);
    if (!back.ok || back.bytes != file) std::abort();
  }
  return 0;
}
