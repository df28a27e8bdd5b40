#include "script/url_components.h"

#include "script/ascii_text.h"

namespace vesper {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Host and port of "host[:port]/path"; the host ends at the first "/".
void SplitHostPath(std::string_view rest, UrlComponents& url) {
  size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    int port = 0;
    // An empty port, as in "host:", leaves digits false, so the scheme's default port stays,
    // though the host is still cut at the colon.
    bool digits = colon + 1 < host.size();
    for (char c : host.substr(colon + 1)) {
      // Any non-digit also keeps the default port. Worked case: "host.example:8080/a" gives host
      // "host.example", port 8080, path "/a".
      if (c < '0' || c > '9' || port > 65535) { digits = false; break; }
      port = port * 10 + (c - '0');
    }
    if (digits) url.port = port;
    host = host.substr(0, colon);
  }
  url.host = std::string(host);
}

std::string LocalFilePath(std::string_view rest) {
  // A single leading slash is dropped, but a double one is kept, so "//server" can still become a
  // network path below.
  if (rest.size() >= 1 && rest[0] == '/' && !(rest.size() >= 2 && rest[1] == '/'))
    rest.remove_prefix(1);
  std::string out;
  bool barDone = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    // Only the first "|" turns into a drive colon. Worked case: "/C|/dir/a%20b" gives "C:\dir\a
    // b".
    if (c == '|' && !barDone) { out += ':'; barDone = true; continue; }
    if (c == '/') { out += '\\'; continue; }
    // A "%" escape is decoded only when two hex digits follow it and at least one more character
    // comes after them; otherwise the "%" is copied as is.
    if (c == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      out += char(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

// A path that starts with two slashes or backslashes whose first segment looks like a
// public host name is a network file path.
bool NetworkPathHost(std::string_view path, std::string& host) {
  if (path.size() < 3) return false;
  bool twoSlashes = (path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\');
  if (!twoSlashes) return false;
  std::string_view rest = path.substr(2);
  size_t end = rest.find_first_of("/\\");
  std::string_view segment = rest.substr(0, end);
  if (segment.find('.') == std::string_view::npos || IsPrivateIPv4(segment)) return false;
  host = std::string(segment);
  return true;
}

}  // namespace

bool HasListedScheme(std::string_view url) {
  return StartsWithIgnoreCase(url, "http://") || StartsWithIgnoreCase(url, "https://") ||
         StartsWithIgnoreCase(url, "ftp://") || StartsWithIgnoreCase(url, "rtmp://");
}

bool IsPrivateIPv4(std::string_view host) {
  int parts[4];
  int n = 0;
  size_t i = 0;
  while (n < 4) {
    if (i >= host.size() || host[i] < '0' || host[i] > '9') return false;
    int v = 0;
    int digits = 0;
    // Up to four digits are read per part and then checked against 255, so "0255" is accepted,
    // while a fifth digit fails at the dot test below.
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
      v = v * 10 + (host[i] - '0');
      ++i;
      ++digits;
    }
    if (v > 255) return false;
    parts[n++] = v;
    if (n < 4) {
      if (i >= host.size() || host[i] != '.') return false;
      ++i;
    }
  }
  if (i != host.size()) return false;
  return parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
         (parts[0] == 192 && parts[1] == 168);
}

UrlComponents ParseUrl(std::string_view text) {
  UrlComponents url;
  url.full = std::string(text);
  struct Scheme { std::string_view prefix; UrlKind kind; int port; };
  static constexpr Scheme kSchemes[] = {
      {"http://", UrlKind::Http, 80},   {"https://", UrlKind::Http, 80},
      {"ftp://", UrlKind::Ftp, 80},     {"file://", UrlKind::LocalFile, 80},
      {"rtmp://", UrlKind::Rtmp, -1},   {"rtmpt://", UrlKind::Rtmp, -1},
      {"rtmps://", UrlKind::Rtmp, -1},
  };
  for (const Scheme& s : kSchemes) {
    if (!StartsWithIgnoreCase(text, s.prefix)) continue;
    url.kind = s.kind;
    url.port = s.port;
    std::string_view rest = text.substr(s.prefix.size());
    if (s.kind == UrlKind::LocalFile) {
      url.path = LocalFilePath(rest);
      std::string host;
      if (NetworkPathHost(url.path, host)) {
        url.kind = UrlKind::NetworkPath;
        url.host = host;
      }
    } else {
      SplitHostPath(rest, url);
    }
    return url;
  }
  // Text with no known scheme keeps kind Unknown, port 80 and an empty host, unless its path
  // starts as a network path.
  url.path = url.full;
  std::string host;
  if (NetworkPathHost(url.path, host)) {
    url.kind = UrlKind::NetworkPath;
    url.host = host;
  }
  return url;
}

}  // namespace vesper
