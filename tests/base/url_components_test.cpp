// Taking URLs apart, mapping file URLs to paths, resolving relative addresses.
#include "base/url_components.h"

#include <gtest/gtest.h>

namespace vesper {
namespace {

// Scheme names match without regard to case, while the host keeps its case. The port is 80 when
// none is given or when it is out of range (99999). For rtmp with no port it is -1. Credentials
// before @ never reach host, and the query stays in path. Strings with no recognised scheme come
// back as kind None, with the whole string as the path.
TEST(UrlParts, ParsesSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    UrlType kind;
    const char* host;
    int port;
    const char* path;
    bool secure;
  };
  const Case cases[] = {
      {"http://example.org/a/b.qmv", UrlType::Http, "example.org", 80, "/a/b.qmv", false},
      {"HTTPS://Example.org:8443/x?y=1", UrlType::Http, "Example.org", 8443, "/x?y=1", true},
      {"ftp://host", UrlType::Ftp, "host", 80, "", false},
      {"file:///tmp/m.qmv", UrlType::File, "", 80, "/tmp/m.qmv", false},
      {"rtmp://media/app", UrlType::Rtmp, "media", -1, "/app", false},
      {"rtmps://media:1935/app", UrlType::Rtmp, "media", 1935, "/app", true},
      {"http://user:pw@host:81/p", UrlType::Http, "host", 81, "/p", false},
      {"http://host:99999/p", UrlType::Http, "host", 80, "/p", false},
      {"movie.qmv", UrlType::None, "", 80, "movie.qmv", false},
      {"mailto:x@y", UrlType::None, "", 80, "mailto:x@y", false},
  };
  for (const Case& c : cases) {
    UrlParts u = SplitUrl(c.url);
    EXPECT_EQ(u.kind, c.kind) << c.url;
    EXPECT_EQ(u.host, c.host) << c.url;
    EXPECT_EQ(u.port, c.port) << c.url;
    EXPECT_EQ(u.path, c.path) << c.url;
    EXPECT_EQ(u.secure, c.secure) << c.url;
    // full always holds the input exactly as given, whatever else is parsed.
    EXPECT_EQ(u.full, c.url);
  }
}

// Paths that name a server by a host with a dot: the security domains treat them as
// that server's; private addresses and dotless names stay local.
TEST(UrlParts, NetworkPathsNameTheirServer) {
  struct Case {
    const char* url;
    UrlType kind;
    const char* host;
  };
  // Only a host with a dot counts as a server, whether given as \\, // or file: with four slashes.
  // A dotless host or a private IPv4 address stays File under file:, and gives None in the bare
  // forms.
  const Case cases[] = {
      {"\\\\srv.b.c\\share\\m.qmv", UrlType::NetworkPath, "srv.b.c"},
      {"//srv.b.c/share", UrlType::NetworkPath, "srv.b.c"},
      {"file:////srv.b.c/share/m.qmv", UrlType::NetworkPath, "srv.b.c"},
      {"file:////share/m.qmv", UrlType::File, ""},
      {"file:////192.168.1.2/share", UrlType::File, ""},
      {"\\\\10.0.0.1\\share", UrlType::None, ""},
      {"//x", UrlType::None, ""},
  };
  for (const Case& c : cases) {
    UrlParts u = SplitUrl(c.url);
    EXPECT_EQ(u.kind, c.kind) << c.url;
    EXPECT_EQ(u.host, c.host) << c.url;
  }
  // A file URL that names a server maps to no local path, whereas a dotless host under four
  // slashes maps to "//share/m.qmv".
  EXPECT_EQ(FileUrlToLocalPath("file:////srv.b.c/share/m.qmv"), std::nullopt);
  EXPECT_TRUE(IsPrivateIPv4("172.31.0.1"));
  EXPECT_FALSE(IsPrivateIPv4("172.32.0.1"));
  EXPECT_FALSE(IsPrivateIPv4("192.168.1"));
  EXPECT_FALSE(IsPrivateIPv4("10.0.0.256"));
  // The scheme check ignores case, and file is not one of the listed schemes.
  EXPECT_TRUE(HasListedScheme("RTMP://h/app"));
  EXPECT_FALSE(HasListedScheme("file:///x"));
}

TEST(UrlParts, FileUrlsMapToAbsolutePathsOrNothing) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  // The host must be empty or localhost, in any case. Escapes are decoded, %2F into a real slash
  // and multi-byte UTF-8 byte by byte. A % not followed by hex stays as is. Userinfo, an escaped
  // NUL, a named server or a scheme other than file gives no path.
  const Case cases[] = {
      {"file:///tmp/m.qmv", "/tmp/m.qmv"},
      {"file://localhost/tmp/m.qmv", "/tmp/m.qmv"},
      {"FILE://LocalHost/tmp/m.qmv", "/tmp/m.qmv"},
      {"file:///tmp/a%20b%2Fc.qmv", "/tmp/a b/c.qmv"},
      {"file:///tmp/%e2%82%ac.qmv", "/tmp/\xe2\x82\xac.qmv"},
      {"file:///tmp/100%.qmv", "/tmp/100%.qmv"},
      {"file:////share/m.qmv", "//share/m.qmv"},
      {"file://server/share/m.qmv", std::nullopt},
      {"file://user@localhost/tmp/m.qmv", std::nullopt},
      {"file:///tmp/m.qmv%00.png", std::nullopt},
      {"file://", std::nullopt},
      {"http://localhost/tmp/m.qmv", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUrlToLocalPath(c.url), c.path) << c.url;
  // The length 15 keeps the raw NUL in the string; a literal NUL is refused just like %00.
  EXPECT_EQ(FileUrlToLocalPath(std::string("file:///tmp/a\0b", 15)), std::nullopt);
  // A space becomes %20 and % itself becomes %25, so decoding returns the original name.
  EXPECT_EQ(LocalPathToFileUrl("/tmp/a b%.qmv"), "file:///tmp/a%20b%25.qmv");
  // The round trip keeps ? and # as part of the path rather than losing them to a query or
  // fragment.
  EXPECT_EQ(FileUrlToLocalPath(LocalPathToFileUrl("/tmp/x?#y")), "/tmp/x?#y");
}

TEST(UrlParts, ResolvesRelativeAddresses) {
  struct Case {
    const char* base;
    const char* relative;
    const char* resolved;
  };
  // The base's query and last segment are dropped. A leading slash replaces the whole path, and //
  // keeps only the base's scheme. A relative address with its own scheme wins outright. An empty
  // base gives back the relative address, and an empty relative address gives back the base.
  const Case cases[] = {
      {"http://h/dir/movie.qmv?q=1", "other.qmv", "http://h/dir/other.qmv"},
      {"http://h/dir/movie.qmv", "/root.txt", "http://h/root.txt"},
      {"http://h", "a.txt", "http://h/a.txt"},
      {"https://h/d/m.qmv", "//cdn/x.qmv", "https://cdn/x.qmv"},
      {"file:///home/u/m.qmv", "data.txt", "file:///home/u/data.txt"},
      {"http://h/d/m.qmv", "ftp://o/x", "ftp://o/x"},
      {"", "x.qmv", "x.qmv"},
      {"http://h/d/m.qmv", "", "http://h/d/m.qmv"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveRelativeUrl(c.base, c.relative), c.resolved) << c.relative;
}

TEST(UrlParts, CredentialsAndQueries) {
  // Only userinfo in the authority is removed; an @ in the path or query stays, and a string that
  // is not a URL comes back unchanged.
  EXPECT_EQ(StripUrlCredentials("http://u:p@h:8/x?a@b"), "http://h:8/x?a@b");
  EXPECT_EQ(StripUrlCredentials("ftp://anon@h/x"), "ftp://h/x");
  EXPECT_EQ(StripUrlCredentials("http://h/x@y"), "http://h/x@y");
  EXPECT_EQ(StripUrlCredentials("not a url"), "not a url");
  // The query includes its ? and stops before #. It is empty when there is none, and
  // ReplaceUrlQuery swaps out an existing query whole.
  EXPECT_EQ(UrlQuery("http://h/x?a=1#f"), "?a=1");
  EXPECT_EQ(UrlQuery("http://h/x"), "");
  EXPECT_EQ(ReplaceUrlQuery("http://h/y?b=2", "?a=1"), "http://h/y?a=1");
}

}  // namespace
}  // namespace vesper
