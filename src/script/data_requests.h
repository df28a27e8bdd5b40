#pragma once
// load, send and sendAndLoad of LoadVars and XML objects (major 301, with decode): the
// request each builds, its request headers, and the sink the player takes them through.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "script/script_value.h"

namespace vesper {

class ScriptObject;
class ScriptRuntime;
class SecurityOrigin;
struct NativeCall;

struct HeaderLine {
  std::string name;
  std::string value;
};

// The request headers of a POST: the content type and the custom lines in list order.
struct HeaderBlock {
  std::string contentType;
  std::vector<HeaderLine> lines;
};

// `object.contentType` and `object._customHeaders` as a header block. Pairs that are not
// two strings, that are empty, that name a header the player sets itself, or that could
// change the request's framing (a name that is no HTTP token; CR, LF or NUL anywhere) are
// dropped; a repeated name takes the new value in place; new names go to the head.
HeaderBlock BuildHeaderBlock(ScriptRuntime& rt, ScriptObject* object);
// Whether `name` is an HTTP token and `value` holds no CR, LF or NUL.
bool SafeHeaderPair(std::string_view name, std::string_view value);

// Appends "?" and the data to a GET address, percent-encoding the bytes that cannot stand
// in a URL (escapes already in the data stay as they are).
std::string AppendQueryData(std::string url, std::string_view data);

// One request as the natives hand it to the player.
struct DataRequest {
  std::string url;
  std::string window;       // send with a window: the browser window or clip path
  bool post = false;
  std::string body;         // POST only
  HeaderBlock headers;      // POST only
  uint32_t flags = 0;       // 1 GET, 2 POST, 0x40 clip path, 0x80 load variables
  ScriptValue target;       // the object the response goes to; Undefined for send
  bool discardResponse = false;  // send without a window: the response goes nowhere
};

class DataRequestSink {
 public:
  virtual ~DataRequestSink() = default;
  // The request check for loads into an object of `origin`; false refuses.
  virtual bool AllowObjectLoad(const std::string& url, const SecurityOrigin* origin) = 0;
  // Queues the request with the running movie as its requester.
  virtual void QueueDataRequest(DataRequest request) = 0;
};

// The natives of major 301 for one player, registered while the object lives.
class DataLoadClasses {
 public:
  DataLoadClasses(ScriptRuntime& runtime, DataRequestSink& sink);
  ~DataLoadClasses();
  DataLoadClasses(const DataLoadClasses&) = delete;
  DataLoadClasses& operator=(const DataLoadClasses&) = delete;

 private:
  void Call(NativeCall& call);

  ScriptRuntime& runtime_;
  DataRequestSink& sink_;
};

}  // namespace vesper
