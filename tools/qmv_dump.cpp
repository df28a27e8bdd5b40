// qmv-dump: prints a movie in the movie text form that qmv-asm reads back.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/movie_text.h"

namespace {

const char kHelp[] =
    "usage: qmv-dump [-o TEXT] MOVIE\n"
    "\n"
    "Prints MOVIE (a .qmv file, compressed or not) as text: the file and movie headers,\n"
    "then every tag with its fields, actions disassembled with labels. qmv-asm turns the\n"
    "text back into the same bytes.\n"
    "\n"
    "  -o TEXT    write the text to TEXT instead of standard output\n"
    "  -h, --help show this help\n"
    "\n"
    "A damaged or truncated movie is printed as far as it can be read; the first problem\n"
    "met is named on one line of standard error (the text notes every problem) and the\n"
    "exit status is 1.\n"
    "Exit status: 0 read cleanly, 1 damaged movie, 2 usage or file error.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  // A trailing -o without a value is reported as an unknown option.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::fprintf(stderr, "qmv-dump: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    } else if (input.empty()) {
      input = arg;
    } else {
      std::fprintf(stderr, "qmv-dump: one movie at a time (see --help)\n");
      return 2;
    }
  }
  if (input.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  // "-" reads the movie from standard input.
  if (input == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qmv-dump: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
      return 2;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The text is written whatever dump.ok() says; problems are reported only after it is out.
  vesper::tools::MovieDump dump = vesper::tools::DumpMovie(bytes);
  if (output.empty()) {
    // fwrite sends the text's bytes unchanged, including any zero bytes.
    std::fwrite(dump.text.data(), 1, dump.text.size(), stdout);
  } else {
    // Checked after the write, so an open failure and a write failure both give exit status 2 and
    // skip the problem report.
    std::ofstream out(output, std::ios::binary);
    out << dump.text;
    if (!out) {
      std::fprintf(stderr, "qmv-dump: cannot write %s\n", output.c_str());
      return 2;
    }
  }
  // One line names the first problem met; the text holds every problem as a comment.
  if (!dump.ok()) {
    // Counts the problems beyond the first, which appear only in the text; three problems print
    // the first and "(2 more noted in the text)".
    const size_t more = dump.problems.size() - 1;
    std::fprintf(stderr, "qmv-dump: %s: %s", input.c_str(), dump.problems.front().c_str());
    if (more > 0) std::fprintf(stderr, " (%zu more noted in the text)", more);
    std::fputc('\n', stderr);
  }
  // Exit 1 for a damaged movie even though its text was written.
  return dump.ok() ? 0 : 1;
}
