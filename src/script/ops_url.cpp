// GetURL, GetURL2 and the variable encoding they share with data loading.

#include "script/action_ops.h"
#include "base/ascii.h"
#include "script/conversions.h"
#include "script/native_table.h"
#include "script/string_units.h"

namespace vesper {

namespace {

// Letters and digits pass through, space becomes '+', and every other byte becomes %XX in
// upper-case hex. For example, "a b/" becomes "a+b%2F". With codepage set, the text is converted
// from UTF-8 before encoding.
void EncodeText(std::string_view text, bool codepage, std::string& out) {
  std::string converted;
  if (codepage) {
    converted = Utf8ToCodePage(text);
    text = converted;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    uint8_t c = uint8_t(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Matches "_level" in any case followed by one or more digits, with at most one trailing '/'.
// "_level0/" matches; "_level" and "_levelx" do not.
bool IsLevelName(std::string_view window) {
  if (!AsciiStartsWithIgnoreCase(window, "_level")) return false;
  std::string_view rest = window.substr(6);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return false;
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  return true;
}

void QueueRequest(OpState& s, std::string url, std::string window, std::string body, uint8_t flags) {
  UrlRequest r;
  r.url = std::move(url);
  r.window = std::move(window);
  r.body = std::move(body);
  r.flags = flags;
  s.in.stage().QueueUrlRequest(std::move(r));
}

}  // namespace

// Appends name=value pairs joined by '&'. The first pair is decided by whether buffer already
// holds '=', '&' or '?'; when get is set it is preceded by '?'. Empty names, names starting with
// '$' and DontEnum properties are skipped.
void EncodeVariables(ScriptRuntime& rt, ScriptObject* object, bool get, bool codepage, std::string& buffer) {
  if (!object) return;
  bool first = buffer.find_first_of("=&?") == std::string::npos;
  ScriptValue hold = ScriptValue::Object(object);
  // Names first: converting values can run script that changes the table.
  std::vector<std::string> names;
  for (PropertyRecord* r = object->properties.first(); r; r = r->next) {
    if (r->name.empty() || r->name[0] == '$' || (r->flags & DontEnum)) continue;
    names.push_back(r->name);
  }
  for (const std::string& name : names) {
    // Looking the name up again drops any property removed while earlier values were converted.
    PropertyRecord* r = object->properties.Find(name);
    if (!r) continue;
    ScriptValue value = r->value;
    if (first) {
      first = false;
      if (get) buffer += '?';
    } else {
      buffer += '&';
    }
    EncodeText(name, codepage, buffer);
    buffer += '=';
    EncodeText(ToString(rt, value), codepage, buffer);
  }
}

void OpGetURL(OpState& s) {
  size_t pos = 0;
  std::string_view url, window;
  if (!ReadActionString(s.operands, s.operandLength, &pos, &url)) return;
  if (!ReadActionString(s.operands, s.operandLength, &pos, &window)) window = {};
  QueueRequest(s, std::string(url), std::string(window), std::string(), 0);
}

void OpGetURL2(OpState& s) {
  if (s.operandLength < 1) return;
  uint8_t flags = s.operands[0];
  // The window is popped first (op[0]) and the URL second (op[1]). The operand byte carries the
  // flags.
  std::string window(s.op[0].text);
  std::string url(s.op[1].text);
  if ((flags & kGetUrl2LoadTarget) && !window.empty()) {
    // A level name loads a whole level, so the load-target bit is cleared and the window is kept
    // as written.
    if (IsLevelName(window)) {
      flags &= uint8_t(~kGetUrl2LoadTarget);
    } else {
      ScriptClip* clip = s.target ? s.in.ResolveTargetClip(s.target, window) : nullptr;
      if (window == "/") {
        flags &= uint8_t(~kGetUrl2LoadTarget);
        // "/" means level 0 unless it resolves to a clip on another level; then that clip's slash
        // path is used.
        window = (!clip || clip->LevelNumber() == 0) ? "_level0" : s.in.TargetPathOf(clip, '/');
      } else {
        // A load target that resolves to no clip queues nothing.
        if (!clip) return;
        window = s.in.TargetPathOf(clip, '/');
        if (window == "/") window = "_level0";
        if (IsLevelName(window)) flags &= uint8_t(~kGetUrl2LoadTarget);
      }
    }
  }
  int method = flags & kGetUrl2MethodMask;
  std::string body;
  ScriptObject* vars = s.target ? s.target->Object() : nullptr;
  bool codepage = s.version >= 6 && UseCodepage(s.rt);
  // Method 1 appends the variables to the URL, and method 2 sends them as the body.
  if (method == 1 && vars) {
    std::string encoded;
    EncodeVariables(s.rt, vars, true, codepage, encoded);
    if (!encoded.empty()) {
      size_t scheme = url.find("://");
      if (scheme != std::string::npos && url.find('/', scheme + 3) == std::string::npos) url += '/';
      bool more = url.find_first_of("?=&") != std::string::npos;
      url += more ? "&" : "?";
      // encoded started empty, so the encoder put '?' before its first pair. Here the separator is
      // chosen from the URL instead.
      url += encoded.substr(1);  // the encoder's own leading '?'
    }
  } else if (method == 2 && vars) {
    EncodeVariables(s.rt, vars, false, codepage, body);
  }
  // A mailto: request never carries a body.
  if (AsciiStartsWithIgnoreCase(url, "mailto:")) body.clear();
  if ((flags & kGetUrl2LoadVariables) && !window.empty()) {
    ScriptClip* clip = s.target ? s.in.ResolveTargetClip(s.target, window) : nullptr;
    // Loading variables into a clip the script may not read and write queues nothing.
    if (clip && !s.rt.CanAccess(clip->Object(), AccessMode::ReadWrite)) return;
  }
  QueueRequest(s, std::move(url), std::move(window), std::move(body), flags);
}

}  // namespace vesper
