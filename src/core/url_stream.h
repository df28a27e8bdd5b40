// One load request from creation to its last message: what was asked, where the bytes
// go, and how far they got. Owned by the loader's stream table on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/url_components.h"
#include "core/stream_prebuffer.h"
#include "core/url_load_hooks.h"
#include "platform/url_fetcher.h"

namespace vesper {

class LoadedMovie;

// Where a load goes: a level, a clip path, a script object, or nowhere (browser).
struct UrlTarget {
  enum class Kind { Undefined, Level, ClipPath, Object };
  Kind kind = Kind::Undefined;
  int level = -1;
  std::string path;
  std::shared_ptr<StreamTargetObject> object;
  std::shared_ptr<RemotingCall> remoting;

  static UrlTarget Level(int n) { return {Kind::Level, n, {}, nullptr, nullptr}; }
  static UrlTarget Clip(std::string p) { return {Kind::ClipPath, -1, std::move(p), nullptr, nullptr}; }
  static UrlTarget Object(std::shared_ptr<StreamTargetObject> o) {
    return {Kind::Object, -1, {}, std::move(o), nullptr};
  }
};

// Content kinds decided on a load's first bytes.
enum class StreamContent : int {
  Undecided = -1,
  Buffered = 0,  // anything else: kept whole and pushed at the end
  Movie = 1,     // pushed as it arrives
  Jpeg = 2,
  Mp3 = 4,
  StreamingMp3 = 8,
  Product = 16,
};

// What a bound stream feeds.
enum class StreamConsumer { None, Level, Clip, Library, Variables, Product };

struct URLStream {
  int id = 0;
  bool done = false;      // closed or destroyed; later messages are dropped
  bool bound = false;     // new stream handled
  bool finished = false;  // completion or failure processed
  UrlParts url;
  FetchRequest request;     // post data, content type, flags, version
  UrlTarget target;
  UrlRequester requester;  // security context for the final-URL check
  bool hasSecurityContext = false;
  int httpStatus = 0;
  bool network = false;   // fetched by a worker thread

  StreamConsumer consumer = StreamConsumer::None;
  // Level and library movies belong to the player (looked up again before each use);
  // clip movies are shared with the clip that shows them.
  LoadedMovie* movie = nullptr;
  std::shared_ptr<LoadedMovie> clipMovie;
  int level = -1;
  bool freshLevel = false;
  bool announced = false;  // load event raised (clip movies)

  StreamContent content = StreamContent::Undecided;
  StreamPrebuffer prebuffer;
  int64_t contentLength = -1;  // -1 until reported
  bool lengthReported = false;
  int64_t bytesReceived = 0;

  uint32_t flags() const { return request.flags; }
};

}  // namespace vesper
