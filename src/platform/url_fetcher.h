// Fetching the bytes behind a URL. A fetcher reports what it gets as stream events, in a
// fixed order per stream: (status), new stream, (final URL), content length, writes, then
// exactly one of close or destroy. The local-file fetcher calls the events directly on the
// caller's thread; the network fetcher runs one worker thread per transfer and posts the
// events as messages to a queue the main thread drains.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesper {

// Stream flags of a request (bit values are those the script runtime passes).
enum StreamFlag : uint32_t {
  kStreamSendVarsGet = 0x01,
  kStreamSendVarsPost = 0x02,
  kStreamClipPath = 0x40,         // the target string is a clip path
  kStreamVariables = 0x80,        // load variables (text), not a movie; bypass caches
  kStreamLibrary = 0x100,         // a hidden library slot (imports, sounds)
  kStreamRemoting = 0x200,        // a remoting call: the body goes to a network connection
  kStreamStreaming = 0x800,       // a sound that plays while it loads
  kStreamSound = 0x1000,
  kStreamProductDownload = 0x2000,
};

// Everything a fetcher needs, copied so that a worker owns its own copy.
struct FetchRequest {
  std::string url;
  std::optional<std::vector<uint8_t>> postData;  // present: the requester gave post data
  std::optional<std::string> contentType;
  // Further "Name: value" lines of a POST, written after the content type; each already
  // checked to hold no line break.
  std::vector<std::string> headerLines;
  uint32_t flags = 0;
  int version = 0;  // of the requesting movie
};

// Receiver of one stream's events. Returning false from OnNewStream refuses the stream
// (the fetcher then destroys it); false from OnWrite stops the transfer.
class StreamEvents {
 public:
  virtual ~StreamEvents() = default;
  virtual void OnHttpStatus(int streamId, int status) = 0;
  virtual bool OnNewStream(int streamId) = 0;
  virtual void OnCheckFinalUrl(int streamId, const std::string& finalUrl) = 0;
  virtual void OnContentLength(int streamId, int64_t length) = 0;  // -1 when unknown
  virtual bool OnWrite(int streamId, const uint8_t* data, size_t size) = 0;
  virtual void OnClose(int streamId) = 0;
  virtual void OnDestroy(int streamId) = 0;
};

class UrlFetcher {
 public:
  virtual ~UrlFetcher() = default;
  // Begins fetching. A synchronous fetcher has delivered every event before it returns.
  // False when the fetch could not start at all (no event was or will be delivered).
  virtual bool Start(int streamId, const FetchRequest& request, StreamEvents& events) = 0;
  // The stream's consumer has gone: stop the transfer soon; later events may still be
  // delivered and are dropped by the receiver.
  virtual void Cancel(int streamId) {}
  // Stops every transfer and waits for the workers to end.
  virtual void CancelAll() {}
};

}  // namespace vesper
