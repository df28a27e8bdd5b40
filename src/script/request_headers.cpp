// Request headers and GET data of the data-loading methods.

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "script/conversions.h"
#include "script/data_requests.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";

// Headers the player or the HTTP layer writes itself.
constexpr const char* kRefusedHeaders[] = {
    "Accept-Encoding", "Accept-Ranges", "Age", "Allow", "Allowed", "Authorization", "Charge-To",
    "Connection", "Content-Length", "Content-Location", "Content-Range", "ETag", "Host",
    "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate", "Proxy-Authorization",
    "Public", "Range", "Referer", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
    "Upgrade", "URI", "User-Agent", "Vary", "Via", "Warning", "WWW-Authenticate",
};
// Fails the build unless the list holds exactly 33 names.
static_assert(std::size(kRefusedHeaders) == 33);

// A script can set any length on the array; pairs are read from the elements that can
// exist, at most this many entries.
constexpr double kMaxHeaderEntries = 65536;

// Letters are tested after folding with 0x20; strchr also matches the terminating NUL, hence the c
// != 0 check.
bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool Refused(std::string_view name) {
  for (const char* refused : kRefusedHeaders)
    if (AsciiEqualsIgnoreCase(name, refused)) return true;
  return false;
}

// Rejects CR, LF and NUL so a value cannot end its line or start another header.
bool SafeValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

bool SafeHeaderPair(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!IsTokenChar(c)) return false;
  return SafeValue(value);
}

HeaderBlock BuildHeaderBlock(ScriptRuntime& rt, ScriptObject* object) {
  HeaderBlock block;
  block.contentType = kDefaultContentType;
  ScriptValue type;
  // Only a non-empty string without CR, LF or NUL replaces the default content type.
  if (rt.GetMember(object, "contentType", type) && type.IsString() && !type.text().empty() && SafeValue(type.text()))
    block.contentType = std::string(type.text());
  ScriptValue custom;
  if (!rt.GetMember(object, "_customHeaders", custom) || !custom.IsObject()) return block;
  ScriptObject* array = custom.object();
  // Pairs are read as elements 0 and 1, 2 and 3, and so on; with count 5, element 4 is ignored.
  const double count = std::min(rt.ArrayLength(array), kMaxHeaderEntries);
  std::vector<HeaderLine> list;  // head first
  for (double i = 0; i + 1 < count; i += 2) {
    ScriptValue name, value;
    rt.GetMember(array, std::to_string(uint64_t(i)), name);
    rt.GetMember(array, std::to_string(uint64_t(i + 1)), value);
    if (!name.IsString() || !value.IsString()) continue;
    std::string_view n = name.text(), v = value.text();
    // Non-string, empty-valued, refused or non-token pairs are dropped without error.
    if (v.empty() || Refused(n) || !SafeHeaderPair(n, v)) continue;
    // A name repeated ignoring case updates the earlier value in place and keeps its first
    // spelling; new names go to the front, so "A","1","B","2","a","3" gives B: 2, then A: 3.
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const HeaderLine& h) { return AsciiEqualsIgnoreCase(h.name, n); });
    if (same != list.end()) same->value = std::string(v);
    else list.insert(list.begin(), HeaderLine{std::string(n), std::string(v)});
  }
  for (HeaderLine& h : list) {
    // A Content-type pair overrides the contentType member instead of becoming a line.
    if (AsciiEqualsIgnoreCase(h.name, "Content-type")) block.contentType = h.value;
    else block.lines.push_back(std::move(h));
  }
  return block;
}

std::string AppendQueryData(std::string url, std::string_view data) {
  static const char kHex[] = "0123456789ABCDEF";
  // The '?' is added unconditionally, even when data is empty.
  url += '?';
  for (unsigned char c : data) {
    // Control bytes, space, DEL, bytes above 0x7F and the listed punctuation become %XX in
    // upper-case hex, so a space becomes %20; & and = pass through unchanged.
    bool unsafe = c <= 0x20 || c >= 0x7F || std::strchr("`\"<>\\^{|}", c) != nullptr;
    if (!unsafe) {
      url += char(c);
      continue;
    }
    url += '%';
    url += kHex[c >> 4];
    url += kHex[c & 15];
  }
  return url;
}

}  // namespace vesper
