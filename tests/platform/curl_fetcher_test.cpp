// The libcurl fetcher against real servers on 127.0.0.1: event order, status handling,
// redirects, bodies without a length, the exact request headers, HTTPS and FTP.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "core/stream_message_queue.h"
#include "platform/curl/curl_fetcher.h"
#include "servers/test_server.h"
#include "support/list_ends.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::FirstOf;
using testing_support::LastOf;
using testing_support::TestServer;

// Records what reaches the main thread, as the loader would see it.
struct Recorder : StreamEvents {
  std::vector<std::string> events;
  std::string body;
  std::string finalUrl;
  int status = 0;
  int64_t length = -2;
  bool ended = false;
  void OnHttpStatus(int, int s) override {
    status = s;
    events.push_back("status " + std::to_string(s));
  }
  bool OnNewStream(int) override {
    events.push_back("new");
    return true;
  }
  void OnCheckFinalUrl(int, const std::string& url) override {
    finalUrl = url;
    events.push_back("final");
  }
  void OnContentLength(int, int64_t n) override {
    length = n;
    events.push_back("length");
  }
  bool OnWrite(int, const uint8_t* d, size_t n) override {
    if (events.empty() || events.back() != "write") events.push_back("write");
    body.append(reinterpret_cast<const char*>(d), n);
    return true;
  }
  void OnClose(int) override {
    events.push_back("close");
    ended = true;
  }
  void OnDestroy(int) override {
    events.push_back("destroy");
    ended = true;
  }
};

class CurlFetcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = ::testing::TempDir() + "vesper_curl_root_" + std::to_string(getpid());
    std::system(("mkdir -p " + root_).c_str());
    for (size_t i = 0; i < 150000; ++i) big_.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    testing_support::WriteFile(root_ + "/big.bin", big_);
    testing_support::WriteFile(root_ + "/local.txt", {'l', 'o', 'c', 'a', 'l'});
    http_ = new TestServer("http_server.py", {"--root", root_});
  }
  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  Recorder Fetch(const FetchRequest& request, CurlFetcherOptions options = {}) {
    StreamMessageQueue queue;
    PostingStreamEvents posting(queue);
    CurlUrlFetcher fetcher(options);
    Recorder r;
    EXPECT_TRUE(fetcher.Start(7, request, posting));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.ended && std::chrono::steady_clock::now() < deadline) {
      queue.WaitForMessage(std::chrono::milliseconds(100));
      queue.Drain(r);
    }
    EXPECT_TRUE(r.ended) << request.url;
    return r;
  }
  static FetchRequest Get(const std::string& url) {
    FetchRequest r;
    r.url = url;
    return r;
  }
  static std::string BigText() { return std::string(big_.begin(), big_.end()); }

  static inline std::string root_;
  static inline std::vector<uint8_t> big_;
  static inline TestServer* http_ = nullptr;
};

TEST_F(CurlFetcherTest, BodiesArriveWholeInTheFixedEventOrder) {
  ASSERT_TRUE(http_->ok());
  struct Case {
    std::string path;
    int64_t length;
  };
  const Case cases[] = {
      {"/files/big.bin", 150000},
      {"/nolength/big.bin", -1},
      {"/chunked/big.bin", -1},
  };
  for (const Case& c : cases) {
    Recorder r = Fetch(Get(http_->Url("http", c.path)));
    std::vector<std::string> expected = {"status 200", "new", "final", "length", "write", "close"};
    EXPECT_EQ(r.events, expected) << c.path;
    EXPECT_EQ(r.length, c.length) << c.path;
    EXPECT_TRUE(r.body == BigText()) << c.path << " got " << r.body.size() << " bytes";
  }
}

TEST_F(CurlFetcherTest, AnyStatusButTwoHundredFails) {
  for (int code : {404, 500, 204}) {
    Recorder r = Fetch(Get(http_->Url("http", "/status/" + std::to_string(code))));
    std::vector<std::string> expected = {"status " + std::to_string(code), "destroy"};
    EXPECT_EQ(r.events, expected);
  }
}

TEST_F(CurlFetcherTest, RedirectsGoOnlyToHttpABoundedNumberOfTimes) {
  Recorder followed = Fetch(Get(http_->Url("http", "/redirect?to=/files/big.bin")));
  EXPECT_EQ(LastOf(followed.events), "close");
  EXPECT_EQ(followed.finalUrl, http_->Url("http", "/files/big.bin"));

  // A file this test wrote, so a refusal cannot be mistaken for a missing file.
  std::string local = root_ + "/local.txt";
  ASSERT_EQ(testing_support::ReadText(local), "local");
  Recorder toFile = Fetch(Get(http_->Url("http", "/redirect?to=file://" + local)));
  EXPECT_EQ(LastOf(toFile.events), "destroy");
  EXPECT_EQ(toFile.body, "");

  Recorder loop = Fetch(Get(http_->Url("http", "/loop")));
  EXPECT_EQ(LastOf(loop.events), "destroy");
}

