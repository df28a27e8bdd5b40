/*
 * Implements the cross-thread stream queue. Workers post through PostingStreamEvents, each event
 * becoming one StreamMessage appended under the mutex. The main thread's Drain swaps the whole
 * deque out and dispatches outside the lock, so handlers may post again without deadlocking. Close
 * refuses later posts and drops whatever is still queued.
 */
#include "core/stream_message_queue.h"

namespace vesper {

bool StreamMessageQueue::Post(StreamMessage message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    messages_.push_back(std::move(message));
  }
  // Notifies after the lock is released, so a woken waiter does not block on the mutex straight
  // away.
  posted_.notify_all();
  return true;
}

int StreamMessageQueue::Drain(StreamEvents& events) {
  std::deque<StreamMessage> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping keeps the lock short; messages posted while the batch runs land in the emptied
    // deque and wait for the next Drain.
    batch.swap(messages_);
  }
  for (StreamMessage& m : batch) Dispatch(m, events);
  return static_cast<int>(batch.size());
}

bool StreamMessageQueue::WaitForMessage(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate also wakes on Close, but the result is true only when a message is really
  // queued; a timeout or a close with nothing queued returns false.
  return posted_.wait_for(lock, timeout, [this] { return !messages_.empty() || closed_; }) &&
         !messages_.empty();
}

void StreamMessageQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    // Queued messages are discarded, so a Drain after Close delivers nothing.
    messages_.clear();
  }
  posted_.notify_all();
}

bool StreamMessageQueue::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.empty();
}

void StreamMessageQueue::Dispatch(StreamMessage& m, StreamEvents& events) {
  switch (m.kind) {
    case StreamMessageKind::Status:
      events.OnHttpStatus(m.streamId, static_cast<int>(m.value));
      break;
    case StreamMessageKind::NewStream:
      events.OnNewStream(m.streamId);
      break;
    case StreamMessageKind::CheckFinalUrl:
      events.OnCheckFinalUrl(m.streamId, m.text);
      break;
    case StreamMessageKind::SetContentLength:
      events.OnContentLength(m.streamId, m.value);
      break;
    case StreamMessageKind::Write:
      events.OnWrite(m.streamId, m.data.data(), m.data.size());
      break;
    case StreamMessageKind::Close:
      events.OnClose(m.streamId);
      break;
    case StreamMessageKind::Destroy:
      events.OnDestroy(m.streamId);
      break;
  }
}

void PostingStreamEvents::OnHttpStatus(int id, int status) {
  queue_.Post({id, StreamMessageKind::Status, {}, status, {}});
}
bool PostingStreamEvents::OnNewStream(int id) {
  return queue_.Post({id, StreamMessageKind::NewStream, {}, 0, {}});
}
void PostingStreamEvents::OnCheckFinalUrl(int id, const std::string& finalUrl) {
  queue_.Post({id, StreamMessageKind::CheckFinalUrl, {}, 0, finalUrl});
}
void PostingStreamEvents::OnContentLength(int id, int64_t length) {
  queue_.Post({id, StreamMessageKind::SetContentLength, {}, length, {}});
}
bool PostingStreamEvents::OnWrite(int id, const uint8_t* data, size_t size) {
  // Copies the bytes into the message so it owns them once this call returns.
  return queue_.Post({id, StreamMessageKind::Write, std::vector<uint8_t>(data, data + size), 0, {}});
}
void PostingStreamEvents::OnClose(int id) { queue_.Post({id, StreamMessageKind::Close, {}, 0, {}}); }
void PostingStreamEvents::OnDestroy(int id) {
  queue_.Post({id, StreamMessageKind::Destroy, {}, 0, {}});
}

}  // namespace vesper
