// Socket connections against a Python peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/posix/posix_sockets.h"
#include "servers/test_server.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::TestServer;

// Stores each state change as its integer value and each delivery's size. Bytes are appended in
// arrival order, so order and totals can be checked afterwards.
struct Owner : SocketConnectionOwner {
  std::vector<int> states;
  std::vector<size_t> chunks;
  std::vector<uint8_t> bytes;
  void OnSocketStateChange(SocketState s) override { states.push_back(static_cast<int>(s)); }
  void OnSocketData(const uint8_t* d, size_t n) override {
    chunks.push_back(n);
    bytes.insert(bytes.end(), d, d + n);
  }
};

// Counts lookups; names other than local ones resolve to loopback.
struct CountingResolver {
  int lookups = 0;
  // The lambda captures this, so the resolver must outlive any service holding it. Each call
  // counts one lookup and answers with loopback.
  HostResolver Get() {
    return [this](const std::string&) -> std::optional<uint32_t> {
      ++lookups;
      return htonl(INADDR_LOOPBACK);
    };
  }
};

// Polls until `done` holds or ten seconds pass.
template <typename F>
void PollUntil(SocketConnection& c, F done) {
  // Sleeps before each poll, every 10 ms. On timeout it returns quietly, and the caller's next
  // check then fails.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c.Poll();
  }
}

// This process's descriptor for its TCP connection to the peer listening on `port`, or
// -1. The connection under test keeps its descriptor to itself; the test looks at the
// socket only to know how many bytes wait in it, never reads from it.
int DescriptorConnectedTo(int port) {
  // Tries descriptors 0 to 1023. getpeername fails on closed descriptors, non-sockets and
  // unconnected sockets, so the first connected IPv4 socket whose peer port matches is returned.
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
      return fd;
    }
  }
  return -1;
}

