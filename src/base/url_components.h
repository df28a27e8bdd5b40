// A URL taken apart the way the loader and the security domains need it: scheme kind,
// host, port and path, plus the mapping of "file://" URLs to local paths and resolution of
// relative addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesper {

enum class UrlType : int {
  None = -1,  // no scheme the player knows: the host is empty and the path is everything
  Http = 0,   // "http://" and "https://"
  Ftp = 1,
  File = 2,
  Rtmp = 3,   // "rtmp://", "rtmpt://", "rtmps://"
  // A path (of a "file://" URL or of text with no scheme) that starts with two slashes or
  // backslashes and whose first segment names a public server ("//srv.example/share"):
  // the host is that segment. The security domains count it as that server's.
  NetworkPath = 4,
};

struct UrlParts {
  std::string full;
  std::string host;  // without user information and port
  std::string path;  // from the first "/" after the host; for kind None the whole string
  int port = 80;     // -1 for rtmp kinds unless one is written
  UrlType kind = UrlType::None;
  bool secure = false;       // "https://" or "rtmps://"
  bool hasUserInfo = false;  // "user:password@" before the host
};

UrlParts SplitUrl(std::string_view url);

// The schemes network origins are made of: "http://", "https://", "ftp://", "rtmp://".
bool HasListedScheme(std::string_view url);
// A dotted quad in 10/8, 172.16/12 or 192.168/16.
bool IsPrivateIPv4(std::string_view host);

// The local path of a "file://" URL: "%" escapes decoded, the leading "/" kept so the path
// is absolute. Nothing for other schemes, for a host other than "" or "localhost", and
// for a path that would hold a NUL byte (also when written as "%00").
std::optional<std::string> FileUrlToLocalPath(std::string_view url);

// "/a/b c" -> "file:///a/b%20c"; only bytes that cannot stand in a URL are escaped.
std::string LocalPathToFileUrl(std::string_view path);

// The text before the first ":" when it looks like a scheme (a letter, then letters,
// digits, "+", "-", "."); empty otherwise.
std::string_view UrlSchemeText(std::string_view url);
bool IsRemoteUrl(std::string_view url);  // http, https or ftp

// `relative` read against `base`: an absolute URL stays as it is; "/x" keeps the base's
// scheme and host; anything else replaces the base's last path segment. The base's query
// and fragment never carry over.
std::string ResolveRelativeUrl(std::string_view base, std::string_view relative);

// The URL with any "user:password@" before the host removed, for places where the URL is
// shown or sent on (Referer, logs, history).
std::string StripUrlCredentials(std::string_view url);

// The query of a URL ("?" and what follows, up to a fragment), or empty.
std::string_view UrlQuery(std::string_view url);
// `url` with its query replaced by `query` (which starts with "?").
std::string ReplaceUrlQuery(std::string_view url, std::string_view query);

}  // namespace vesper
