/*
 * Parses the arguments after the program name, then prints usage or runs the player and returns
 * its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/player_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  std::optional<vesper::CommandLine> cl = vesper::ParseCommandLine(args, error);
  if (!cl) {
    std::cerr << "vesper: " << error << "\n" << vesper::kUsageText;
    // A parse failure exits with 2 after the error and usage go to stderr.
    return 2;
  }
  if (cl->help) {
    std::cout << vesper::kUsageText;
    return 0;
  }
  return vesper::RunPlayer(*cl, std::cout, std::cerr);
}
