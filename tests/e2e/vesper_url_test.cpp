// The vesper program playing movies from http, https, ftp and file URLs served on
// 127.0.0.1, and failing with one line when the movie cannot be had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "movie/movie_builder.h"
#include "servers/test_server.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::TestServer;
using testing_support::WriteFile;

class VesperUrl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = ::testing::TempDir() + "vesper_e2e_url_root_" + std::to_string(getpid());
    std::system(("mkdir -p " + root_).c_str());
    MovieBuilder::Options o;
    o.compressed = true;
    MovieBuilder b(o);
    b.SetBackgroundColor(RGBA{0, 0, 255, 255});
    for (int i = 0; i < 4; ++i) b.Tag(TagCode::DefineShape, std::vector<uint8_t>(30000, 1), TagForm::Long).ShowFrame();
    WriteFile(root_ + "/movie.qmv", b.Build());
    WriteFile(root_ + "/text.txt", {'h', 'e', 'l', 'l', 'o'});
    http_ = new TestServer("http_server.py", {"--root", root_});
  }
  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }
  static inline std::string root_;
  static inline TestServer* http_ = nullptr;
};

TEST_F(VesperUrl, PlaysMoviesFromEveryKindOfUrl) {
  ASSERT_TRUE(http_->ok());
  TestServer ftp("ftp_server.py", {"--root", root_});
  ASSERT_TRUE(ftp.ok());
  std::string key;
  std::string cert = testing_support::MakeTestCertificate(::testing::TempDir(), key);
  ASSERT_FALSE(cert.empty());
  TestServer https("http_server.py", {"--root", root_, "--cert", cert, "--key", key});
  ASSERT_TRUE(https.ok());
  const std::string urls[] = {
      http_->Url("http", "/files/movie.qmv"),
      http_->Url("http", "/chunked/movie.qmv"),
      http_->Url("http", "/slow/movie.qmv?first=200&delay=0.5"),
      http_->Url("http", "/redirect?to=/files/movie.qmv"),
      ftp.Url("ftp", "/movie.qmv"),
      "file://" + root_ + "/movie.qmv",
  };
  for (const std::string& url : urls) {
    auto r = RunProgram("vesper", "--headless --frames 6 '" + url + "'");
    EXPECT_EQ(r.status, 0) << url << ": " << r.output;
    EXPECT_EQ(r.output, "") << url;
  }
  std::string httpsUrl = https.Url("https", "/files/movie.qmv");
  setenv("SSL_CERT_FILE", cert.c_str(), 1);
  auto trusted = RunProgram("vesper", "--headless --frames 2 " + httpsUrl);
  unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(trusted.status, 0) << trusted.output;
  // Without the certificate the run ends with the one line that says so, not with any
  // failure at all (a sanitizer report also exits non-zero).
  auto untrusted = RunProgram("vesper", "--headless --frames 2 " + httpsUrl);
  EXPECT_EQ(untrusted.status, 1) << untrusted.output;
  EXPECT_EQ(untrusted.output, "vesper: cannot open '" + httpsUrl + "'\n");
}

TEST_F(VesperUrl, UnplayableUrlsFailWithOneLine) {
  struct Case {
    std::string url;
    std::string mentions;
  };
  const Case cases[] = {
      {http_->Url("http", "/status/404"), "HTTP status 404"},
      {http_->Url("http", "/files/text.txt"), "not a movie"},
      {"http://127.0.0.1:1/movie.qmv", "cannot open"},
      {"file://elsewhere/tmp/movie.qmv", "cannot open"},
      {"file://" + root_ + "/movie.qmv%00.txt", "cannot open"},
  };
  for (const Case& c : cases) {
    auto r = RunProgram("vesper", "--headless --frames 2 '" + c.url + "'");
    EXPECT_NE(r.status, 0) << c.url;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.url << ": " << r.output;
    EXPECT_EQ(r.output.rfind("vesper: ", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
  }
}

TEST_F(VesperUrl, CredentialsStayOutOfTheLog) {
  std::string url = "http://someone:secret@127.0.0.1:" + std::to_string(http_->port()) +
                    "/files/movie.qmv";
  std::string log = TempPath("credentials.log");
  auto r = RunProgram("vesper", "--headless --frames 2 --log " + log + " '" + url + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::string text = ReadText(log);
  EXPECT_NE(text.find("LoadFile http://127.0.0.1:"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

}  // namespace
}  // namespace vesper
