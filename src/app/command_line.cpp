/*
 * Turns the argument list into a CommandLine. Each recognised option sets one field, and an option
 * that takes a value consumes the next argument. Values are checked for range or allowed words
 * before the parse succeeds. The first word that does not start with two dashes becomes the movie,
 * with one surrounding pair of quotes removed, and a second such word is an error. Any error stops
 * the parse, returns no CommandLine and leaves a one-line message in the caller's string.
 */
#include "app/command_line.h"

#include <charconv>

#include "platform/headless/headless_host.h"

namespace vesper {

// Each option here matches a branch of ParseCommandLine only by hand; the slice constant is the
// one figure that a compile-time check ties to the code.
const char kUsageText[] =
    "usage: vesper [options] [MOVIE-OR-URL]\n"
    "  --headless          no window and no audio device; a virtual clock\n"
    "  --frames N          stop after N frame ticks\n"
    "  --size WxH          client area in pixels\n"
    "  --quality Q         low, medium, high or best\n"
    "  --trace             print script trace output\n"
    "  --device-fonts      draw static text with installed faces where its fonts allow\n"
    "  --snapshot FILE     write the window contents as PNG when the run ends\n"
    "  --png DIR           write a PNG after every drawn frame\n"
    "  --dump-tree         print the display tree when the run ends: one line per node,\n"
    "                      indented two spaces per nesting level:\n"
    "                      depth=D id=ID kind=KIND name=NAME|- matrix=A,B,C,D,TX,TY\n"
    "                      cxform=0|1 clip=CLIPDEPTH ratio=RATIO\n"
    "                      (A-D in 1/65536, TX TY in twips; cxform 1 = colour transform set;\n"
    "                      KIND: shape bitmap button font text sound sprite morph edittext\n"
    "                      video import movie level)\n"
    "  --log FILE          write diagnostic trace texts to FILE\n"
    "  --events FILE       pointer and key events to inject (headless), one a line:\n"
    "                        FRAME down X Y     press the pointer at window pixel X Y\n"
    "                        FRAME move X Y     move the pointer there\n"
    "                        FRAME up X Y       release the pointer there\n"
    "                        FRAME leave        the pointer leaves the window\n"
    "                        FRAME keydown KEY  press a key\n"
    "                        FRAME keyup KEY    release a key\n"
    "                        FRAME key KEY      press and release a key\n"
    "                        FRAME char TEXT    type TEXT, the rest of the line\n"
    "                      FRAME counts frame ticks from 0: a frame's events are delivered\n"
    "                      in file order just before its tick. KEY is a virtual-key number\n"
    "                      (1-255), a letter or digit, or one of left right up down enter\n"
    "                      space tab escape backspace delete home end pageup pagedown shift\n"
    "                      control f1..f15. # starts a comment (so TEXT cannot hold #);\n"
    "                      blank lines are skipped. Example:\n"
    "                        0 move 10 10\n"
    "                        1 down 10 10    # press on whatever is at 10,10\n"
    "                        2 up 10 10\n"
    "                        3 key enter\n"
    "                        4 keydown shift\n"
    "                        4 char Hello\n"
    "                        5 keyup shift\n"
    "                        6 leave\n"
    "  --wav FILE          write the mixed sound output as WAV\n"
    "  --pixel-format N    pixel format of the headless window buffer, 0 to 8 (default 7)\n"
    "  --slow-script A     headless answer to the slow-script question: abort (default) or\n"
    "                      continue. The question comes when one script run has taken\n"
    "                      20 s of script time; headless runs count each 65,536 actions\n"
    "                      as 50 ms of it (the virtual clock stands still while scripts\n"
    "                      run), so a movie stops at the same action on every machine\n"
    "  --register          make the desktop open .qmv and .nmb files with this player\n";

// The slow-script lines of the usage text state the headless script slice.
static_assert(HeadlessHost::kScriptSliceMs == 50);

namespace {

// Succeeds only when the whole string is one decimal integer with an optional leading minus.
// from_chars stops at the first non-digit, so '12x' fails because p stops short of end, and '',
// '+5' and ' 5' fail with an error code. A value outside int range fails with result_out_of_range
// and leaves out unchanged.
bool ParseInt(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

// Strips only when both ends are quotes and there are at least two characters: '"a"' gives 'a' and
// '""' gives an empty string, while '"' or '"a' come back unchanged. Quotes inside are kept.
std::string StripOneQuotePair(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Later copies of the same option overwrite earlier ones, so --frames 5 --frames 9 gives 9. The
// loop stops at the first error, so the arguments after it are never examined.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the following argument as the option's value and advances i past it, so the loop's own
    // ++i lands on the word after the value. At the end of the list it fills error and reports
    // failure. The value is taken as it stands even if it starts with dashes, so '--log --trace'
    // logs to a file named --trace.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      cl.headless = true;
    } else if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--frames") {
      int n = 0;
      if (!value(v)) return std::nullopt;
      // A count of 0 is accepted; negative counts and trailing text such as '10s' are refused.
      if (!ParseInt(v, n) || n < 0) {
        error = "--frames needs a count of 0 or more, not '" + v + "'";
        return std::nullopt;
      }
      cl.frames = n;
    } else if (a == "--size") {
      if (!value(v)) return std::nullopt;
      // Splits at the first lowercase x, so '800x600' gives 800 and 600. '800X600' has no split
      // point, and '800x' or 'x600' leave one side empty, which ParseInt rejects; '800x600x2'
      // fails on its second part.
      size_t x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(v.substr(0, x), w) ||
          !ParseInt(v.substr(x + 1), h) || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        error = "--size needs WxH with each side from 1 to 16384, not '" + v + "'";
        return std::nullopt;
      }
      cl.width = w;
      cl.height = h;
    } else if (a == "--quality") {
      // The value is stored before it is checked, which does no harm because a bad value returns
      // nothing. Matching is case-sensitive, so 'High' is refused.
      if (!value(cl.quality)) return std::nullopt;
      if (cl.quality != "low" && cl.quality != "medium" && cl.quality != "high" &&
          cl.quality != "best") {
        error = "--quality must be low, medium, high or best, not '" + cl.quality + "'";
        return std::nullopt;
      }
    } else if (a == "--trace") {
      cl.trace = true;
    } else if (a == "--dump-tree") {
      cl.dumpTree = true;
    } else if (a == "--device-fonts") {
      cl.deviceFonts = true;
    } else if (a == "--snapshot") {
      if (!value(cl.snapshotPath)) return std::nullopt;
    } else if (a == "--png") {
      if (!value(cl.pngDir)) return std::nullopt;
    } else if (a == "--log") {
      if (!value(cl.logPath)) return std::nullopt;
    } else if (a == "--events") {
      if (!value(cl.eventsPath)) return std::nullopt;
    } else if (a == "--pixel-format") {
      if (!value(v)) return std::nullopt;
      // ParseInt writes straight into cl.pixelFormat; only a parse that also passes the 0 to 8
      // range check returns it.
      if (!ParseInt(v, cl.pixelFormat) || cl.pixelFormat < 0 || cl.pixelFormat > 8) {
        error = "--pixel-format needs a format code from 0 to 8, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--slow-script") {
      if (!value(v)) return std::nullopt;
      if (v != "abort" && v != "continue") {
        error = "--slow-script must be abort or continue, not '" + v + "'";
        return std::nullopt;
      }
      // Only the exact word continue sets the flag; abort leaves it false.
      cl.slowScriptContinue = v == "continue";
    } else if (a == "--register") {
      cl.registerFileTypes = true;
    } else if (a == "--wav") {
      if (!value(cl.wavPath)) return std::nullopt;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (cl.movie.empty()) {
      cl.movie = StripOneQuotePair(a);
    } else {
      // A second positional word is refused, not ignored.
      error = "only one movie may be given";
      return std::nullopt;
    }
  }
  return cl;
}

}  // namespace vesper
