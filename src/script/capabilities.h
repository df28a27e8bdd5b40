#pragma once
// System.capabilities: the fixed values of this player and the server string, a query
// text that describes them, built with the player's own small formatter.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "script/player_facts.h"

namespace vesper {

inline constexpr char kCapabilitiesVersion[] = "WINCE 6,0,82,0";
inline constexpr char kCapabilitiesManufacturer[] = "Quillon Windows CE";

// One argument of FormatDirectives: a flag for "%b", a number for "%d", a text for "%s".
using FormatArg = std::variant<bool, int64_t, std::string_view>;

// Replaces each directive with the next argument: "%b" prints t or f, "%d" a decimal,
// "%s" the text; "%%" prints one "%". A directive whose argument is missing or of
// another kind prints nothing; other characters after "%" are copied as they are.
std::string FormatDirectives(std::string_view format, std::span<const FormatArg> args);

// The server string for these readings: the ten capability flags, the version, then
// manufacturer, screen size, dpi, colour, aspect ratio, input, os and language (values
// inserted without escaping).
std::string BuildServerString(const DeviceReadings& device);

}  // namespace vesper
