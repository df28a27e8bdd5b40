/*
 * Looks names up in the fixed clip event and property tables, ignoring ASCII case; -1 means no
 * match.
 */
#include "script/clip_names.h"

#include "base/ascii.h"

namespace vesper {

int MaskedClipEventIndex(std::string_view name) {
  // A cheap prefix check comes first: anything without a leading "on" skips the table scan.
  if (name.size() < 3 || AsciiToLower(name[0]) != 'o' || AsciiToLower(name[1]) != 'n') return -1;
  for (int i = 0; i < kMaskedClipEvents; ++i)
    if (AsciiEqualsIgnoreCase(name, kClipEventNames[i])) return i;
  return -1;
}

int ClipPropertyIndex(std::string_view name) {
  if (name.empty() || name[0] != '_') return -1;
  int i = 0;
  for (std::string_view n : kClipPropertyNames) {
    if (AsciiEqualsIgnoreCase(name, n)) return i;
    ++i;
  }
  return -1;
}

}  // namespace vesper
