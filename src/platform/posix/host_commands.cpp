/*
 * Parses and dispatches the host commands that movies send, and checks the names and addresses
 * they carry. DispatchHostCommand maps each known name to one call on the target, reading on/off
 * arguments through TruthValue and letting exec through only for names IsSafeProgramName accepts.
 * BrowserAddress and IsAllowedBrowserAddress shape and filter addresses bound for the browser.
 */
#include "platform/posix/host_commands.h"

#include <cctype>
#include <cstdlib>

#include "base/ascii.h"
#include "platform/posix/process_launch.h"

namespace vesper {

// A whole-string number decides by being non-zero, so "0.0" is false and "2" true; "1x" is not a
// whole number, falls through to the word test and is false.
bool TruthValue(const std::string& argument) {
  if (!argument.empty()) {
    const char* begin = argument.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end != begin && *end == '\0') return v != 0;
  }
  return AsciiEqualsIgnoreCase(argument, "true") || AsciiEqualsIgnoreCase(argument, "yes");
}

bool IsSafeProgramName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '.' && c != '_') return false;
  }
  return true;
}

Status ExecFromHqCommandFolder(const std::string& executableDir, const std::string& name) {
  if (!IsSafeProgramName(name)) return Error{"not a program name: '" + name + "'"};
  return SpawnProgram(executableDir + "/hqcommand/" + name, {});
}

bool DispatchHostCommand(HostCommandTarget& target, const std::string& command,
                         const std::string& argument) {
  auto is = [&](const char* name) { return AsciiEqualsIgnoreCase(command, name); };
  if (is("quit")) {
    target.Quit();
  } else if (is("fullscreen")) {
    target.SetFullScreen(TruthValue(argument));
  } else if (is("allowscale")) {
    target.SetAllowScale(TruthValue(argument));
  } else if (is("_sip")) {
    target.SetSoftInputPanel(TruthValue(argument));
  } else if (is("exec")) {
    // An unsafe name is dropped without a word, yet the command still counts as handled.
    if (IsSafeProgramName(argument)) target.ExecProgram(argument);
  } else if (is("showmenu")) {
    target.SetShowMenu(TruthValue(argument));
  } else if (is("trapallkeys")) {
    target.SetTrapAllKeys(TruthValue(argument));
  } else {
    return false;
  }
  return true;
}

std::string BrowserAddress(const std::string& url, const std::string& query, int version) {
  std::string address;
  if (version < 6) {
    address = query.empty() ? url : url + "?" + query;
  } else {
    address = url;
    if (address.compare(0, 7, "file://") == 0) address = address.substr(7);
  }
  if (address.size() > 1199) address.resize(1199);
  return address;
}

bool IsAllowedBrowserAddress(const std::string& address) {
  if (address.empty()) return false;
  if (address[0] == '/') return true;  // a local file ("file://" already removed)
  for (const char* scheme : {"http:", "https:", "ftp:", "mailto:", "file:"}) {
    std::string_view s(scheme);
    // At least one character must follow the scheme, so a bare "http:" is refused.
    if (address.size() > s.size() && AsciiEqualsIgnoreCase(address.substr(0, s.size()), s)) {
      return true;
    }
  }
  return false;
}

}  // namespace vesper
