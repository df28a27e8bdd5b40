// What the machine says about itself, for System.capabilities and the player facts: the
// system's version and the user's language, power, memory, storage, the owner's name and
// whether a network is there. The POSIX backend reads Linux (platform/posix/); a player
// without one answers as a machine that reports nothing.
#pragma once

#include <optional>
#include <string>

namespace vesper {

class SystemReadings {
 public:
  virtual ~SystemReadings() = default;
  // "major.minor" of the running system.
  virtual std::string OsVersion() = 0;
  // The language code of the user's messages ("en", "de", "en-UK", "xu" for others).
  virtual std::string LanguageCode() = 0;
  // The battery charge in percent while on battery; none on mains power or unknown.
  virtual std::optional<double> BatteryPercent() = 0;
  virtual double RamAvailableKb() = 0;
  // Free space for the player's data, in KB; none when unreadable.
  virtual std::optional<double> StorageAvailableKb() = 0;
  // The owner's name in UTF-8 (at most 35 characters); none when there is none.
  virtual std::optional<std::string> OwnerName() = 0;
  // Whether a network connection is there, without sending anything.
  virtual bool NetworkAvailable() = 0;
};

}  // namespace vesper
