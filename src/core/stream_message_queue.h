// Stream events that worker threads post for the main thread: a locked queue, drained on
// the main thread in posting order, so each stream's events arrive in the order they were
// produced. Closing the queue makes every later post fail, which ends the worker's loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/url_fetcher.h"

namespace vesper {

// Message ids as the window messages had them.
enum class StreamMessageKind : int {
  Write = 1026,
  Destroy = 1027,
  NewStream = 1028,
  Close = 1029,
  SetContentLength = 1030,
  Status = 1031,
  CheckFinalUrl = 1032,
};

struct StreamMessage {
  int streamId = 0;
  StreamMessageKind kind = StreamMessageKind::Destroy;
  std::vector<uint8_t> data;  // Write: the bytes
  int64_t value = 0;          // SetContentLength: length; Status: code
  std::string text;           // CheckFinalUrl: the final URL
};

class StreamMessageQueue {
 public:
  // False once the queue is closed.
  bool Post(StreamMessage message);
  // Hands every queued message to `events` on the calling thread (the main thread).
  // Returns how many were handled. Messages posted during the drain wait for the next.
  int Drain(StreamEvents& events);
  // Waits until a message is queued or `timeout` passes; true when one is queued.
  bool WaitForMessage(std::chrono::milliseconds timeout);
  void Close();
  bool empty() const;

  // Delivers one message to the matching event.
  static void Dispatch(StreamMessage& message, StreamEvents& events);

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<StreamMessage> messages_;
  bool closed_ = false;
};

// A StreamEvents that posts each event to a queue: what a worker thread talks to. The
// answer of OnNewStream and OnWrite is whether the post went through; the main thread's
// refusal reaches the worker through UrlFetcher::Cancel instead.
class PostingStreamEvents : public StreamEvents {
 public:
  explicit PostingStreamEvents(StreamMessageQueue& queue) : queue_(queue) {}
  void OnHttpStatus(int id, int status) override;
  bool OnNewStream(int id) override;
  void OnCheckFinalUrl(int id, const std::string& finalUrl) override;
  void OnContentLength(int id, int64_t length) override;
  bool OnWrite(int id, const uint8_t* data, size_t size) override;
  void OnClose(int id) override;
  void OnDestroy(int id) override;

 private:
  StreamMessageQueue& queue_;
};

}  // namespace vesper
