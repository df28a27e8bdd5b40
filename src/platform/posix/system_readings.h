// Linux readings behind System.capabilities: the system version, the user's language,
// power, memory, storage and the owner's name. Each reader takes its source (a locale
// string, a folder) so tests can point it at their own files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_readings.h"

namespace vesper {

// "major.minor" of a kernel release such as "6.1.0-13-amd64"; "0.0" when it has none.
std::string OsVersionFromRelease(std::string_view release);
// The running system's version (uname).
std::string SystemOsVersion();

// The language code of a POSIX locale name ("de_DE.UTF-8" -> "de", "en_GB" -> "en-UK",
// "zh_TW" -> "zh-TW", "C" -> "en"); "xu" for languages outside the table.
std::string LanguageCodeFromLocale(std::string_view locale);
// The locale the user's messages follow: LC_ALL, then LC_MESSAGES, then LANG.
std::string UserLocale();

// The charge in percent while the machine runs on battery with a known charge: some
// battery under `powerSupplyDir` reports a capacity below 255 and no mains supply is
// online. None on mains power or when nothing can be read.
std::optional<double> BatteryPercent(const std::string& powerSupplyDir = "/sys/class/power_supply");

// Available physical memory in KB (bytes >> 10).
double RamAvailableKb();
// Free space for this user on the file system holding `path`, in KB; none when unreadable.
std::optional<double> StorageAvailableKb(const std::string& path);
// The folder whose file system counts as the device's storage: the player's data folder
// ($XDG_DATA_HOME, else ~/.local/share), else the home folder.
std::string DataFolder();

// The owner's name: the full-name field of the user's account entry, else the login
// name; cut to 35 characters (UTF-8 code points). None when neither exists.
std::optional<std::string> OwnerName();
// The cut applied to the name: at most 35 code points, never splitting one.
std::string CutToCharacters(std::string_view utf8, size_t maxCharacters);

// The readings above for this machine and user; the network answer comes from the
// route table (ProbeNetworkReachable).
class PosixSystemReadings final : public SystemReadings {
 public:
  std::string OsVersion() override { return SystemOsVersion(); }
  std::string LanguageCode() override { return LanguageCodeFromLocale(UserLocale()); }
  std::optional<double> BatteryPercent() override { return vesper::BatteryPercent(); }
  double RamAvailableKb() override { return vesper::RamAvailableKb(); }
  std::optional<double> StorageAvailableKb() override { return vesper::StorageAvailableKb(DataFolder()); }
  std::optional<std::string> OwnerName() override { return vesper::OwnerName(); }
  bool NetworkAvailable() override;
};

}  // namespace vesper
