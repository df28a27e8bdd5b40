// qmv-asm: builds a movie from the movie text form (the output of qmv-dump, or a
// hand-written source with script blocks).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "lib/action_text.h"
#include "lib/movie_text.h"
#include "lib/script_compiler.h"
#include "movie/movie_builder.h"

namespace {

// Printed to standard output for -h or --help, and to standard error when the source or a needed
// output is missing.
const char kHelp[] =
    "usage: qmv-asm SOURCE -o MOVIE [--compress]\n"
    "       qmv-asm --script FILE [-o MOVIE] [--version N]\n"
    "\n"
    "Builds MOVIE from SOURCE, a movie in the text form that qmv-dump prints (see\n"
    "docs/movie-text-form.md). Action blocks hold action records or script { } blocks of\n"
    "the script language, which are compiled in place.\n"
    "\n"
    "  -o MOVIE      the movie to write\n"
    "  --compress    write a compressed (ZVQ) movie whatever the source says\n"
    "  --script FILE compile FILE, a script-language program: with -o, into a movie of\n"
    "                one frame whose actions are the program; without, print the actions\n"
    "  --version N   the movie version the script is compiled for (default 6)\n"
    "  -h, --help    show this help\n"
    "\n"
    "Errors name the line and column of SOURCE. Exit status: 0 done, 1 error in the\n"
    "source, 2 usage or file error.\n";

// "-" reads all of standard input; any other path is read whole in binary mode. False only when
// the file cannot be opened.
bool ReadFile(const std::string& path, std::string* text) {
  if (path == "-") {
    std::stringstream ss;
    ss << std::cin.rdbuf();
    *text = ss.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  bool script = false, compress = false;
  int version = 6;
  // A -o or --version with no value after it falls through to the unknown-option error, since it
  // starts with '-'.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--script") {
      script = true;
    } else if (arg == "--compress") {
      compress = true;
    } else if (arg == "--version" && i + 1 < argc) {
      version = std::atoi(argv[++i]);
      if (version < 1 || version > 255) {
        std::fprintf(stderr, "qmv-asm: --version takes 1..255\n");
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::fprintf(stderr, "qmv-asm: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    } else if (input.empty()) {
      input = arg;
    } else {
      std::fprintf(stderr, "qmv-asm: one source at a time (see --help)\n");
      return 2;
    }
  }
  // -o is required except with --script, which without -o prints the compiled actions instead.
  if (input.empty() || (!script && output.empty())) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  std::string text;
  if (!ReadFile(input, &text)) {
    std::fprintf(stderr, "qmv-asm: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
    return 2;
  }
  vesper::tools::MovieAssembly result;
  // Script mode with no output: compile with appendEnd set and print the disassembly; no file is
  // written.
  if (script && output.empty()) {
    vesper::tools::ScriptOptions options;
    options.version = version;
    options.appendEnd = true;
    vesper::tools::ScriptResult compiled = vesper::tools::CompileScript(text, options);
    if (!compiled.ok) {
      // The error is prefixed with the source name and a colon.
      std::fprintf(stderr, "%s:%s\n", input.c_str(), compiled.error.c_str());
      return 1;
    }
    std::fputs(vesper::tools::DisassembleActions(compiled.bytes).c_str(), stdout);
    return 0;
  }
  result = script ? vesper::tools::AssembleScriptMovie(text, version) : vesper::tools::AssembleMovie(text);
  if (!result.ok) {
    std::fprintf(stderr, "%s:%s\n", input.c_str(), result.error.c_str());
    return 1;
  }
  // Only a result whose first byte is 'K' is packed: its first 8 bytes are kept with 'K' changed
  // to 'Z', and everything after them is zlib-compressed and appended. Any other result, or one
  // shorter than 8 bytes, is written unchanged.
  if (compress && result.bytes.size() >= 8 && result.bytes[0] == 'K') {
    std::vector<uint8_t> packed(result.bytes.begin(), result.bytes.begin() + 8);
    packed[0] = 'Z';
    std::vector<uint8_t> z = vesper::ZlibCompress(result.bytes.data() + 8, result.bytes.size() - 8);
    packed.insert(packed.end(), z.begin(), z.end());
    result.bytes = std::move(packed);
  }
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(result.bytes.data()), static_cast<std::streamsize>(result.bytes.size()));
  // Checked after the write, so a failed open and a failed write are both reported with exit
  // status 2.
  if (!out) {
    std::fprintf(stderr, "qmv-asm: cannot write %s\n", output.c_str());
    return 2;
  }
  return 0;
}
