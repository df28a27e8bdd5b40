// XMLSocket (major 400) for one player: connections made by scripts over the socket
// service, zero-terminated messages in both directions, and the connect, data and close
// handlers run nested under the socket object's origin. Made after the player's
// scripting and loading, destroyed before either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/socket_service.h"
#include "script/script_value.h"

namespace vesper {

class DisplayScriptBridge;
class PlayerScripting;
class ScriptObject;
class ScriptRuntime;
class UrlLoader;
struct NativeCall;

// One script connection: the socket, the outgoing bytes the socket has not taken yet and
// the message being received. Owned by ScriptedSockets; the socket object's payload points
// at it while attached.
class XmlSocketLink final : public SocketConnectionOwner {
 public:
  // A message longer than this without its zero byte closes the connection.
  static constexpr size_t kMaxMessageBytes = 32u << 20;

  XmlSocketLink(ScriptRuntime& runtime, DisplayScriptBridge& bridge, ScriptValue object);
  ~XmlSocketLink() override;

  void OnSocketStateChange(SocketState state) override;
  void OnSocketData(const uint8_t* data, size_t size) override;

  // Appends `bytes` and a zero byte, unless the connection is closed.
  void Queue(std::string_view bytes);
  void AppendTerminator();
  // Writes what the socket takes now; the rest waits for the next call.
  void Flush();
  // Closes as the script asked: no onClose.
  void CloseByScript();
  // The object no longer hears of this connection; its socket is closed.
  void Detach();

  bool attached() const { return object_ != nullptr; }
  SocketState state() const { return connection_ ? connection_->state() : SocketState::Closed; }
  size_t pending_bytes() const { return outgoing_.size() - sent_; }
  std::unique_ptr<SocketConnection> connection_;

 private:
  void RunHandler(const char* name, const ScriptValue* arg);
  std::string ConvertMessage(std::string message) const;

  ScriptRuntime& runtime_;
  DisplayScriptBridge& bridge_;
  ScriptObject* object_;  // raw while attached; `hold_` keeps it while the socket is open
  ScriptValue hold_;
  int version_;
  SocketState reported_ = SocketState::Closed;
  bool closeAsked_ = false;
  std::vector<uint8_t> outgoing_;
  size_t sent_ = 0;  // bytes of `outgoing_` already written
  std::string incoming_;
};

class ScriptedSockets {
 public:
  ScriptedSockets(PlayerScripting& scripting, SocketService& sockets, UrlLoader& loader);
  ~ScriptedSockets();
  ScriptedSockets(const ScriptedSockets&) = delete;
  ScriptedSockets& operator=(const ScriptedSockets&) = delete;

  // Before the sockets are polled: frees detached connections and writes the bytes the
  // sockets did not take earlier.
  void Service();
  // Whether a connection is open or waiting to be announced (the headless runner then
  // waits for incoming bytes before a tick).
  bool Active() const;
  size_t link_count() const { return links_.size(); }

 private:
  void Call(NativeCall& call);
  void Connect(NativeCall& call, ScriptObject* self);

  ScriptRuntime& runtime_;
  DisplayScriptBridge& bridge_;
  SocketService& sockets_;
  UrlLoader& loader_;
  std::vector<std::shared_ptr<XmlSocketLink>> links_;
};

}  // namespace vesper
