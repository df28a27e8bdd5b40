// "HQCommand:" requests that movies send to the host, and the checks that keep them safe:
// which programs "exec" may start and which addresses go to the browser.
#pragma once

#include <string>

#include "base/error.h"

namespace vesper {

// What a host does for each command; the desktop and headless hosts implement it.
class HostCommandTarget {
 public:
  virtual ~HostCommandTarget() = default;
  virtual void Quit() = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual void SetAllowScale(bool allow) = 0;
  virtual void SetSoftInputPanel(bool raised) = 0;
  // `name` has passed IsSafeProgramName.
  virtual void ExecProgram(const std::string& name) = 0;
  virtual void SetShowMenu(bool show) = 0;
  virtual void SetTrapAllKeys(bool trap) = 0;
};

// A number is true when non-zero; otherwise "true" or "yes" in any case.
bool TruthValue(const std::string& argument);

// Letters, digits, "." and "_" only, not empty, and not "." or "..".
bool IsSafeProgramName(const std::string& name);

// Starts `name` (already checked with IsSafeProgramName) from the folder "hqcommand"
// beside the player executable, with no arguments and no shell.
Status ExecFromHqCommandFolder(const std::string& executableDir, const std::string& name);

// Dispatches one command (names compare without regard to case). Returns whether the
// command is one of the host's.
bool DispatchHostCommand(HostCommandTarget& target, const std::string& command,
                         const std::string& argument);

// The address the browser is given for a getURL to a window: below version 6 the URL
// with "?" and the query appended when there is one; from 6 on the URL alone with a
// leading "file://" removed. Cut to 1199 characters.
std::string BrowserAddress(const std::string& url, const std::string& query, int version);

// Only http, https, ftp, mailto and file addresses (and plain absolute paths) are handed
// to the desktop's opener; anything else could name an arbitrary handler.
bool IsAllowedBrowserAddress(const std::string& address);

}  // namespace vesper
