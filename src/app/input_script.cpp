/*
 * Turns an events file into ScriptedEvent records and maps key names to virtual-key numbers. Lines
 * are read one by one, cut at '#', and skipped when empty. The first malformed line stops parsing
 * with an error naming its 1-based number, so the result is either every event in file order or
 * none.
 */
#include "app/input_script.h"

#include <charconv>
#include <sstream>

#include "app/key_translation.h"
#include "base/ascii.h"

namespace vesper {

namespace {

// True only when the whole string is an integer in [min, max]; "12x" fails because from_chars
// stops short of the end.
bool ParseNumber(const std::string& s, int& out, int min, int max) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= min && out <= max;
}

}  // namespace

int VirtualKeyFromName(const std::string& name) {
  if (name.size() == 1) {
    char c = AsciiToUpper(name[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  struct Named {
    const char* name;
    int vk;
  };
  static constexpr Named kNames[] = {
      {"left", kVkLeft},     {"right", kVkRight},   {"up", kVkUp},         {"down", kVkDown},
      {"enter", kVkReturn},  {"space", kVkSpace},   {"tab", kVkTab},       {"escape", kVkEscape},
      {"backspace", kVkBack}, {"delete", kVkDelete}, {"home", kVkHome},     {"end", kVkEnd},
      {"pageup", kVkPrior},  {"pagedown", kVkNext}, {"shift", kVkShift},   {"control", kVkControl},
  };
  for (const Named& n : kNames) {
    if (AsciiEqualsIgnoreCase(name, n.name)) return n.vk;
  }
  int f = 0;
  // Function keys: "F3" parses 3 and gives kVkF1 + 2, while "f0" and "f16" fail the 1..15 range
  // and fall through to 0.
  if (name.size() >= 2 && AsciiToLower(name[0]) == 'f' && ParseNumber(name.substr(1), f, 1, 15)) {
    return kVkF1 + f - 1;
  }
  return 0;
}

Result<std::vector<ScriptedEvent>> ParseInputScript(const std::string& text) {
  std::vector<ScriptedEvent> events;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string frame, kind;
    if (!(words >> frame)) continue;
    // Blank and comment lines still count, so the number in the message matches the file.
    auto fail = [&](const std::string& what) {
      return Error{"events line " + std::to_string(lineNo) + ": " + what};
    };
    ScriptedEvent e;
    if (!ParseNumber(frame, e.frame, 0, 1 << 30)) return fail("a frame number must come first");
    if (!(words >> kind)) return fail("an event kind must follow the frame number");
    std::string a, b;
    if (kind == "down" || kind == "move" || kind == "up") {
      e.kind = kind == "down" ? ScriptedEvent::Kind::Down
               : kind == "move" ? ScriptedEvent::Kind::Move
                                : ScriptedEvent::Kind::Up;
      if (!(words >> a >> b) || !ParseNumber(a, e.x, -100000, 100000) ||
          !ParseNumber(b, e.y, -100000, 100000)) {
        return fail(kind + " needs two pixel coordinates");
      }
      events.push_back(e);
    } else if (kind == "leave") {
      e.kind = ScriptedEvent::Kind::Leave;
      events.push_back(e);
    } else if (kind == "keydown" || kind == "keyup" || kind == "key") {
      if (!(words >> a)) return fail(kind + " needs a key");
      // Numbers 1..255 are taken as virtual keys, so "7" is key 7, not the digit key. "0" fails
      // that range and becomes the digit key 48 by name.
      if (!ParseNumber(a, e.virtualKey, 1, 255)) e.virtualKey = VirtualKeyFromName(a);
      if (e.virtualKey == 0) return fail("unknown key '" + a + "'");
      // "key" emits a KeyDown and then a KeyUp in the same frame, while keydown and keyup emit one
      // event each.
      if (kind != "keyup") {
        e.kind = ScriptedEvent::Kind::KeyDown;
        events.push_back(e);
      }
      if (kind != "keydown") {
        e.kind = ScriptedEvent::Kind::KeyUp;
        events.push_back(e);
      }
    } else if (kind == "char") {
      // The rest of the line, inner spaces included, is the text; only its leading spaces are
      // dropped.
      std::getline(words, a);
      size_t start = a.find_first_not_of(' ');
      if (start == std::string::npos) return fail("char needs text");
      e.kind = ScriptedEvent::Kind::Char;
      e.text = a.substr(start);
      events.push_back(e);
    } else {
      return fail("unknown event kind '" + kind + "'");
    }
  }
  return events;
}

}  // namespace vesper