// The count of bytes waiting unread on `fd` once `enough` holds for it, or after ten
// seconds.
template <typename F>
size_t WaitForWaitingBytes(int fd, F enough) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int waiting = 0;
    // A failing ioctl gives 0, which the callers' checks then reject.
    if (::ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    size_t n = static_cast<size_t>(waiting);
    if (enough(n) || std::chrono::steady_clock::now() >= end) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(PosixSockets, PeerThatClosesGivesOpenThenClosed) {
  TestServer peer("socket_peer.py", {"close"});
  ASSERT_TRUE(peer.ok());
  PosixSocketService service;
  Owner owner;
  auto c = service.CreateConnection(owner);
  ASSERT_TRUE(c->Connect("127.0.0.1", peer.port()));
  // Connect reports its first two states before it returns.
  EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
  c->Poll();
  EXPECT_EQ(c->state(), SocketState::Open);
  // Once the peer closes, states 3 and then 0 follow, and the connection gives up its descriptor.
  PollUntil(*c, [&] { return c->state() == SocketState::Closed; });
  EXPECT_EQ(owner.states, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_FALSE(static_cast<PosixSocketConnection&>(*c).has_descriptor());
}

TEST(PosixSockets, WaitingBytesArriveInOrderInChunksWithinOnePoll) {
  TestServer peer("socket_peer.py", {"send", "5000"});
  ASSERT_TRUE(peer.ok());
  PosixSocketService service;
  Owner owner;
  auto c = service.CreateConnection(owner);
  ASSERT_TRUE(c->Connect("localhost", peer.port()));
  c->Poll();  // announced
  int fd = DescriptorConnectedTo(peer.port());
  ASSERT_GE(fd, 0);
  // Waits until all 5000 bytes sit in the kernel buffer, so the single PollAll below finds every
  // one of them.
  ASSERT_EQ(WaitForWaitingBytes(fd, [](size_t n) { return n >= 5000; }), 5000u);  // all landed
  service.PollAll();
  ASSERT_EQ(owner.bytes.size(), 5000u);
  // With chunks of at most 1024 bytes, 5000 bytes need at least ⌈5000/1024⌉ = 5 chunks.
  EXPECT_GE(owner.chunks.size(), 5u);
  for (size_t n : owner.chunks) EXPECT_LE(n, 1024u);
  // The peer sends byte i as i % 251. Checking each one proves the order is kept and nothing is
  // lost.
  for (size_t i = 0; i < owner.bytes.size(); ++i) ASSERT_EQ(owner.bytes[i], i % 251) << i;
  EXPECT_EQ(c->state(), SocketState::Open);
}

TEST(PosixSockets, AFloodingPeerCannotHoldAPoll) {
  TestServer peer("socket_peer.py", {"flood"});
  ASSERT_TRUE(peer.ok());
  PosixSocketService service;
  Owner owner;
  auto c = service.CreateConnection(owner);
  ASSERT_TRUE(c->Connect("127.0.0.1", peer.port()));
  c->Poll();
  // More than one poll's worth waits before the polls under test.
  int fd = DescriptorConnectedTo(peer.port());
  ASSERT_GE(fd, 0);
  constexpr size_t kMax = PosixSocketConnection::kMaxBytesPerPoll;
  // Only proceeds once more than one poll's limit is waiting, so each poll below has more than it
  // may read.
  ASSERT_GT(WaitForWaitingBytes(fd, [](size_t n) { return n > kMax; }), kMax);
  for (int i = 0; i < 3; ++i) {
    size_t before = owner.bytes.size();
    c->Poll();
    // However much waits, each poll reads at most kMax bytes, so a peer that keeps sending cannot
    // stall one poll.
    EXPECT_LE(owner.bytes.size() - before, kMax);
    if (i == 0) EXPECT_GT(owner.bytes.size(), before);  // the waiting bytes are read
  }
  EXPECT_GT(owner.bytes.size(), 0u);
  c->Close();
  EXPECT_EQ(c->state(), SocketState::Closed);
}

TEST(PosixSockets, LocalNamesNeedNoLookup) {
  TestServer peer("socket_peer.py", {"send", "10"});
  ASSERT_TRUE(peer.ok());
  CountingResolver resolver;
  PosixSocketService service(resolver.Get());
  // Four local spellings go through both the connection and the plain socket path without
  // consulting the resolver.
  for (const char* host : {"localhost", "", "LOCALHOST", "127.0.0.1"}) {
    Owner owner;
    auto c = service.CreateConnection(owner);
    EXPECT_TRUE(c->Connect(host, peer.port())) << host;
    auto s = service.CreateSocket();
    EXPECT_TRUE(s->ConnectTo(host, peer.port(), true)) << host;
  }
  EXPECT_EQ(resolver.lookups, 0);
  Owner owner;
  auto named = service.CreateConnection(owner);
  // Any other name asks the resolver once. Its loopback answer lets the connection reach the peer.
  EXPECT_TRUE(named->Connect("peer.invalid", peer.port()));
  EXPECT_EQ(resolver.lookups, 1);
}

TEST(PosixSockets, FailuresEndInStateZero) {
  // A port nobody listens on: bind one, then let it go.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // a{} leaves the port zero, so binding lets the kernel choose a free port, which getsockname
  // then reads back.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(probe);

  // A resolver that fails every name, so "no.such.host.invalid" cannot resolve.
  PosixSocketService service([](const std::string&) { return std::nullopt; });
  Owner refused;
  auto c = service.CreateConnection(refused);
  EXPECT_FALSE(c->Connect("127.0.0.1", port));
  // A refused connection still reports the first two states before ending in 0.
  EXPECT_EQ(refused.states, (std::vector<int>{1, 2, 0}));
  Owner unknown;
  auto d = service.CreateConnection(unknown);
  EXPECT_FALSE(d->Connect("no.such.host.invalid", port));
  // A failed lookup ends after the first state, without reaching the second.
  EXPECT_EQ(unknown.states, (std::vector<int>{1, 0}));
  EXPECT_FALSE(service.CreateSocket()->ConnectTo("127.0.0.1", port, false));

  // Without the socket library nothing connects, and nothing waits.
  SetSocketLibraryAvailable(false);
  // The library setting is global to the process. The test switches it back on at its end so later
  // tests can connect.
  Owner none;
  auto e = service.CreateConnection(none);
  EXPECT_FALSE(e->Connect("127.0.0.1", port));
  EXPECT_TRUE(none.states.empty());
  EXPECT_FALSE(service.CreateSocket()->valid());
  SetSocketLibraryAvailable(true);
}

TEST(PosixSockets, ReachabilityNeedsADefaultRouteOffLoopback) {
  struct Case {
    const char* table;
    bool reachable;
  };
  // Only the first row is reachable. The fourth differs from it in the flags field alone, and the
  // third uses the loopback interface. An empty table is unreachable.
  const Case cases[] = {
      {"Iface\tDestination\tGateway\tFlags\neth0\t00000000\t0102A8C0\t0003\n", true},
      {"Iface\tDestination\tGateway\tFlags\neth0\t0002A8C0\t00000000\t0001\n", false},
      {"Iface\tDestination\tGateway\tFlags\nlo\t00000000\t00000000\t0001\n", false},
      {"Iface\tDestination\tGateway\tFlags\neth0\t00000000\t0102A8C0\t0002\n", false},
      {"", false},
  };
  std::string path = testing_support::TempPath("route");
  for (const Case& c : cases) {
    std::string t = c.table;
    testing_support::WriteFile(path, std::vector<uint8_t>(t.begin(), t.end()));
    EXPECT_EQ(ProbeNetworkReachable(path), c.reachable) << c.table;
  }
  // A route file that cannot be opened counts as unreachable.
  EXPECT_FALSE(ProbeNetworkReachable(path + ".missing"));
}

}  // namespace
}  // namespace vesper
