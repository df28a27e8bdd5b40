/*
 * Implements the socket service over IPv4 TCP. PosixSocket wraps one descriptor for blocking use
 * and for connections. PosixSocketConnection adds a state that moves through Connecting,
 * Connected, Open and Closed and reports each change and each received chunk to its owner.
 * PosixSocketService keeps the live connections, which register in their constructor and leave in
 * their destructor, and PollAll drives them on the main thread. A process-wide library state
 * decides whether new sockets get a descriptor.
 */
#include "platform/posix/posix_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/ascii.h"
#include "base/diagnostics.h"

namespace vesper {

namespace {

std::atomic<int> gLibraryState{static_cast<int>(SocketLibraryState::NotTried)};

}  // namespace

SocketLibraryState LoadSockets() {
  int expected = static_cast<int>(SocketLibraryState::NotTried);
  // Only NotTried changes here, to Loaded; a Failed stored earlier by
  // SetSocketLibraryAvailable(false) stays and is returned.
  gLibraryState.compare_exchange_strong(expected, static_cast<int>(SocketLibraryState::Loaded));
  return static_cast<SocketLibraryState>(gLibraryState.load());
}

void SetSocketLibraryAvailable(bool available) {
  gLibraryState.store(static_cast<int>(available ? SocketLibraryState::Loaded
                                                 : SocketLibraryState::Failed));
}

std::optional<uint32_t> ResolveHostIPv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  // Only the first entry of the lookup's list is used.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
  uint32_t address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(result);
  return address;
}

// ---------------------------------------------------------------------------

PosixSocket::PosixSocket() : PosixSocket(&ResolveHostIPv4) {}

