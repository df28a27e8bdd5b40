// The platform services one player's scripting reads beyond its host: the machine's
// readings and the system code page. Whoever makes the player passes its backends
// (platform/posix/ on Linux); a missing service answers as a machine that reports
// nothing (language "en", no battery, owner or network, no memory or storage, and text
// that the code page cannot carry).
#pragma once

namespace vesper {

class CodePageConverter;
class SystemReadings;

struct PlatformServices {
  SystemReadings* readings = nullptr;
  CodePageConverter* codePage = nullptr;
};

}  // namespace vesper
