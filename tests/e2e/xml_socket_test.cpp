// XMLSocket against a local peer that answers zero-terminated messages: port and domain
// refusals, sends with several arguments and a zero byte, a message over 1024 bytes,
// UTF-16 messages, two messages in one read, close without onClose and reconnecting, a
// peer that closes, handlers that close or reconnect in the middle of a read, a flood
// without zero bytes, and 16 MiB sent to a peer that stops reading for a while.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lib/movie_text.h"
#include "servers/test_server.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;
using testing_support::TestServer;
using testing_support::WriteFile;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A port on 127.0.0.1 that nothing listens on: bound, then let go.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

constexpr const char* kMovie = R"(movie KVQ version=6
frame 0 4000 0 3000
rate 30.0
DoAction script {
  var port = PEER;
  var s = new XMLSocket();
  trace("refused " + s.connect("127.0.0.1", 80) + " " + s.connect("127.0.0.1", 65536) + " " +
        s.connect("127.0.0.1") + " " + s.connect("localhost", port) + " " + s.connect("127.0.0.1", 1023));
  var steps = [];
  var at = 0;
  function next() { if (at < steps.length) steps[at++](); }
  var expect = 0;
  s.onConnect = function (ok) { trace("onConnect " + ok); next(); };
  s.onClose = function () { trace("onClose"); next(); };
  s.onData = function (src) {
    trace("onData " + (src.length > 40 ? src.length : src));
    if (--expect <= 0) next();
  };
  function say(n, message) { return function () { expect = n; s.send(message); }; }
  steps.push(say(1, "hello"));
  steps.push(function () { expect = 1; s.send("hel", 1, "o"); });
  steps.push(say(1, "big"));
  steps.push(say(2, "utf16"));
  steps.push(say(2, "twice"));
  steps.push(function () { expect = 1; s.send("a" + String.fromCharCode(0) + "b"); });
  steps.push(function () {
    s.close();
    s.send("lost");
    trace("closed, reconnect " + s.connect(null, port));
  });
  steps.push(function () { s.send("close"); });
  steps.push(function () { trace("again " + s.connect("127.0.0.1", port)); });
  steps.push(function () {
    s.onData = function (src) {
      trace("closing in onData " + src);
      s.close();
      next();
    };
    s.send("many");
  });
  steps.push(function () { trace("third " + s.connect("127.0.0.1", port)); });
  steps.push(function () {
    s.onData = function (src) {
      trace("reconnecting in onData " + src);
      s.onData = function (src) { trace("later " + src); };
      s.connect("127.0.0.1", port);
    };
    s.send("many");
  });
  steps.push(function () {
    s.onData = function (src) { trace("flood " + src.length); };
    s.send("flood");
  });
  steps.push(function () { trace("fourth " + s.connect("127.0.0.1", port)); });
  steps.push(function () {
    var big = "x";
    for (var i = 0; i < 24; i++) big += big;
    s.onData = function (src) { trace("stall " + src); next(); };
    s.send("stall " + (big.length + 1));
    s.send(big);
    trace("sent " + big.length);
  });
  steps.push(function () {
    s.close();
    getURL("HQCommand:quit");
  });
  var dead = new XMLSocket();
  dead.onConnect = function (ok) { trace("dead onConnect " + ok); };
  trace("dead " + dead.connect("127.0.0.1", DEAD));
  trace("connect " + s.connect(null, port));
}
ShowFrame
End
)";

TEST(XmlSocket, TalksToAPeer) {
  std::string root = ::testing::TempDir() + "vesper_xml_socket_" + std::to_string(getpid());
  std::system(("mkdir -p " + root).c_str());
  TestServer http("data_server.py", {root});
  TestServer peer("xml_socket_peer.py", {});
  ASSERT_TRUE(http.ok() && peer.ok());
  tools::MovieAssembly m = tools::AssembleMovie(
      Replace(Replace(kMovie, "PEER", std::to_string(peer.port())), "DEAD", std::to_string(ClosedPort())));
  ASSERT_TRUE(m.ok) << m.error;
  WriteFile(root + "/socket.qmv", m.bytes);
  auto r = RunProgram("vesper", "--headless --trace --frames 6000 '" + http.Url("http", "/files/socket.qmv") + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, R"(refused false false  false false
dead onConnect false
dead false
connect true
onConnect true
onData echo:hello
onData echo:hel1o
onData 3000
onData 日本
onData 日本
onData abc
onData def
onData echo:a
closed, reconnect true
onConnect true
onClose
again true
onConnect true
closing in onData m1
third true
onConnect true
reconnecting in onData m1
onConnect true
onClose
fourth true
onConnect true
sent 16777216
stall got 16777217
)") << r.output;
}

}  // namespace
}  // namespace vesper
