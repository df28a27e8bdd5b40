// Everything the player loads from outside goes through here: request dispatch
// (GetURL), the queue of requests made by actions, the stream table, and the stream
// events that bind each load to its consumer and feed it. Runs on the main thread only;
// network fetchers reach it through a StreamMessageQueue that the host drains.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/player_service.h"
#include "core/stream_message_queue.h"
#include "core/url_load_hooks.h"
#include "core/url_stream.h"
#include "movie/loaded_movie.h"
#include "platform/url_fetcher.h"

namespace vesper {

class CorePlayer;

// A getURL-style request as actions make it.
struct GetUrlRequest {
  std::string url;
  std::string targetName;  // "_level3", a clip path, a window name, or empty
  std::shared_ptr<StreamTargetObject> targetObject;
  std::shared_ptr<RemotingCall> remoting;
  std::optional<std::vector<uint8_t>> postData;
  std::optional<std::string> contentType;
  std::vector<std::string> headerLines;  // "Name: value", after the content type
  uint32_t flags = 0;
  UrlRequester requester;
};

// How a stream ended, for whoever started it (the runner reports a failed start movie).
struct StreamOutcome {
  int id = 0;
  bool success = false;
  int httpStatus = 0;  // 0 when none was received
  int64_t bytesReceived = 0;
};

class UrlLoader : public StreamEvents, public PlayerService, private MovieLoadListener {
 public:
  // `files` serves "file://" URLs synchronously, calling this loader directly; `network`
  // serves the rest from worker threads that post to `queue`, which the host drains
  // with DrainMessages on the main thread. Registers itself as the player's pending-URL
  // service.
  UrlLoader(CorePlayer& player, UrlFetcher& files, UrlFetcher& network, StreamMessageQueue& queue);
  ~UrlLoader() override;
  UrlLoader(const UrlLoader&) = delete;
  UrlLoader& operator=(const UrlLoader&) = delete;

  void set_clip_hooks(ClipLoadHooks* hooks) { clips_ = hooks; }
  void set_script_hooks(ScriptLoadHooks* hooks) { script_ = hooks ? hooks : &defaultScript_; }

  // Request dispatch: print and host-command URLs, browser requests, unloading, loads.
  void GetURL(const GetUrlRequest& request);
  // Creates and starts a stream for an already resolved URL. Returns its id, or 0 when
  // the request was refused or dropped.
  int LoadFile(const std::string& url, const UrlTarget& target,
               const std::optional<std::vector<uint8_t>>& postData,
               const std::optional<std::string>& contentType, uint32_t flags,
               const UrlRequester& requester, const std::vector<std::string>& headerLines = {});
  // Requests made by actions wait here until the next tick.
  void QueueURL(GetUrlRequest request) { pending_.push_back(std::move(request)); }
  size_t pending_count() const { return pending_.size(); }
  // Handles every stream message the workers have posted; returns how many.
  int DrainMessages() { return queue_.Drain(*this); }
  StreamMessageQueue& queue() { return queue_; }
  void set_outcome_observer(std::function<void(const StreamOutcome&)> observer) {
    outcomeObserver_ = std::move(observer);
  }

  // The URL a level's movie was loaded from ("" when none).
  std::string LevelUrl(int level) const;
  // The stream with this id while it is live, for tests and diagnostics.
  const URLStream* FindStream(int id) const;
  size_t live_streams() const { return streams_.size(); }

  // PlayerService: the pending queue runs once per tick; Reset answers every queued
  // request as failed and stops every stream.
  bool Poll(Tick now) override;
  void Reset() override;

  // StreamEvents, on the main thread.
  void OnHttpStatus(int id, int status) override;
  bool OnNewStream(int id) override;
  void OnCheckFinalUrl(int id, const std::string& finalUrl) override;
  void OnContentLength(int id, int64_t length) override;
  bool OnWrite(int id, const uint8_t* data, size_t size) override;
  void OnClose(int id) override;
  void OnDestroy(int id) override;

 private:
  // MovieLoadListener for clip and library movies.
  void OnFrameLoaded(LoadedMovie& movie) override;
  void OnPastEnd(LoadedMovie& movie) override;

  URLStream* Live(int id);
  bool Bind(URLStream& s);
  // The consumer's movie when it still exists.
  LoadedMovie* ConsumerMovie(URLStream& s);
  // The library slot a library load names by its level number, when it exists.
  LoadedMovie* LibrarySlot(const URLStream& s);
  void PushToConsumer(URLStream& s, const uint8_t* data, size_t size);
  void AfterPush(URLStream& s);
  // Bytes received and expected, for the level or clip a movie loads into.
  void ReportProgress(URLStream& s);
  void DecideContent(URLStream& s);
  void Complete(URLStream& s);
  void CompleteVariables(URLStream& s);
  void Fail(URLStream& s);
  // Marks done, stops the fetch and drops the record.
  void Finish(int id);
  void ReportOutcome(const URLStream& s, bool success);
  void Kill(URLStream& s);
  // Stops every bound stream (but `except`) that `match` selects.
  void KillStreamsInto(const std::function<bool(const URLStream&)>& match, int except);
  void FailTarget(const GetUrlRequest& request);
  std::string BaseFor(const UrlRequester& requester) const;
  void RunActionQueues();

  CorePlayer& player_;
  UrlFetcher& files_;
  UrlFetcher& network_;
  StreamMessageQueue& queue_;
  PostingStreamEvents posting_;
  std::function<void(const StreamOutcome&)> outcomeObserver_;
  ClipLoadHooks* clips_ = nullptr;
  ScriptLoadHooks defaultScript_;
  ScriptLoadHooks* script_ = &defaultScript_;
  std::vector<GetUrlRequest> pending_;
  std::map<int, std::unique_ptr<URLStream>> streams_;
  int nextId_ = 1;
};

}  // namespace vesper
