/*
 * Implements the XMLSocket natives: ScriptedSockets registers one native under major 400 whose
 * minor selects connect, send or close, and keeps one XmlSocketLink per connection. The object's
 * native payload holds only a weak pointer to its link, ScriptedSockets holds the strong one, and
 * the link holds the object, so the object stays alive while its connection is open. Incoming
 * bytes split at zero bytes into messages for onData; outgoing text is queued with a zero
 * terminator and flushed on send and on each Service, which also drops detached links.
 */
#include "core/scripted_sockets.h"

#include <cstring>

#include "core/player_scripting.h"
#include "core/url_loader.h"
#include "script/clip/display_script_bridge.h"
#include "script/conversions.h"
#include "script/loaded_variables.h"
#include "script/native_table.h"
#include "script/script_runtime.h"
#include "script/security.h"
#include "script/string_units.h"
#include "base/diagnostics.h"

namespace vesper {

namespace {

constexpr uint32_t kXmlSocketMajor = 400;
enum SocketMinor : uint32_t { kConnect = 0, kSend = 1, kClose = 2 };

// The payload of an XMLSocket object while it has a connection.
class XmlSocketPayload final : public NativePayload {
 public:
  explicit XmlSocketPayload(std::shared_ptr<XmlSocketLink> link) : link_(std::move(link)) {}
  // When the payload is destroyed, a link that is still alive detaches, which closes its
  // connection.
  ~XmlSocketPayload() override {
    if (std::shared_ptr<XmlSocketLink> link = link_.lock()) link->Detach();
  }
  XmlSocketLink* link() const {
    std::shared_ptr<XmlSocketLink> link = link_.lock();
    // A detached link reads as none, so natives on a closed socket do nothing.
    return link && link->attached() ? link.get() : nullptr;
  }