// A socket made while the state is Failed keeps descriptor -1, so every later call on it fails.
PosixSocket::PosixSocket(HostResolver resolver) : resolver_(std::move(resolver)) {
  if (LoadSockets() != SocketLibraryState::Loaded) return;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

std::optional<uint32_t> PosixSocket::AddressFor(const std::string& host,
                                                const HostResolver& resolver) {
  // Both early results are in network byte order: htonl converts the loopback constant, and
  // inet_pton already writes that order.
  if (host.empty() || AsciiEqualsIgnoreCase(host, "localhost")) return htonl(INADDR_LOOPBACK);
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return dotted.s_addr;
  std::optional<uint32_t> found = resolver ? resolver(host) : std::nullopt;
  if (!found) DiagTrace("Returned errorcode from gethostbyname call.\n");
  return found;
}

bool PosixSocket::ConnectTo(const std::string& host, int port, bool noDelay) {
  if (fd_ < 0) return false;
  std::optional<uint32_t> address = AddressFor(host, resolver_);
  return address && ConnectToAddress(*address, port, noDelay);
}

bool PosixSocket::ConnectToAddress(uint32_t address, int port, bool noDelay) {
  if (fd_ < 0 || port <= 0 || port > 65535) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = address;
  int r;
  do {
    r = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    DiagTrace("Error on connect.\n");
    return false;
  }
  port_ = port;
  if (noDelay) {
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return true;
}

long PosixSocket::Send(const uint8_t* data, size_t size) {
  if (fd_ < 0) return -1;
  // MSG_NOSIGNAL makes sending to a closed peer return -1 (EPIPE) instead of raising SIGPIPE.
  return static_cast<long>(::send(fd_, data, size, MSG_NOSIGNAL));
}

long PosixSocket::Receive(uint8_t* buffer, size_t size) {
  if (fd_ < 0) return -1;
  ssize_t n = ::recv(fd_, buffer, size, 0);
  // A closed peer (0), an error and an empty non-blocking queue all come back as -1.
  return n <= 0 ? -1 : static_cast<long>(n);
}

void PosixSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PosixSocket::SetNonBlocking() {
  if (fd_ < 0) return false;
  int flags = fcntl(fd_, F_GETFL, 0);
  return flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

// ---------------------------------------------------------------------------

PosixSocketConnection::PosixSocketConnection(PosixSocketService* service,
                                             SocketConnectionOwner& owner, HostResolver resolver)
    : service_(service), owner_(owner), resolver_(resolver), socket_(std::move(resolver)) {
  if (service_) service_->Register(this);
}

PosixSocketConnection::~PosixSocketConnection() {
  if (service_) service_->Unregister(this);
}

// The state is stored before the owner is called, so an owner that reads state() in its callback
// sees the new value.
void PosixSocketConnection::SetState(SocketState state) {
  state_ = state;
  // A closed connection gives its descriptor back at once.
  if (state == SocketState::Closed) socket_.Close();
  owner_.OnSocketStateChange(state);
}

// A failed lookup reports Connecting then Closed; a failed connect reports Connecting, Connected,
// then Closed, because Connected is announced before the connect call. On success the next Poll
// reports Open.
bool PosixSocketConnection::Connect(const std::string& host, int port) {
  if (!socket_.valid()) return false;
  SetState(SocketState::Connecting);
  port_ = port;
  std::optional<uint32_t> address = PosixSocket::AddressFor(host, resolver_);
  if (!address) {
    SetState(SocketState::Closed);
    return false;
  }
  SetState(SocketState::Connected);
  if (!socket_.ConnectToAddress(*address, port, false)) {
    SetState(SocketState::Closed);
    return false;
  }
  // Non-blocking, so the receive loop in Poll stops instead of waiting once the queue is empty.
  socket_.SetNonBlocking();
  return true;
}

void PosixSocketConnection::Poll() {
  // The first Poll after a connect only announces Open; reading starts with the next one.
  if (state_ == SocketState::Connected) {
    SetState(SocketState::Open);
    return;
  }
  if (state_ != SocketState::Open || !socket_.valid()) return;
  const int fd = socket_.fd();
  // FD_SET on a descriptor at or beyond FD_SETSIZE would write outside the fd_set.
  if (fd >= FD_SETSIZE) {  // select cannot watch it; treat as a socket error
    SetState(SocketState::Closed);
    return;
  }
  fd_set readable, exceptional;
  FD_ZERO(&readable);
  FD_ZERO(&exceptional);
  FD_SET(fd, &readable);
  FD_SET(fd, &exceptional);
  timeval zero{};
  // The zero timeout makes select report current readiness without waiting.
  int r = ::select(fd + 1, &readable, nullptr, &exceptional, &zero);
  if (r < 0) {
    DiagTrace("Socket selection error code: %d\n", errno);
    // A select error leaves the connection open, to be tried again on the next Poll.
    return;
  }
  if (FD_ISSET(fd, &readable)) {
    uint8_t chunk[kChunkSize];
    size_t total = 0;
    bool first = true;
    // Reads 1024-byte chunks until the queue empties or 64 KiB have gone to the owner: with
    // 100,000 bytes waiting and each read full, this poll delivers 64 chunks (65,536 bytes), and
    // the rest waits for the next one.
    while (total < kMaxBytesPerPoll) {
      long n = socket_.Receive(chunk, sizeof chunk);
      if (n <= 0) {
        if (first) {  // readable but nothing to read: the peer has closed
          SetState(SocketState::Closed);
          return;
        }
        break;
      }
      first = false;
      total += static_cast<size_t>(n);
      owner_.OnSocketData(chunk, static_cast<size_t>(n));
      if (state_ != SocketState::Open) return;  // the owner closed it
    }
  }
  // An exceptional condition from select closes the connection even after data was delivered in
  // this poll.
  if (state_ == SocketState::Open && FD_ISSET(fd, &exceptional)) SetState(SocketState::Closed);
}

long PosixSocketConnection::Send(const uint8_t* data, size_t size) {
  // Sending is allowed while Connected too, before the Poll that announces Open.
  if (state_ != SocketState::Open && state_ != SocketState::Connected) return -1;
  return socket_.Send(data, size);
}

// A second Close only makes sure the descriptor is gone; the owner is not told again.
void PosixSocketConnection::Close() {
  if (state_ != SocketState::Closed) {
    SetState(SocketState::Closed);
  } else {
    socket_.Close();
  }
}

// ---------------------------------------------------------------------------

std::unique_ptr<SocketConnection> PosixSocketService::CreateConnection(SocketConnectionOwner& owner) {
  // Each connection gets its own copy of the service's resolver.
  return std::make_unique<PosixSocketConnection>(this, owner, resolver_);
}

std::unique_ptr<BlockingSocket> PosixSocketService::CreateSocket() {
  return std::make_unique<PosixSocket>(resolver_);
}

void PosixSocketService::Unregister(PosixSocketConnection* c) {
  connections_.erase(std::remove(connections_.begin(), connections_.end(), c), connections_.end());
}

void PosixSocketService::PollAll() {
  // Owners may open or drop connections from their callbacks: poll a snapshot, skipping
  // any that went away meanwhile.
  std::vector<PosixSocketConnection*> snapshot = connections_;
  for (PosixSocketConnection* c : snapshot) {
    if (std::find(connections_.begin(), connections_.end(), c) == connections_.end()) continue;
    if (c->state() != SocketState::Closed) c->Poll();
  }
}

bool PosixSocketService::NetworkAvailable() { return ProbeNetworkReachable(); }

bool PosixSocketService::WaitReadable(int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  int highest = -1;
  for (PosixSocketConnection* c : connections_) {
    const int fd = c->descriptor();
    // Only Open connections with a descriptor that select can watch are waited on.
    if (c->state() != SocketState::Open || fd < 0 || fd >= FD_SETSIZE) continue;
    FD_SET(fd, &readable);
    highest = std::max(highest, fd);
  }
  if (highest < 0) return false;
  // For example, 1500 ms becomes 1 s and 500,000 µs.
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  int r;
  do {
    r = ::select(highest + 1, &readable, nullptr, nullptr, &timeout);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

bool ProbeNetworkReachable(const std::string& routeTablePath) {
  // Columns: Iface Destination Gateway Flags ...; destination 00000000 with the up flag
  // (0x1) on an interface other than lo is a default route.
  std::ifstream table(routeTablePath);
  // A missing route table reads as no network.
  if (!table) return false;
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flagsText;
    // Lines with fewer than four fields are skipped.
    if (!(fields >> iface >> destination >> gateway >> flagsText)) continue;
    // The flags column is hexadecimal: "0003" parses to 3, which has the 0x1 bit set.
    unsigned long flags = std::strtoul(flagsText.c_str(), nullptr, 16);
    if (iface != "lo" && destination == "00000000" && (flags & 0x1)) return true;
  }
  return false;
}

}  // namespace vesper
