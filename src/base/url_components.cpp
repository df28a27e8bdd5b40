/*
 * Splits URL text into UrlParts by matching a table of known scheme prefixes case-insensitively,
 * then takes user information, host and port from the authority. Text without a known prefix
 * becomes a path only, which MarkNetworkPath may turn into a NetworkPath. The other helpers work
 * on raw text: scheme detection, relative resolution, credential stripping, query replacement, and
 * conversion between file URLs and local paths.
 */
#include "base/url_components.h"

#include <cstdlib>

#include "base/ascii.h"

namespace vesper {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct SchemeEntry {
  std::string_view prefix;
  UrlType kind;
  bool secure;
};

// Entries are tried in order and the first prefix match wins. No prefix here is a prefix of
// another, so the order does not change the result.
constexpr SchemeEntry kSchemes[] = {
    {"http://", UrlType::Http, false},   {"https://", UrlType::Http, true},
    {"ftp://", UrlType::Ftp, false},     {"file://", UrlType::File, false},
    {"rtmp://", UrlType::Rtmp, false},   {"rtmpt://", UrlType::Rtmp, false},
    {"rtmps://", UrlType::Rtmp, true},
};

// Length of "scheme://authority" at the start of `url`, or 0 when it has no authority.
size_t AuthorityEnd(std::string_view url) {
  std::string_view scheme = UrlSchemeText(url);
  if (scheme.empty() || url.substr(scheme.size(), 3) != "://") return 0;
  size_t start = scheme.size() + 3;
  size_t end = url.find_first_of("/?#", start);
  return end == std::string_view::npos ? url.size() : end;
}

// A path that starts with two slashes or backslashes and whose first segment has a dot
// and is no private address names a server.
bool NetworkPathHost(std::string_view path, std::string& host) {
  if (path.size() < 3) return false;
  bool twoSlashes = (path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\');
  if (!twoSlashes) return false;
  std::string_view rest = path.substr(2);
  // The segment ends at the next slash of either kind: "//srv.example/share" yields "srv.example".
  std::string_view segment = rest.substr(0, rest.find_first_of("/\\"));
  // Hosts without a dot, such as a bare machine name, and private dotted quads stay plain paths.
  if (segment.find('.') == std::string_view::npos || IsPrivateIPv4(segment)) return false;
  host = std::string(segment);
  return true;
}

void MarkNetworkPath(UrlParts& c) {
  std::string host;
  if (c.host.empty() && NetworkPathHost(c.path, host)) {
    c.kind = UrlType::NetworkPath;
    c.host = std::move(host);
  }
}

}  // namespace

bool HasListedScheme(std::string_view url) {
  return AsciiStartsWithIgnoreCase(url, "http://") || AsciiStartsWithIgnoreCase(url, "https://") ||
         AsciiStartsWithIgnoreCase(url, "ftp://") || AsciiStartsWithIgnoreCase(url, "rtmp://");
}

bool IsPrivateIPv4(std::string_view host) {
  int parts[4];
  int n = 0;
  size_t i = 0;
  while (n < 4) {
    if (i >= host.size() || host[i] < '0' || host[i] > '9') return false;
    int v = 0;
    int digits = 0;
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

std::string_view UrlSchemeText(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // The first character must be a letter; digits, "+", "-" and "." are accepted only after it,
    // so "1x:y" gives an empty result.
    if (!(letter || (i > 0 && other))) return {};
  }
  return url.substr(0, colon);
}

bool IsRemoteUrl(std::string_view url) {
  UrlParts c = SplitUrl(url);
  return c.kind == UrlType::Http || c.kind == UrlType::Ftp;
}

UrlParts SplitUrl(std::string_view url) {
  UrlParts c;
  c.full = std::string(url);
  const SchemeEntry* scheme = nullptr;
  for (const SchemeEntry& e : kSchemes) {
    if (AsciiStartsWithIgnoreCase(url, e.prefix)) {
      scheme = &e;
      break;
    }
  }
  if (!scheme) {
    c.path = std::string(url);
    MarkNetworkPath(c);
    return c;
  }
  c.kind = scheme->kind;
  c.secure = scheme->secure;
  // Http, Ftp and File start at port 80; Rtmp kinds start at -1 unless a port is written.
  c.port = c.kind == UrlType::Rtmp ? -1 : 80;
  std::string_view rest = url.substr(scheme->prefix.size());
  size_t slash = rest.find('/');
  // Without a slash, the whole rest is the authority and the path stays empty.
  std::string_view authority = rest.substr(0, slash);
  c.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
  // User information ends at the last "@" of the authority; its ":" is not a port.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    c.hasUserInfo = true;
    authority = authority.substr(at + 1);
  }
  size_t colon = authority.find(':');
  c.host = std::string(authority.substr(0, colon));
  if (colon != std::string_view::npos) {
    std::string digits(authority.substr(colon + 1));
    long port = 0;
    // Only one to five ASCII digits with a value in 1..65535 replace the default; "x", "0" or
    // "70000" leave it as it is.
    bool valid = !digits.empty() && digits.size() <= 5;
    for (char d : digits) valid = valid && d >= '0' && d <= '9';
    if (valid) port = std::strtol(digits.c_str(), nullptr, 10);
    if (valid && port > 0 && port <= 65535) c.port = static_cast<int>(port);
  }
  if (c.kind == UrlType::File && !c.hasUserInfo) MarkNetworkPath(c);
  return c;
}

std::optional<std::string> FileUrlToLocalPath(std::string_view url) {
  UrlParts c = SplitUrl(url);
  if (c.kind != UrlType::File || c.hasUserInfo) return std::nullopt;
  if (!c.host.empty() && !AsciiEqualsIgnoreCase(c.host, "localhost")) return std::nullopt;
  std::string_view encoded = c.path;
  if (encoded.empty()) return std::nullopt;
  std::string path;
  path.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    char ch = encoded[i];
    // An escape is decoded only when two hex digits follow it; a lone "%" or "%zz" is copied as it
    // stands.
    if (ch == '%' && i + 2 < encoded.size() && HexValue(encoded[i + 1]) >= 0 &&
        HexValue(encoded[i + 2]) >= 0) {
      ch = static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
      i += 2;
    }
    // This check comes after decoding, so a literal NUL and "%00" are both refused.
    if (ch == '\0') return std::nullopt;
    path += ch;
  }
  return path;
}