 private:
  std::weak_ptr<XmlSocketLink> link_;
};

XmlSocketLink* LinkOf(ScriptObject* self) {
  if (!self || !self->nativeData) return nullptr;
  // The type check keeps another class's native data from being taken as a socket.
  auto* payload = dynamic_cast<XmlSocketPayload*>(self->nativeData.get());
  return payload ? payload->link() : nullptr;
}

void TraceText(const std::string& text) { DiagTrace("%s", text.c_str()); }

}  // namespace

// ---------------------------------------------------------------------------

XmlSocketLink::XmlSocketLink(ScriptRuntime& runtime, DisplayScriptBridge& bridge, ScriptValue object)
    : runtime_(runtime), bridge_(bridge), object_(object.object()), hold_(std::move(object)) {
  // The object's origin gives the version, falling back to the running version; ConvertMessage
  // uses it.
  version_ = object_->origin ? object_->origin->version : runtime_.RunningVersion();
}

XmlSocketLink::~XmlSocketLink() = default;

void XmlSocketLink::Detach() {
  // Cleared first so handlers and data callbacks that the close triggers do nothing.
  object_ = nullptr;
  if (connection_ && connection_->state() != SocketState::Closed) connection_->Close();
  // Moved into a local so hold_ is already empty if the object ends here; the payload's second
  // Detach then finds object_ null and hold_ empty.
  ScriptValue drop = std::move(hold_);  // may end the object, whose payload detaches again
}

void XmlSocketLink::RunHandler(const char* name, const ScriptValue* arg) {
  if (!object_) return;
  // A strong value keeps the object alive across a handler that may drop the link's hold.
  ScriptValue self = ScriptValue::Object(object_);
  bridge_.EnterScript();
  {
    ScriptRuntime::OriginScope scope(runtime_, object_->origin);
    ScriptValue ignored;
    // Called with one argument or none.
    runtime_.CallMethod(self.object(), name, {arg, arg ? 1u : 0u}, ignored);
  }
  bridge_.LeaveScript();
}

void XmlSocketLink::OnSocketStateChange(SocketState state) {
  // The previous state tells a failed connect from a close after opening.
  const SocketState before = reported_;
  reported_ = state;
  if (!object_) return;
  if (state == SocketState::Open) {
    ScriptValue success = ScriptValue::Boolean(true);
    RunHandler("onConnect", &success);
  } else if (state == SocketState::Closed) {
    // The open connection held the object; the handler runs before that hold ends.
    ScriptValue keep = std::move(hold_);
    // Example: a close before Open reports onConnect(false); a close after Open reports onClose
    // unless the script itself asked to close.
    if (before != SocketState::Open) {
      ScriptValue failure = ScriptValue::Boolean(false);
      RunHandler("onConnect", &failure);
    } else if (!closeAsked_) {
      RunHandler("onClose", nullptr);
    }
  }
}

std::string XmlSocketLink::ConvertMessage(std::string message) const {
  // Below version 6 bytes pass through unchanged; a two-byte UTF-16 byte order mark selects
  // ConvertLoadedText, otherwise the code page setting decides.
  if (version_ < 6) return message;
  const auto* b = reinterpret_cast<const uint8_t*>(message.data());
  if (message.size() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
    return ConvertLoadedText(message, false);
  if (UseCodepage(runtime_)) return CodePageToUtf8(message);
  return message;
}

void XmlSocketLink::OnSocketData(const uint8_t* data, size_t size) {
  while (size > 0 && object_) {
    // Each zero byte ends a message; bytes after the last zero wait in incoming_ for the next
    // read.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t piece = zero ? size_t(zero - data) : size;
    // The limit counts bytes already buffered plus this piece.
    if (incoming_.size() + piece > kMaxMessageBytes) {
      // A peer that never ends its message would take all memory: it loses the connection.
      incoming_.clear();
      // Releases the buffer's memory, not just its contents.
      incoming_.shrink_to_fit();
      if (connection_) connection_->Close();
      return;
    }
    incoming_.append(reinterpret_cast<const char*>(data), piece);
    if (!zero) return;
    // Skips the piece and its terminating zero.
    data += piece + 1;
    size -= piece + 1;
    std::string message;
    // Swapping hands over the message and leaves incoming_ empty for the next one.
    message.swap(incoming_);
    // Remembered to notice a handler replacing the connection.
    SocketConnection* before = connection_.get();
    {
      // Conversion runs under the object's origin scope.
      ScriptRuntime::OriginScope scope(runtime_, object_->origin);
      message = ConvertMessage(std::move(message));
    }
    ScriptValue arg = ScriptValue::String(message);
    RunHandler("onData", &arg);
    // A handler that closed or replaced the connection ends this read: the rest is
    // dropped with it.
    if (!object_ || connection_.get() != before || state() != SocketState::Open) return;
  }
}

void XmlSocketLink::Queue(std::string_view bytes) {
  // Nothing is queued once closed.
  if (state() == SocketState::Closed) return;
  // Once half or more of the buffer is sent, the sent prefix is erased first. Example: 600 of 1000
  // bytes sent, 600 >= 500, so the prefix goes and sent_ becomes 0.
  if (sent_ > 0 && sent_ >= outgoing_.size() / 2) {
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + std::ptrdiff_t(sent_));
    sent_ = 0;
  }
  outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
}

// The explicit length makes the view hold one zero byte, the message terminator.
void XmlSocketLink::AppendTerminator() { Queue(std::string_view("\0", 1)); }

void XmlSocketLink::Flush() {
  if (!connection_ || connection_->state() != SocketState::Open || pending_bytes() == 0) return;
  // Send may take fewer bytes than offered and the rest waits for the next Flush; a zero or
  // negative result leaves sent_ unchanged.
  long n = connection_->Send(outgoing_.data() + sent_, pending_bytes());
  if (n > 0) sent_ += size_t(n);
  if (sent_ == outgoing_.size()) {
    outgoing_.clear();
    sent_ = 0;
  }
}

void XmlSocketLink::CloseByScript() {
  // Set before closing so a Closed state change does not run onClose for a close the script asked
  // for.
  closeAsked_ = true;
  if (connection_ && connection_->state() != SocketState::Closed) connection_->Close();
  Detach();
}

// ---------------------------------------------------------------------------

ScriptedSockets::ScriptedSockets(PlayerScripting& scripting, SocketService& sockets, UrlLoader& loader)
    : runtime_(scripting.runtime()), bridge_(scripting.bridge()), sockets_(sockets), loader_(loader) {
  // Every XMLSocket native arrives here; the destructor's empty registration removes it.
  runtime_.nativeRegistry.Register(kXmlSocketMajor, [this](NativeCall& call) { Call(call); });
}

ScriptedSockets::~ScriptedSockets() {
  runtime_.nativeRegistry.Register(kXmlSocketMajor, {});
  // Detaching closes connections and drops object holds before the links go.
  for (const auto& link : links_) link->Detach();
  links_.clear();
}

void ScriptedSockets::Service() {
  // Detached links are pruned before flushing.
  std::erase_if(links_, [](const std::shared_ptr<XmlSocketLink>& link) { return !link->attached(); });
  for (const auto& link : links_) link->Flush();
}

bool ScriptedSockets::Active() const {
  for (const auto& link : links_) {
    SocketState s = link->state();
    // Only attached links that are Open or Connected count as active.
    if (link->attached() && (s == SocketState::Open || s == SocketState::Connected)) return true;
  }
  return false;
}

void ScriptedSockets::Call(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* self = ThisObject(call);
  if (!self) return;
  // Keeps the object alive while handlers run during the call.
  ScriptValue holdSelf = ScriptValue::Object(self);
  switch (call.minor) {
    case kConnect: Connect(call, self); break;
    case kSend: {
      XmlSocketLink* link = LinkOf(self);
      if (!link) break;
      // Version 6 and up with the code page setting send text in the code page.
      const bool codepage = rt.RunningVersion() >= 6 && UseCodepage(rt);
      for (int i = 0; i < call.argc; ++i) {
        std::string text = ToString(rt, call.args[i]);
        if (codepage) text = Utf8ToCodePage(text);
        // The zero byte frames messages: a text stops at its first one.
        text.resize(std::strlen(text.c_str()));
        // Fetched again after each conversion, since ToString can run script that closes or
        // replaces the link.
        if ((link = LinkOf(self)) == nullptr) return;  // a conversion closed it
        link->Queue(text);
      }
      // All arguments go out as one message with one terminator; with no arguments only the
      // terminator is sent.
      link->AppendTerminator();
      link->Flush();
      break;
    }
    case kClose:
      if (XmlSocketLink* link = LinkOf(self)) link->CloseByScript();
      break;
    default: break;
  }
}

void ScriptedSockets::Connect(NativeCall& call, ScriptObject* self) {
  // Any count other than two returns without setting a result.
  if (call.argc != 2) return;
  ScriptRuntime& rt = *call.runtime;
  // An object already carrying another class's native data cannot become a socket.
  if (self->nativeData && !dynamic_cast<XmlSocketPayload*>(self->nativeData.get())) {
    call.result = ScriptValue::Boolean(false);  // some other class's object
    return;
  }
  // Reconnecting detaches any earlier link first.
  if (XmlSocketLink* old = LinkOf(self)) old->Detach();
  call.result = ScriptValue::Boolean(false);
  const int32_t port = int32_t(ToInt32(ToNumber(rt, call.args[1])));
  // Ports below 1024 or above 65535 are refused, so 80 fails and 1024 passes.
  if (port < 1024 || port > 65535) return;
  const SecurityOrigin* origin = self->origin;
  if (!origin) return;
  std::string host = call.args[0].IsNullOrUndefined() ? std::string() : ToString(rt, call.args[0]);
  // An empty or null host means the origin's own domain and skips the request check; any other
  // host goes through the domain check as an http URL.
  if (host.empty()) {
    host = DomainOf(origin->url, true);
  } else {
    std::string base = loader_.LevelUrl(0);
    if (base.empty()) base = origin->url.full;
    if (!CheckRequest("http://" + host, origin, true, base, TraceText)) return;
  }
  auto link = std::make_shared<XmlSocketLink>(rt, bridge_, ScriptValue::Object(self));
  // The link exists before the payload, so the payload's weak pointer has a live target; it stays
  // in links_ even if connecting fails, until a later Service prunes it once detached.
  link->connection_ = sockets_.CreateConnection(*link);
  self->objectClass = ObjectClass::XMLSocket;
  self->nativeData = std::make_unique<XmlSocketPayload>(link);
  links_.push_back(link);
  // If the connection cannot be created or started, the link detaches at once and the result stays
  // false.
  if (!link->connection_ || !link->connection_->Connect(host, port)) {
    link->Detach();
    return;
  }
  call.result = ScriptValue::Boolean(true);
}

}  // namespace vesper
