/*
 * Implements the small directive formatter, then builds the server string with it in two passes:
 * the device-dependent tail is formatted first and then inserted as the final %s of the
 * flag-and-version template.
 */
#include "script/capabilities.h"

namespace vesper {

std::string FormatDirectives(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A lone '%' at the very end of the format is copied literally, so "50%" stays "50%".
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char d = format[++i];
    if (d == '%') {
      out += '%';
      continue;
    }
    // Unknown directives are echoed whole and take no argument, so "%x" prints "%x".
    if (d != 'b' && d != 'd' && d != 's') {
      out += '%';
      out += d;
      continue;
    }
    // Once the arguments run out, a directive prints nothing; a kind mismatch below still uses up
    // its argument.
    if (next >= args.size()) continue;
    const FormatArg& a = args[next++];
    if (d == 'b' && std::holds_alternative<bool>(a)) out += std::get<bool>(a) ? 't' : 'f';
    if (d == 'd' && std::holds_alternative<int64_t>(a)) out += std::to_string(std::get<int64_t>(a));
    if (d == 's' && std::holds_alternative<std::string_view>(a)) out += std::get<std::string_view>(a);
  }
  return out;
}

std::string BuildServerString(const DeviceReadings& device) {
  const FormatArg tailArgs[] = {std::string_view(kCapabilitiesManufacturer),
                                int64_t{device.screenWidth},
                                int64_t{device.screenHeight},
                                int64_t{72},
                                std::string_view("color"),
                                std::string_view("1.0"),
                                std::string_view("point"),
                                std::string_view(device.os),
                                std::string_view(device.language)};
  // Argument text is never scanned for directives again, so a '%' inside the os or language text
  // passes through unchanged.
  const std::string tail = FormatDirectives("&M=%s&R=%dx%d&DP=%d&COL=%s&AR=%s&I=%s&OS=%s&L=%s", tailArgs);
  // The ten flags: audio, streaming audio, streaming video, embedded video, MP3, audio
  // encoder, video encoder, accessibility, printing, debugger; then the version in
  // pieces and the tail.
  const FormatArg args[] = {true, true, true, true, true, true, true, false, false, false,
                            std::string_view("WINCE"), std::string_view("%20"), int64_t{6},
                            std::string_view("%2C"), int64_t{0}, std::string_view("%2C"),
                            int64_t{82}, std::string_view("%2C"), int64_t{0},
                            std::string_view(tail)};
  // The version pieces are joined with %20 and %2C, which gives V=WINCE%206%2C0%2C82%2C0 followed
  // directly by the tail.
  return FormatDirectives(
      "A=%b&SA=%b&SV=%b&EV=%b&MP3=%b&AE=%b&VE=%b&ACC=%b&PR=%b&DEB=%b&V=%s%s%d%s%d%s%d%s%d%s", args);
}

}  // namespace vesper