std::string LocalPathToFileUrl(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char ch : path) {
    bool plain = ch > 0x20 && ch < 0x7F && ch != '%' && ch != '?' && ch != '#';
    if (plain) {
      url += static_cast<char>(ch);
    } else {
      url += '%';
      url += kHex[ch >> 4];
      url += kHex[ch & 15];
    }
  }
  return url;
}

std::string ResolveRelativeUrl(std::string_view base, std::string_view relative) {
  // A relative text with its own scheme, or an empty base, is returned unchanged.
  if (!UrlSchemeText(relative).empty() || base.empty()) return std::string(relative);
  if (relative.empty()) return std::string(base);
  size_t baseEnd = base.find_first_of("?#");
  if (baseEnd != std::string_view::npos) base = base.substr(0, baseEnd);
  size_t authorityEnd = AuthorityEnd(base);
  if (relative.front() == '/') {
    // A scheme-relative "//host/x" keeps only the base's scheme: "http:" + "//host/x".
    if (relative.size() > 1 && relative[1] == '/') {
      std::string_view scheme = UrlSchemeText(base);
      return std::string(scheme) + ":" + std::string(relative);
    }
    return std::string(base.substr(0, authorityEnd)) + std::string(relative);
  }
  size_t lastSlash = base.rfind('/');
  if (lastSlash == std::string_view::npos || lastSlash < authorityEnd) {
    return std::string(base.substr(0, authorityEnd)) + "/" + std::string(relative);
  }
  return std::string(base.substr(0, lastSlash + 1)) + std::string(relative);
}

std::string StripUrlCredentials(std::string_view url) {
  size_t end = AuthorityEnd(url);
  if (end == 0) return std::string(url);
  size_t start = UrlSchemeText(url).size() + 3;
  std::string_view authority = url.substr(start, end - start);
  // rfind finds the last "@", so a password that holds "@" is removed whole.
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

std::string_view UrlQuery(std::string_view url) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) return {};
  size_t hash = url.find('#', q);
  return url.substr(q, hash == std::string_view::npos ? std::string_view::npos : hash - q);
}

std::string ReplaceUrlQuery(std::string_view url, std::string_view query) {
  size_t end = url.find_first_of("?#");
  // Cuts at the first "?" or "#", which drops the fragment too, then appends the new query.
  std::string out(url.substr(0, end));
  out += query;
  return out;
}

}  // namespace vesper
