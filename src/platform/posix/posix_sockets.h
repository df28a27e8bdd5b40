// POSIX sockets behind the socket service: IPv4 stream sockets, blocking connects, and
// connections polled with select() on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket_service.h"

namespace vesper {

// Library state as the rest of the player sees it: POSIX sockets are always there, but a
// host (or a test) can mark them unavailable, and then every socket creation fails.
enum class SocketLibraryState : int { NotTried = 0, Loaded = 1, Failed = 2 };
SocketLibraryState LoadSockets();
void SetSocketLibraryAvailable(bool available);

// Looks a host name up: the first IPv4 address in network byte order, or nothing.
using HostResolver = std::function<std::optional<uint32_t>(const std::string& host)>;
std::optional<uint32_t> ResolveHostIPv4(const std::string& host);

// One IPv4 stream socket: descriptor -1 when there is none.
class PosixSocket : public BlockingSocket {
 public:
  PosixSocket();  // creates the descriptor when the library is loaded
  explicit PosixSocket(HostResolver resolver);
  ~PosixSocket() override { Close(); }
  PosixSocket(const PosixSocket&) = delete;
  PosixSocket& operator=(const PosixSocket&) = delete;

  // "" and "localhost" mean 127.0.0.1 without a lookup; a dotted address is used as it
  // is; any other name is looked up.
  bool ConnectTo(const std::string& host, int port, bool noDelay) override;
  bool ConnectToAddress(uint32_t address, int port, bool noDelay);  // address in network order
  long Send(const uint8_t* data, size_t size) override;
  long Receive(uint8_t* buffer, size_t size) override;
  void Close() override;
  bool valid() const override { return fd_ >= 0; }
  bool SetNonBlocking();
  int fd() const { return fd_; }
  int remote_port() const { return port_; }

  // The IPv4 address (network order) a host name stands for, using `resolver` only for
  // names that are neither local nor dotted.
  static std::optional<uint32_t> AddressFor(const std::string& host, const HostResolver& resolver);

 private:
  int fd_ = -1;
  int port_ = 0;
  HostResolver resolver_;
};

class PosixSocketService;

class PosixSocketConnection : public SocketConnection {
 public:
  static constexpr size_t kChunkSize = 1024;
  // One poll reads at most this much, so a peer that floods cannot hold the player.
  static constexpr size_t kMaxBytesPerPoll = 64 * 1024;

  PosixSocketConnection(PosixSocketService* service, SocketConnectionOwner& owner,
                        HostResolver resolver);
  ~PosixSocketConnection() override;

  bool Connect(const std::string& host, int port) override;
  void Poll() override;
  long Send(const uint8_t* data, size_t size) override;
  void Close() override;
  SocketState state() const override { return state_; }
  bool has_descriptor() const { return socket_.valid(); }
  int descriptor() const { return socket_.fd(); }

 private:
  void SetState(SocketState state);

  PosixSocketService* service_;
  SocketConnectionOwner& owner_;
  HostResolver resolver_;
  PosixSocket socket_;
  int port_ = 0;
  SocketState state_ = SocketState::Closed;
};

class PosixSocketService : public SocketService {
 public:
  PosixSocketService() : resolver_(&ResolveHostIPv4) {}
  explicit PosixSocketService(HostResolver resolver) : resolver_(std::move(resolver)) {}

  std::unique_ptr<SocketConnection> CreateConnection(SocketConnectionOwner& owner) override;
  std::unique_ptr<BlockingSocket> CreateSocket() override;
  void PollAll() override;
  bool NetworkAvailable() override;
  // Waits up to `ms` milliseconds until an open connection has bytes (or its peer closed);
  // false when the time ran out or no connection is open.
  bool WaitReadable(int ms);

 private:
  friend class PosixSocketConnection;
  void Register(PosixSocketConnection* c) { connections_.push_back(c); }
  void Unregister(PosixSocketConnection* c);

  HostResolver resolver_;
  std::vector<PosixSocketConnection*> connections_;
};

// Whether an interface other than loopback is up and a default route exists: the same
// yes or no as asking the system's connection manager, without sending anything.
bool ProbeNetworkReachable(const std::string& routeTablePath = "/proc/net/route");

}  // namespace vesper
