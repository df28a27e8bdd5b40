/*
 * Reads Linux facts for the system capabilities: the kernel version from uname, the language from
 * locale variables, the battery from power-supply files, memory from sysinfo, free space from
 * statvfs and the owner's name from the account database. Parsing is kept separate from reading,
 * so each parser and BatteryPercent's folder can be fed fixed input; PosixSystemReadings joins the
 * readers to their real sources.
 */
#include "platform/posix/system_readings.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/ascii.h"
#include "platform/posix/posix_sockets.h"

namespace vesper {

namespace {

// A missing or unreadable file yields an empty string, which never equals the values the callers
// compare against.
std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

std::string LowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

const char* EnvOrNull(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset.
  return v && *v ? v : nullptr;
}

}  // namespace

std::string OsVersionFromRelease(std::string_view release) {
  auto number = [&](size_t& i) {
    size_t start = i;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') ++i;
    return std::string(release.substr(start, i - start));
  };
  size_t i = 0;
  std::string major = number(i);
  // For "6.1.0-13-amd64", major "6", then the dot, then minor "1" give "6.1"; "6" alone or "6.x"
  // gives "0.0".
  if (major.empty() || i >= release.size() || release[i] != '.') return "0.0";
  ++i;
  std::string minor = number(i);
  if (minor.empty()) return "0.0";
  return major + "." + minor;
}

std::string SystemOsVersion() {
  struct utsname u;
  if (uname(&u) != 0) return "0.0";
  return OsVersionFromRelease(u.release);
}

std::string LanguageCodeFromLocale(std::string_view locale) {
  // "ll_CC.charset@modifier": language ll, country CC.
  size_t end = locale.find_first_of(".@");
  std::string_view name = locale.substr(0, end);
  // Both "_" and "-" separate language from country, and case is folded, so "EN-gb" gives "en-UK".
  size_t sep = name.find_first_of("_-");
  std::string lang = LowerCopy(name.substr(0, sep));
  std::string country = sep == std::string_view::npos ? std::string() : LowerCopy(name.substr(sep + 1));
  // The portable locale prints its messages in English.
  if (lang == "c" || lang == "posix") return "en";
  if (lang == "zh") {
    if (country == "tw" || country == "hk") return "zh-TW";
    if (country == "cn" || country == "sg") return "zh-CN";
    return "zh";
  }
  if (lang == "en") {
    if (country == "us") return "en-US";
    if (country == "gb" || country == "uk") return "en-UK";
    return "en";
  }
  // Both Norwegian language codes map to the one code "no".
  if (lang == "nb" || lang == "nn") return "no";
  static constexpr const char* kPlain[] = {"cs", "da", "de", "es", "fi", "fr", "hu", "it", "ja",
                                           "ko", "nl", "no", "pl", "pt", "ru", "sv", "tr"};
  for (const char* code : kPlain)
    if (lang == code) return lang;
  // Anything else, including an empty locale, gives "xu".
  return "xu";
}

std::string UserLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = EnvOrNull(name)) return v;
  return "C";
}

std::optional<double> BatteryPercent(const std::string& powerSupplyDir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(powerSupplyDir, ec);
  if (ec) return std::nullopt;
  std::optional<double> charge;
  // Any online mains supply ends the search with none, even after a battery has been read;
  // otherwise the first battery with a valid capacity is kept.
  for (const auto& entry : it) {
    const std::string type = ReadFirstLine(entry.path() / "type");
    if (type == "Mains") {
      if (ReadFirstLine(entry.path() / "online") == "1") return std::nullopt;
    } else if (type == "Battery" && !charge) {
      const std::string capacity = ReadFirstLine(entry.path() / "capacity");
      char* end = nullptr;
      // end must reach the end of the string: "85" is accepted, while "85%" or an empty file is
      // not.
      long value = std::strtol(capacity.c_str(), &end, 10);
      // 255 is how a battery says its charge is unknown.
      if (!capacity.empty() && end && *end == '\0' && value >= 0 && value < 255) charge = double(value);
    }
  }
  return charge;
}

double RamAvailableKb() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  // freeram counts units of mem_unit bytes and is widened to 64 bits before multiplying; >> 10
  // divides by 1024, so 8 GiB gives 8388608.
  unsigned long long bytes = static_cast<unsigned long long>(info.freeram) * info.mem_unit;
  return static_cast<double>(bytes >> 10);
}

std::optional<double> StorageAvailableKb(const std::string& path) {
  struct statvfs fs;
  if (path.empty() || statvfs(path.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts blocks available to unprivileged users, each f_frsize bytes. The empty path
  // DataFolder returns without HOME gives none.
  unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return static_cast<double>(bytes >> 10);
}

std::string DataFolder() {
  std::error_code ec;
  if (const char* xdg = EnvOrNull("XDG_DATA_HOME"); xdg && std::filesystem::is_directory(xdg, ec)) return xdg;
  if (const char* home = EnvOrNull("HOME")) {
    std::string share = std::string(home) + "/.local/share";
    if (std::filesystem::is_directory(share, ec)) return share;
    // When HOME is set but has no ~/.local/share, the home folder itself is used.
    return home;
  }
  return {};
}

std::string CutToCharacters(std::string_view utf8, size_t maxCharacters) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Each byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      if (count == maxCharacters) return std::string(utf8.substr(0, i));
      ++count;
    }
  }
  return std::string(utf8);
}

std::optional<std::string> OwnerName() {
  // The entry's strings go into a fixed 16 KB buffer; if they do not fit, getpwuid_r fails and the
  // result is none.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  std::string name = found->pw_gecos ? found->pw_gecos : "";
  // A field with no comma is kept whole, because find then returns npos.
  name = name.substr(0, name.find(','));  // the full name is the first field
  if (name.empty() && found->pw_name) name = found->pw_name;
  if (name.empty()) return std::nullopt;
  return CutToCharacters(name, 35);
}

bool PosixSystemReadings::NetworkAvailable() { return ProbeNetworkReachable(); }

}  // namespace vesper
