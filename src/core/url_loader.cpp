/*
 * Turns script URL requests into streams and routes stream events to their consumers. Poll drains
 * the pending requests, GetURL picks a target (object, level or clip path) or sends the address to
 * the browser, and LoadFile makes a URLStream keyed by id and starts a file or network fetcher.
 * Network events arrive through the posting queue; file events come straight to this loader.
 * OnNewStream binds a stream to a consumer, OnWrite pre-buffers bytes until DecideContent knows
 * the kind, and OnClose or OnDestroy end the stream through Complete or Fail, after which Finish
 * erases it.
 */
#include "core/url_loader.h"

#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "core/core_player.h"
#include "core/url_jpeg_wrap.h"
#include "movie/content_sniff.h"

namespace vesper {

namespace {

// "_level" followed by digits only (a slash after them is allowed, as in "_level3/").
std::optional<int> LevelNumberOf(std::string_view name) {
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  // The length cap allows at most ten digits, so the int64 sum cannot overflow before the
  // INT32_MAX check; for example "_level3/" gives 3, while "_level" alone gives nothing.
  if (!AsciiStartsWithIgnoreCase(name, "_level") || name.size() == 6 || name.size() > 16) {
    return std::nullopt;
  }
  int64_t n = 0;
  for (size_t i = 6; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  if (n > INT32_MAX) return std::nullopt;
  return static_cast<int>(n);
}

// A requester counts as a network movie when its own URL is remote; this refuses local files to
// it.
bool FromNetwork(const UrlRequester& r) { return IsRemoteUrl(r.movieUrl); }

}  // namespace

UrlLoader::UrlLoader(CorePlayer& player, UrlFetcher& files, UrlFetcher& network,
                     StreamMessageQueue& queue)
    : player_(player), files_(files), network_(network), queue_(queue), posting_(queue) {
  // The destructor clears this slot only after Reset, so pending targets are still told of their
  // failure first.
  player_.SetService(ServiceSlot::PendingUrls, this);
}

UrlLoader::~UrlLoader() {
  Reset();
  player_.SetService(ServiceSlot::PendingUrls, nullptr);
}

// ---------------------------------------------------------------------------
// Dispatch

std::string UrlLoader::BaseFor(const UrlRequester& requester) const {
  // Precedence: "." means the requester's own URL, then any other non-empty host base, then level
  // 0's URL, and last the requester's URL when level 0 has none.
  std::string base = script_->BaseUrl();
  if (base == ".") return requester.movieUrl;
  if (!base.empty()) return base;
  std::string level0 = LevelUrl(0);
  return level0.empty() ? requester.movieUrl : level0;
}

void UrlLoader::GetURL(const GetUrlRequest& r) {
  DiagTrace("GetURL '%s'\n", StripUrlCredentials(r.url).c_str());
  // 1.
  if (AsciiStartsWithIgnoreCase(r.url, "Print:") || AsciiStartsWithIgnoreCase(r.url, "PrintAsBitmap:")) return;
  // 2.
  if (AsciiStartsWithIgnoreCase(r.url, "HQCommand:")) {
    if (script_->HostCommandsPermitted(r.url, r.requester)) {
      // Strips the 10-character "HQCommand:" prefix and passes the rest with the target name.
      player_.host().HostCommand(r.url.substr(10), r.targetName);
    }
    return;
  }
  // 3.
  UrlTarget target;
  // Target precedence: a script object, then a "_levelN" name, then a clip path, but only when the
  // flags mark the name as one. Otherwise the target stays Undefined.
  if (r.targetObject) {
    target = UrlTarget::Object(r.targetObject);
  } else if (std::optional<int> n = LevelNumberOf(r.targetName)) {
    target = UrlTarget::Level(*n);
  } else if (r.flags & kStreamClipPath) {
    target = UrlTarget::Clip(r.targetName);
  }
  target.remoting = r.remoting;
  // 4. A browser request.
  if (target.kind == UrlTarget::Kind::Undefined && !r.remoting) {
    std::string_view scheme = UrlSchemeText(r.url);
    // Schemes ending in "script" (compared without case) need the same permission as host commands
    // before they reach the browser.
    if (scheme.size() >= 6 && AsciiEqualsIgnoreCase(scheme.substr(scheme.size() - 6), "script") &&
        !script_->HostCommandsPermitted(r.url, r.requester)) {
      return;
    }
    std::string url = ResolveRelativeUrl(BaseFor(r.requester), r.url);
    if (!url.empty()) player_.host().OpenUrlInBrowser(url, r.targetName);
    return;
  }
  // 5.
  if (target.kind == UrlTarget::Kind::ClipPath) {
    // A load into a missing clip is dropped without any failure being reported.
    if (!clips_ || !clips_->ClipExists(target.path)) return;
    if (!(r.flags & kStreamVariables)) {
      // A movie load (not variables) into a level's root clip unloads that level and retargets the
      // load to it; any other clip is first replaced by an empty clip.
      int level = clips_->ClipLevel(target.path);
      if (level >= 0) {
        player_.UnloadLevel(level);
        if (level == 0) return;  // the requester is gone with everything else
        target = UrlTarget::Level(level);
      } else {
        clips_->ReplaceWithEmptyClip(target.path);
      }
      // When level 0 is version 6 or later, an empty address only clears the clip; otherwise the
      // request falls through to the empty-address steps below.
      if (player_.level0().version() >= 6 && r.url.empty()) return;
    }
  }
  // 6.
  if (r.url.empty() && target.kind == UrlTarget::Kind::Level && !(r.flags & kStreamVariables)) {
    player_.UnloadLevel(target.level);
    return;
  }
  // 7. An empty address would resolve to the base itself (level 0's own movie); it
  // names nothing to load.
  if (r.url.empty()) {
    // The target object and the remoting call hear of a failure, as they would for a refused
    // request.
    FailTarget(r);
    return;
  }
  LoadFile(ResolveRelativeUrl(BaseFor(r.requester), r.url), target, r.postData, r.contentType, r.flags,
           r.requester, r.headerLines);
}

int UrlLoader::LoadFile(const std::string& url, const UrlTarget& target,
                        const std::optional<std::vector<uint8_t>>& postData,
                        const std::optional<std::string>& contentType, uint32_t flags,
                        const UrlRequester& requester, const std::vector<std::string>& headerLines) {
  DiagTrace("LoadFile %s\n", StripUrlCredentials(url).c_str());
  // A clip-path target must still exist; otherwise no stream is made and 0 is returned.
  if (target.kind == UrlTarget::Kind::ClipPath && (!clips_ || !clips_->ClipExists(target.path))) {
    return 0;
  }
  auto stream = std::make_unique<URLStream>();
  URLStream& s = *stream;
  s.id = nextId_++;
  // Once the counter is no longer positive it restarts at 1, so later ids stay positive.
  if (nextId_ <= 0) nextId_ = 1;
  s.url = SplitUrl(url);
  s.request.url = url;
  s.request.postData = postData;
  s.request.contentType = contentType;
  s.request.headerLines = headerLines;
  s.request.flags = flags;
  s.request.version = requester.version;
  s.target = target;
  s.requester = requester;
  // A requester without a movie URL has no security context, and OnCheckFinalUrl then skips the
  // final-URL check.
  s.hasSecurityContext = !requester.movieUrl.empty();
  s.network = s.url.kind == UrlType::Http || s.url.kind == UrlType::Ftp;
  const int id = s.id;
  // The stream is stored before fetching starts, so events raised during Start find it.
  streams_[id] = std::move(stream);

  // A movie that came from the network never reads local files.
  bool refused = s.url.kind == UrlType::File && FromNetwork(requester);
  if (refused) DiagTrace("Refused a local file for a network movie\n");
  bool fetchable = s.network || s.url.kind == UrlType::File;
  if (refused || !fetchable) {
    // Refused or unfetchable streams fail at once through OnDestroy, so their target is told; the
    // id is still returned.
    OnDestroy(id);
    return id;
  }
  UrlFetcher& fetcher = s.network ? network_ : files_;
  // Network fetches report through the posting queue to be drained on the main thread; file
  // fetches report straight to this loader.
  StreamEvents& events = s.network ? static_cast<StreamEvents&>(posting_) : *this;
  // A synchronous fetcher may finish (and drop) the stream before Start returns.
  if (!fetcher.Start(id, s.request, events)) {
    // Uses Live rather than s: the stream may already be erased or done, and then nothing more is
    // reported.
    if (URLStream* still = Live(id)) Fail(*still);
  }
  return id;
}

bool UrlLoader::Poll(Tick now) {
  std::vector<GetUrlRequest> batch;
  // The queue is swapped out first, so requests added by these calls wait for the next Poll.
  batch.swap(pending_);
  for (GetUrlRequest& r : batch) {
    if (AsciiStartsWithIgnoreCase(r.url, "asfunction:")) {
      // For example "asfunction:go,1,2" calls go with "1,2"; without a comma the whole rest is the
      // name and the argument is empty.
      std::string rest = r.url.substr(11);
      size_t comma = rest.find(',');
      std::string name = rest.substr(0, comma);
      std::string argument = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      script_->CallAsFunction(name, argument, r.requester);
      continue;
    }
    // asfunction calls skip this sandbox check; every other refused request fails its target
    // instead of loading.
    if (!script_->AllowRequest(r.url, r.flags, r.requester)) {
      FailTarget(r);
      continue;
    }
    GetURL(r);
  }
  return false;
}

void UrlLoader::FailTarget(const GetUrlRequest& r) {
  if (r.targetObject) {
    // A sound object hears onLoad(false), and any other object gets onData with undefined. A
    // request with both an object and a remoting call tells both.
    if (r.targetObject->IsSound()) {
      r.targetObject->OnSoundLoad(false);
    } else {
      r.targetObject->OnData(nullptr);
    }
  }
  if (r.remoting) r.remoting->OnFailed("HTTP: Failed");
}

void UrlLoader::Reset() {
  std::vector<GetUrlRequest> batch;
  batch.swap(pending_);
  // Pending requests are failed rather than dropped, so their targets are told before everything
  // is cancelled.
  for (const GetUrlRequest& r : batch) FailTarget(r);
  network_.CancelAll();
  files_.CancelAll();
  streams_.clear();
  queue_.Drain(*this);  // what the workers posted last finds no stream and is dropped
}

std::string UrlLoader::LevelUrl(int level) const {
  const LoadedMovie* movie = player_.FindLevel(level);
  return movie ? movie->url() : std::string();
}

const URLStream* UrlLoader::FindStream(int id) const {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : it->second.get();
}

URLStream* UrlLoader::Live(int id) {
  auto it = streams_.find(id);
  // Done streams count as gone, so events for a stream already completed or failed are ignored.
  if (it == streams_.end() || it->second->done) return nullptr;
  return it->second.get();
}

void UrlLoader::Finish(int id) {
  auto it = streams_.find(id);
  if (it == streams_.end()) return;
  // Read before the erase, because erasing destroys the stream; only network fetches are cancelled
  // here, and an unknown id does nothing.
  bool network = it->second->network;
  streams_.erase(it);
  if (network) network_.Cancel(id);
}

void UrlLoader::Kill(URLStream& s) {
  // Kill ends a stream without telling its target: there is no Fail and no outcome report.
  s.done = true;
  Finish(s.id);
}

void UrlLoader::KillStreamsInto(const std::function<bool(const URLStream&)>& match, int except) {
  // Ids are collected first because Kill erases from streams_, which would break the loop's
  // iterator.
  std::vector<int> ids;
  for (auto& [id, other] : streams_) {
    if (id != except && other->bound && !other->done && match(*other)) ids.push_back(id);
  }
  for (int id : ids) Kill(*streams_[id]);
}

void UrlLoader::RunActionQueues() {
  // The queues run only when a stage exists and the script depth is 0.
  if (StageDriver* stage = player_.stage_driver(); stage && player_.script_depth() == 0) {
    stage->RunActionQueues();
  }
}

// ---------------------------------------------------------------------------
// Stream events

void UrlLoader::OnHttpStatus(int id, int status) {
  URLStream* s = Live(id);
  if (!s) return;
  s->httpStatus = status;
  // The status reaches the target object before any data, and a later remoting failure puts
  // httpStatus in its message.
  if (s->target.object) s->target.object->OnHttpStatus(status);
}

bool UrlLoader::OnNewStream(int id) {
  URLStream* s = Live(id);
  if (!s) return false;
  DiagTrace("MSG_NEW_STREAM async=%d\n", s->network ? 1 : 0);
  // A repeated NewStream for a stream that is already bound is accepted without binding it again.
  if (s->bound) return true;
  // After a fatal error, or when no consumer fits, the stream ends quietly through Finish without
  // Fail, so its target is not told, and false is returned.
  if (player_.fatal_error() || !Bind(*s)) {
    s->done = true;
    Finish(id);
    return false;
  }
  return true;
}

bool UrlLoader::Bind(URLStream& s) {
  const uint32_t flags = s.flags();
  // A newer load into the same level replaces one still running.
  auto replaceOlder = [this, &s](StreamConsumer kind, int level) {
    KillStreamsInto([kind, level](const URLStream& other) {
      return other.consumer == kind && other.level == level;
    }, s.id);
  };

  // Consumer precedence by flag: remoting, product download, variables, library, then the target
  // kind (clip path or level); anything else leaves the stream unbound.
  if (flags & kStreamRemoting) {
    // Remoting streams have no consumer, and OnWrite hands their bytes straight to the remoting
    // call.
    s.consumer = StreamConsumer::None;
  } else if (flags & kStreamProductDownload) {
    s.consumer = StreamConsumer::Product;
  } else if (flags & kStreamVariables) {
    s.consumer = StreamConsumer::Variables;
  } else if (flags & kStreamLibrary) {
    // An import's library slot is made when the import asks for it; other library loads
    // get a new slot now.
    LoadedMovie* library = LibrarySlot(s);
    if (!library) library = &player_.AddLibrary();
    s.consumer = StreamConsumer::Library;
    s.movie = library;
  } else if (s.target.kind == UrlTarget::Kind::ClipPath) {
    if (!clips_) return false;
    auto movie = std::make_shared<LoadedMovie>();
    // The new movie reports its frames and any past-end back to this loader through the listener.
    movie->set_listener(this);
    if (!clips_->ReplaceWithMovie(s.target.path, movie)) return false;
    s.consumer = StreamConsumer::Clip;
    s.clipMovie = std::move(movie);
    s.movie = s.clipMovie.get();
  } else if (s.target.kind == UrlTarget::Kind::Level) {
    LoadedMovie* level = player_.GetLevel(s.target.level, false);
    if (!level) return false;
    if (s.target.level == 0) {
      // Level 0 reset the whole player: every other level and library is gone, and so
      // is what was loading into them.
      KillStreamsInto([](const URLStream& other) {
        return other.consumer == StreamConsumer::Level || other.consumer == StreamConsumer::Library;
      }, s.id);
    }
    // For example, with two loads into _level2 the older live stream is killed and the newer one
    // feeds the level.
    replaceOlder(StreamConsumer::Level, s.target.level);
    s.consumer = StreamConsumer::Level;
    s.level = s.target.level;
    s.movie = level;
  } else {
    return false;
  }
  if (s.movie) {
    // The movie's URL has its credentials removed; the final URL starts equal to it until a
    // redirect reports another.
    s.movie->set_url(StripUrlCredentials(s.request.url));
    s.movie->set_final_url(s.movie->url());
    // Imports resolve against where the movie came from: a local path for files.
    std::optional<std::string> path = FileUrlToLocalPath(s.request.url);
    s.movie->characters().url = path ? *path : s.movie->url();
  }
  s.bound = true;
  return true;
}

void UrlLoader::OnCheckFinalUrl(int id, const std::string& finalUrl) {
  URLStream* s = Live(id);
  if (!s) return;
  // The redirected URL is recorded on the consumer movie even when the check below refuses it.
  if (LoadedMovie* movie = ConsumerMovie(*s)) movie->set_final_url(StripUrlCredentials(finalUrl));
  if (!s->hasSecurityContext) return;
  std::string checked = finalUrl;
  std::string_view query = UrlQuery(s->request.url);
  // The original request's query is put into the final URL before the check, through
  // ReplaceUrlQuery.
  if (!query.empty()) checked = ReplaceUrlQuery(finalUrl, query);
  bool allowed = script_->AllowFinalUrl(checked, s->flags(), s->requester);
  // A network movie never ends up reading a local file, however it was redirected.
  if (SplitUrl(finalUrl).kind == UrlType::File && FromNetwork(s->requester)) allowed = false;
  if (!allowed) {
    DiagTrace("Final URL refused\n");
    Fail(*s);
  }
}

void UrlLoader::OnContentLength(int id, int64_t length) {
  URLStream* s = Live(id);
  if (!s) return;
  s->contentLength = length;
  s->lengthReported = true;
  // The reported length only sizes the pre-buffer's first allocation, and it may be -1.
  s->prebuffer.Expect(length);
  if (s->consumer == StreamConsumer::Product) {
    if (ProductDownloadTarget* d = script_->ProductDownload()) d->SetLength(length);
  }
  // An unknown (negative) length shows as 0 to the object.
  if (s->target.object) s->target.object->SetBytesTotal(length < 0 ? 0 : length);
  ReportProgress(*s);
}

void UrlLoader::ReportProgress(URLStream& s) {
  // Only level and clip loads report progress; the total is -1 until a length has been reported.
  if (!clips_ || (s.consumer != StreamConsumer::Level && s.consumer != StreamConsumer::Clip)) return;
  if (LoadedMovie* movie = ConsumerMovie(s)) {
    clips_->LoadProgress(*movie, s.bytesReceived, s.lengthReported ? s.contentLength : -1);
  }
}

LoadedMovie* UrlLoader::ConsumerMovie(URLStream& s) {
  switch (s.consumer) {
    case StreamConsumer::Level:
      // A level consumer counts only while the player's level is still this movie; a replaced or
      // unloaded level gives nullptr, so late data is dropped.
      return player_.FindLevel(s.level) == s.movie ? s.movie : nullptr;
    case StreamConsumer::Library:
      // A library counts only while it is still in the player's list.
      for (const auto& lib : player_.libraries()) {
        if (lib.get() == s.movie) return s.movie;
      }
      return nullptr;
    case StreamConsumer::Clip:
      // A clip stream keeps its movie alive through clipMovie, so no lookup is needed.
      return s.movie;
    default:
      return nullptr;
  }
}

LoadedMovie* UrlLoader::LibrarySlot(const URLStream& s) {
  // The target level number is used as the library index; a negative or out-of-range number gives
  // no slot.
  if (s.target.kind != UrlTarget::Kind::Level || s.target.level < 0) return nullptr;
  const auto& libs = player_.libraries();
  if (static_cast<size_t>(s.target.level) >= libs.size()) return nullptr;
  return libs[static_cast<size_t>(s.target.level)].get();
}

void UrlLoader::DecideContent(URLStream& s) {
  // Decided once: later writes keep the first decision.
  if (s.content != StreamContent::Undecided) return;
  if (s.consumer == StreamConsumer::Variables || s.consumer == StreamConsumer::None) {
    // Variables and XML are text for their target, whatever their first bytes say.
    s.content = StreamContent::Buffered;
    return;
  }
  const bool soundLoad = (s.flags() & (kStreamSound | kStreamStreaming)) != 0;
  switch (SniffContent(s.prebuffer.data(), s.prebuffer.size(), soundLoad)) {
    // Unknown leaves the content undecided, so the next write sniffs again with more bytes.
    case ContentKind::Unknown:
      return;
    case ContentKind::Movie:
      s.content = StreamContent::Movie;
      return;
    case ContentKind::Jpeg:
      s.content = StreamContent::Jpeg;
      return;
    default:
      break;
  }
  // A product download that is neither movie nor JPEG is kept whole for the product target.
  if (s.consumer == StreamConsumer::Product) {
    s.content = StreamContent::Product;
    return;
  }
  // Only sound loads are checked for MP3, and the streaming flag picks the streaming kind.
  if (soundLoad && SniffContent(s.prebuffer.data(), s.prebuffer.size(), true) == ContentKind::Mp3) {
    s.content = (s.flags() & kStreamStreaming) ? StreamContent::StreamingMp3 : StreamContent::Mp3;
    return;
  }
  // Everything else is held and delivered whole when the stream closes.
  s.content = StreamContent::Buffered;
}

void UrlLoader::PushToConsumer(URLStream& s, const uint8_t* data, size_t size) {
  if (size == 0) return;
  LoadedMovie* movie = ConsumerMovie(s);
  // Data for a consumer that is gone is dropped.
  if (!movie) return;
  if (s.consumer == StreamConsumer::Level) {
    player_.PushLevelData(s.level, data, size);  // also starts level 0 and announces levels
  } else {
    movie->PushBytes(data, size);
  }
}

void UrlLoader::AfterPush(URLStream& s) {
  if (s.consumer != StreamConsumer::Clip || s.announced || !clips_) return;
  LoadedMovie& movie = *s.movie;
  // A clip's load event is raised once: when its first frame has loaded or it is complete, and
  // never while the movie has an error.
  if (movie.error() == 0 && (movie.last_loaded_frame() >= 0 || movie.complete())) {
    s.announced = true;
    clips_->RaiseLoadEvent(movie);
  }
}

bool UrlLoader::OnWrite(int id, const uint8_t* data, size_t size) {
  URLStream* sp = Live(id);
  // Data arriving before the stream is bound is refused with false.
  if (!sp || !sp->bound) return false;
  URLStream& s = *sp;
  s.bytesReceived += static_cast<int64_t>(size);
  // Remoting responses skip the pre-buffer and go to the call as they arrive.
  if (s.target.remoting) {
    s.target.remoting->OnResponseBytes(data, size);
    return true;
  }
  if (s.target.object) s.target.object->SetBytesLoaded(s.bytesReceived);

  // Once the content is known to be a movie, data streams through without buffering.
  if (s.content == StreamContent::Movie) {
    PushToConsumer(s, data, size);
    AfterPush(s);
    ReportProgress(s);
    return true;
  }
  // When the pre-buffer hits its cap or runs out of memory, the whole stream fails instead of
  // going on with missing bytes.
  if (!s.prebuffer.Append(data, size)) {
    DiagTrace("Pre-buffer cannot grow\n");
    Fail(s);
    return false;
  }
  if (s.consumer == StreamConsumer::Product) {
    if (ProductDownloadTarget* d = script_->ProductDownload()) {
      d->SetPosition(static_cast<int64_t>(s.prebuffer.size()));
    }
  }
  DecideContent(s);
  if (s.content == StreamContent::Movie) {
    // Found late: what waited in the pre-buffer goes first.
    PushToConsumer(s, s.prebuffer.data(), s.prebuffer.size());
    s.prebuffer.Clear();
    AfterPush(s);
  }
  ReportProgress(s);
  return true;
}

void UrlLoader::OnClose(int id) {
  URLStream* s = Live(id);
  if (!s) return;
  // Closing a stream that was never bound counts as a failure.
  if (!s->bound) {
    Fail(*s);
    return;
  }
  // Without a usable reported length, the received count becomes the total; for example, with no
  // length reported and 5000 bytes received, the total is 5000.
  if (!s->lengthReported || s->contentLength < 0) s->contentLength = s->bytesReceived;
  // done is set before Complete, so events raised from the handlers no longer find the stream
  // live.
  s->done = true;
  Complete(*s);
  ReportProgress(*s);  // the final count, also for content pushed only now
  ReportOutcome(*s, true);
  Finish(id);
}

void UrlLoader::ReportOutcome(const URLStream& s, bool success) {
  if (outcomeObserver_) outcomeObserver_({s.id, success, s.httpStatus, s.bytesReceived});
}

void UrlLoader::OnDestroy(int id) {
  // Destroy before close is a failure; after OnClose the stream is already gone and nothing
  // happens.
  if (URLStream* s = Live(id)) Fail(*s);
}

void UrlLoader::Complete(URLStream& s) {
  // finished records that the target has been told, so Fail does not report a second time.
  s.finished = true;
  if (s.target.remoting) {
    s.target.remoting->OnResponseComplete();
    return;
  }
  // A stream that closes before any sniffing decision is treated as buffered.
  if (s.content == StreamContent::Undecided) s.content = StreamContent::Buffered;
  if (s.consumer == StreamConsumer::Variables) {
    CompleteVariables(s);
    return;
  }
  if (s.consumer == StreamConsumer::Product) {
    ProductDownloadTarget* d = script_->ProductDownload();
    if (d) {
      int64_t n = static_cast<int64_t>(s.prebuffer.size());
      const uint8_t* p = s.prebuffer.data();
      // The product target gets the whole pre-buffer, with position and length set to its size.
      d->SetData(p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>());
      d->SetPosition(n);
      d->SetLength(n);
    }
    return;
  }
  const bool soundLoad = (s.flags() & kStreamSound) != 0;
  switch (s.content) {
    case StreamContent::Jpeg:
      // A JPEG is wrapped into a one-frame movie and pushed as movie bytes, and the consumer is
      // marked as wrapped media.
      if (std::optional<std::vector<uint8_t>> movie =
              WrapJpegAsMovie(s.prebuffer.data(), s.prebuffer.size())) {
        if (LoadedMovie* consumer = ConsumerMovie(s)) consumer->set_wrapped_media(true);
        PushToConsumer(s, movie->data(), movie->size());
      } else {
        DiagTrace("Unreadable JPEG dropped\n");
      }
      break;
    case StreamContent::Mp3:
    case StreamContent::StreamingMp3:
      // No MP3 decoder yet: the sound object hears of a failed load.
      DiagTrace("MP3 sound load dropped: no sound loader\n");
      if (s.target.object && s.target.object->IsSound()) s.target.object->OnSoundLoad(false);
      break;
    case StreamContent::Buffered:
      // Buffered data that is not a sound load reaches the consumer only now, all at once.
      if (!soundLoad) PushToConsumer(s, s.prebuffer.data(), s.prebuffer.size());
      break;
    default:
      break;
  }
  s.prebuffer.Clear();
  LoadedMovie* movie = ConsumerMovie(s);
  if (!movie) return;
  // Levels finish through the player and raise the data event on the stage. Other movies finish
  // themselves, and clips also raise data through the clip hooks.
  if (s.consumer == StreamConsumer::Level) {
    player_.FinishLevelData(s.level);
    if (StageDriver* stage = player_.stage_driver()) stage->RaiseDataEvent(*movie);
  } else {
    movie->FinishLoading();
    if (s.consumer == StreamConsumer::Clip && clips_) {
      clips_->RaiseDataEvent(*movie);
      // Runs AfterPush again, so a clip movie that is complete only now still gets its load event.
      AfterPush(s);
    }
  }
}

void UrlLoader::CompleteVariables(URLStream& s) {
  // The text ends at the first NUL, as a C string would.
  const char* p = reinterpret_cast<const char*>(s.prebuffer.data());
  // For example the bytes "a=1\0junk" give "a=1"; an empty pre-buffer has no data pointer and
  // gives an empty text.
  std::string text = p ? std::string(p, strnlen(p, s.prebuffer.size())) : std::string();
  switch (s.target.kind) {
    case UrlTarget::Kind::Object:
      // UTF-16 text holds zero bytes: it is converted whole before the cut.
      if (s.requester.version >= 6 && p) {
        text = script_->ConvertLoadedText(std::string(p, s.prebuffer.size()), s.requester.version);
        text.resize(strnlen(text.c_str(), text.size()));
      }
      s.prebuffer.Clear();
      s.target.object->OnData(&text);
      // The action queues run after onData has been delivered.
      RunActionQueues();
      break;
    case UrlTarget::Kind::Level: {
      s.prebuffer.Clear();
      const int n = s.target.level;
      // Read before GetLevel(n, true), so it tells whether level n existed before this load.
      bool fresh = player_.FindLevel(n) == nullptr;
      LoadedMovie* level = player_.GetLevel(n, true);
      if (!level) break;
      if (fresh) {
        // A stream still bound to an earlier level n must not feed this new one.
        KillStreamsInto([n](const URLStream& other) {
          return other.consumer == StreamConsumer::Level && other.level == n;
        }, s.id);
      }
      script_->DeliverLevelVariables(*level, text);
      if (StageDriver* stage = player_.stage_driver()) {
        stage->RaiseDataEvent(*level);
        // A newly made level gets both the data and the load event; an existing one gets only
        // data.
        if (fresh) stage->RaiseLoadEvent(*level);
      }
      break;
    }
    case UrlTarget::Kind::ClipPath:
      s.prebuffer.Clear();
      // Variables for a clip that has gone are dropped.
      if (clips_ && clips_->ClipExists(s.target.path)) clips_->DeliverVariables(s.target.path, text);
      break;
    case UrlTarget::Kind::Undefined:
      s.prebuffer.Clear();
      break;
  }
}

void UrlLoader::Fail(URLStream& s) {
  // The id is copied first, since Finish erases the stream that s refers to.
  const int id = s.id;
  s.done = true;
  if (!s.finished) {
    s.finished = true;
    if (s.target.remoting) {
      // For example a 404 response gives "HTTP: Status 404", and no status gives "HTTP: Failed".
      s.target.remoting->OnFailed(s.httpStatus > 0 ? "HTTP: Status " + std::to_string(s.httpStatus)
                                                   : std::string("HTTP: Failed"));
    } else if (s.target.object) {
      if (s.target.object->IsSound()) {
        s.target.object->OnSoundLoad(false);
      } else {
        s.target.object->OnData(nullptr);
        RunActionQueues();
      }
    } else if (s.flags() & kStreamProductDownload) {
      if (ProductDownloadTarget* d = script_->ProductDownload()) {
        d->SetData({});
        d->SetPosition(-1);
        d->SetLength(-1);
      }
    }
    // A movie that loaded partly stays as far as it got; an import waiting for a library
    // that will not come plays on without it.
    if (s.flags() & kStreamLibrary) {
      if (LoadedMovie* library = LibrarySlot(s); library && !library->complete()) {
        library->characters().loadFailed = true;
      }
    }
    ReportOutcome(s, false);
  }
  // Finish runs even when the target was already told, so the stream is erased either way.
  Finish(id);
}

// ---------------------------------------------------------------------------
// Clip movies report like levels do.

void UrlLoader::OnFrameLoaded(LoadedMovie& movie) {
  // A clip movie's frame arrival raises the data event on its clip.
  if (clips_) clips_->RaiseDataEvent(movie);
}

// A clip movie reading past its end raises the player's fatal error, after which OnNewStream
// refuses to bind new streams.
void UrlLoader::OnPastEnd(LoadedMovie& movie) { player_.RaiseFatalError(); }

}  // namespace vesper
