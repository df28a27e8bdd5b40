// Raw TCP for the script's XML socket and the streaming-media connection. A
// SocketConnection is connected (blocking) and then polled once per frame tick on the
// main thread; a BlockingSocket is driven from a worker thread with blocking calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vesper {

// Connection states as the owner sees them.
enum class SocketState : int {
  Closed = 0,
  Connecting = 1,  // name lookup
  Connected = 2,   // connected, not yet announced
  Open = 3,
};

class SocketConnectionOwner {
 public:
  virtual ~SocketConnectionOwner() = default;
  virtual void OnSocketStateChange(SocketState state) = 0;
  // Received bytes, in arrival order.
  virtual void OnSocketData(const uint8_t* data, size_t size) = 0;
};

class SocketConnection {
 public:
  virtual ~SocketConnection() = default;
  // Blocking connect; on success the socket is non-blocking from then on.
  virtual bool Connect(const std::string& host, int port) = 0;
  // State 2 becomes 3; in state 3 waiting bytes are received and a closed peer or a
  // socket error becomes state 0.
  virtual void Poll() = 0;
  // One send call; the count sent or -1.
  virtual long Send(const uint8_t* data, size_t size) = 0;
  virtual void Close() = 0;
  virtual SocketState state() const = 0;
};

class BlockingSocket {
 public:
  virtual ~BlockingSocket() = default;
  virtual bool ConnectTo(const std::string& host, int port, bool noDelay) = 0;
  virtual long Send(const uint8_t* data, size_t size) = 0;
  // Bytes received, or -1 for an error or a closed peer.
  virtual long Receive(uint8_t* buffer, size_t size) = 0;
  virtual void Close() = 0;
  virtual bool valid() const = 0;
};

class SocketService {
 public:
  virtual ~SocketService() = default;
  // A connection registered for PollAll; it unregisters when destroyed.
  virtual std::unique_ptr<SocketConnection> CreateConnection(SocketConnectionOwner& owner) = 0;
  virtual std::unique_ptr<BlockingSocket> CreateSocket() = 0;
  // Polls every registered connection whose state is not Closed.
  virtual void PollAll() = 0;
  // Whether the machine can reach a network beyond itself.
  virtual bool NetworkAvailable() = 0;
};

}  // namespace vesper