TEST_F(CurlFetcherTest, PostSendsExactlyTheseHeaders) {
  struct Case {
    std::optional<std::string> contentType;
    uint32_t flags;
    std::vector<std::string> present;
  };
  const Case cases[] = {
      {std::nullopt, 0,
       {"Content-Type: application/x-www-form-urlencoded\n", "Content-length: 12\n"}},
      {"text/xml", 0, {"Content-type: text/xml\n", "Content-length: 12\n"}},
      {std::nullopt, kStreamRemoting, {"Content-type: application/x-amf\n"}},
  };
  for (const Case& c : cases) {
    FetchRequest req = Get(http_->Url("http", "/echo"));
    std::string body = "a=1&b=two%20";
    req.postData = std::vector<uint8_t>(body.begin(), body.end());
    req.contentType = c.contentType;
    req.flags = c.flags;
    Recorder r = Fetch(req);
    ASSERT_EQ(LastOf(r.events), "close");
    EXPECT_EQ(r.body.rfind("POST /echo\n", 0), 0u) << r.body;
    for (const std::string& h : c.present) EXPECT_NE(r.body.find(h), std::string::npos) << h << r.body;
    EXPECT_NE(r.body.find("User-Agent: Tarn Vesper\n"), std::string::npos);
    EXPECT_NE(r.body.find("Referer: " + req.url + "\n"), std::string::npos);
    EXPECT_EQ(r.body.find("Expect:"), std::string::npos);
    // One content type and one length only: libcurl adds none of its own.
    std::string lower = r.body;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* name : {"\ncontent-type:", "\ncontent-length:"}) {
      size_t first = lower.find(name);
      EXPECT_NE(first, std::string::npos) << name;
      EXPECT_EQ(lower.find(name, first + 1), std::string::npos) << name << r.body;
    }
    EXPECT_EQ(r.body.substr(r.body.size() - body.size()), body);
  }
}

TEST_F(CurlFetcherTest, HeaderInjectionAndCredentialsStayOutOfTheRequest) {
  FetchRequest injected = Get(http_->Url("http", "/echo"));
  injected.postData = std::vector<uint8_t>{'x'};
  for (std::string type : {std::string("text/plain\r\nX-Evil: 1"), std::string("a\nb"),
                           std::string("a\0b", 3)}) {
    injected.contentType = type;
    EXPECT_FALSE(BuildRequestHeaders(injected).has_value());
    Recorder r = Fetch(injected);
    EXPECT_EQ(r.events, std::vector<std::string>{"destroy"});
  }

  FetchRequest withUser = Get("http://someone:secret@127.0.0.1:" + std::to_string(http_->port()) + "/echo");
  Recorder r = Fetch(withUser);
  ASSERT_EQ(LastOf(r.events), "close");
  EXPECT_NE(r.body.find("Referer: http://127.0.0.1:"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("secret@"), std::string::npos) << r.body;
}

TEST_F(CurlFetcherTest, HttpsChecksTheCertificate) {
  std::string key;
  std::string cert = testing_support::MakeTestCertificate(::testing::TempDir(), key);
  ASSERT_FALSE(cert.empty());
  TestServer https("http_server.py", {"--root", root_, "--cert", cert, "--key", key});
  ASSERT_TRUE(https.ok());
  CurlFetcherOptions trusting;
  trusting.caFile = cert;
  Recorder ok = Fetch(Get(https.Url("https", "/files/big.bin")), trusting);
  EXPECT_EQ(LastOf(ok.events), "close");
  EXPECT_TRUE(ok.body == BigText());
  // Same server, the system's certificate store: the self-signed certificate is refused.
  Recorder refused = Fetch(Get(https.Url("https", "/files/big.bin")));
  EXPECT_EQ(refused.events, std::vector<std::string>{"destroy"});

  // A trusted certificate issued for another host name, served at 127.0.0.1: the
  // connection itself works, so only the host-name check can refuse it.
  std::string otherKey;
  std::string otherCert = testing_support::MakeTestCertificate(
      ::testing::TempDir(), otherKey, "other.invalid", "DNS:other.invalid");
  ASSERT_FALSE(otherCert.empty());
  TestServer other("http_server.py", {"--root", root_, "--cert", otherCert, "--key", otherKey});
  ASSERT_TRUE(other.ok());
  CurlFetcherOptions trustingOther;
  trustingOther.caFile = otherCert;
  Recorder wrongHost = Fetch(Get(other.Url("https", "/files/big.bin")), trustingOther);
  EXPECT_EQ(wrongHost.events, std::vector<std::string>{"destroy"});
  EXPECT_TRUE(wrongHost.body.empty()) << wrongHost.body.size() << " bytes";
}

TEST_F(CurlFetcherTest, FtpDeliversRawBytes) {
  TestServer ftp("ftp_server.py", {"--root", root_});
  ASSERT_TRUE(ftp.ok());
  Recorder r = Fetch(Get(ftp.Url("ftp", "/big.bin")));
  EXPECT_EQ(FirstOf(r.events), "new");
  EXPECT_EQ(LastOf(r.events), "close");
  EXPECT_TRUE(r.body == BigText()) << r.body.size();
  Recorder missing = Fetch(Get(ftp.Url("ftp", "/missing.bin")));
  EXPECT_EQ(LastOf(missing.events), "destroy");
}

TEST_F(CurlFetcherTest, AServerThatStallsFailsTheTransfer) {
  CurlFetcherOptions impatient;
  impatient.stallTimeoutSeconds = 1;
  Recorder r = Fetch(Get(http_->Url("http", "/slow/big.bin?first=0&delay=5")), impatient);
  EXPECT_EQ(LastOf(r.events), "destroy");
  EXPECT_EQ(r.body.size(), 0u);
}

TEST_F(CurlFetcherTest, CancelEndsASlowTransferPromptly) {
  StreamMessageQueue queue;
  PostingStreamEvents posting(queue);
  auto start = std::chrono::steady_clock::now();
  {
    CurlUrlFetcher fetcher;
    ASSERT_TRUE(fetcher.Start(1, Get(http_->Url("http", "/slow/big.bin?first=10&delay=30")), posting));
    ASSERT_TRUE(queue.WaitForMessage(std::chrono::seconds(10)));
    fetcher.Cancel(1);
    // The destructor joins the worker.
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

}  // namespace
}  // namespace vesper
