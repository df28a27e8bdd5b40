// The vesper command line: options, then at most one movie path or URL.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesper {

struct CommandLine {
  bool headless = false;
  std::optional<int> frames;  // stop after this many frame ticks
  std::optional<int> width, height;
  std::string quality;  // "low", "medium", "high" or "best"; empty keeps the default
  bool trace = false;
  std::string snapshotPath;
  std::string pngDir;
  bool dumpTree = false;
  bool deviceFonts = false;  // static text drawn with installed faces where it allows
  std::string logPath;
  std::string eventsPath;
  std::string wavPath;
  int pixelFormat = 7;       // headless off-screen buffer format, 0..8
  bool slowScriptContinue = false;  // headless answer to the slow-script question
  bool registerFileTypes = false;   // --register: install the desktop file types and exit
  std::string movie;  // path or URL; empty when none was given
  bool help = false;
};

// Parses argv[1..]. On a malformed command line returns nothing and sets `error` to one
// line naming the problem.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

// One pair of surrounding double quotes is stripped from the movie argument.
std::string StripOneQuotePair(const std::string& s);

extern const char kUsageText[];

}  // namespace vesper
