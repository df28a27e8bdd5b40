#pragma once
// URL components as the loader and the security layer see them.

#include <string>
#include <string_view>

namespace vesper {

enum class UrlKind : int {
  Unknown = -1,      // no known scheme: host empty, path = the whole string
  Http = 0,          // http:// and https://
  Ftp = 1,
  LocalFile = 2,     // file://
  Rtmp = 3,          // rtmp://, rtmpt://, rtmps:// (port -1)
  NetworkPath = 4,   // \\server.example\share or //server.example/share
};

struct UrlComponents {
  std::string full;
  std::string host;
  std::string path;
  int port = 80;
  UrlKind kind = UrlKind::Unknown;
};

UrlComponents ParseUrl(std::string_view url);

// True for the scheme list that network origins are made of: http, https, ftp, rtmp.
bool HasListedScheme(std::string_view url);

// True for a dotted quad in 10/8, 172.16/12 or 192.168/16.
bool IsPrivateIPv4(std::string_view host);

}  // namespace vesper
