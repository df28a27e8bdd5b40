/*
 * Turns a movie argument into a URL and loads it into level 0. It pumps the stream message queue
 * until the movie starts or its stream ends, then reduces the outcome to a one-line status.
 * `BeforeTick` does the same pumping once per frame and also polls the sockets.
 */
#include "app/network_loading.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/url_components.h"
#include "platform/posix/folders.h"

namespace vesper {

namespace {

CurlFetcherOptions FetchOptionsFromEnvironment() {
  CurlFetcherOptions options;
  // Only the CA file comes from the environment; every other fetch option keeps its default.
  if (const char* ca = std::getenv("SSL_CERT_FILE")) options.caFile = ca;
  return options;
}

}  // namespace

std::string MovieArgumentUrl(const std::string& arg) {
  // Any text that `SplitUrl` classifies as a URL is kept verbatim. A relative path is joined to
  // the working folder, or to "." when that is unknown; for example "a.qmv" in /home/x becomes the
  // file URL of /home/x/a.qmv.
  if (SplitUrl(arg).kind != UrlType::None) return arg;
  if (!arg.empty() && arg.front() == '/') return LocalPathToFileUrl(arg);
  std::string base = WorkingFolder().value_or(".");
  return LocalPathToFileUrl(base + "/" + arg);
}

NetworkLoading::NetworkLoading(CorePlayer& player)
    : network_(FetchOptionsFromEnvironment()),
      loader_(player, files_, network_, queue_),
      player_(player) {}

Status NetworkLoading::OpenStartMovie(const std::string& movieArgument) {
  const std::string url = MovieArgumentUrl(movieArgument);
  // The credential-free form is used only in messages, while loading uses the full URL.
  const std::string shown = StripUrlCredentials(movieArgument);
  if (SplitUrl(url).kind == UrlType::File) {
    // Checked here first only for a precise message; the fetcher refuses the same URLs.
    std::optional<std::string> path = FileUrlToLocalPath(url);
    if (!path) return Error{"cannot open '" + shown + "': not a local file address"};
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return Error{"cannot open '" + *path + "': " + std::strerror(errno)};
    std::fclose(f);
  }
  StreamOutcome outcome;
  bool ended = false;
  // The observer captures locals by reference, so it is cleared below before they go out of scope.
  loader_.set_outcome_observer([&](const StreamOutcome& o) {
    outcome = o;
    ended = true;
  });
  int id = loader_.LoadFile(url, UrlTarget::Level(0), std::nullopt, std::nullopt, 0, UrlRequester{});
  // An id of 0 means no load was started. Otherwise the loop waits in 100 ms slices until the
  // outcome arrives or the player starts.
  while (id != 0 && !ended && !player_.started()) {
    queue_.WaitForMessage(std::chrono::milliseconds(100));
    loader_.DrainMessages();
  }
  loader_.set_outcome_observer({});
  const LoadedMovie& movie = player_.level0();
  // The checks run in order. A movie error wins. A parsed header counts as success even if the
  // stream failed later. A load that never started, or ended unsuccessfully with no bytes, is
  // "cannot open". Anything else ended before the header.
  if (movie.error() != 0) return Error{"'" + shown + "' is " + movie.error_text()};
  if (movie.header_parsed()) return Status::Ok();
  if (id == 0 || (ended && !outcome.success && outcome.bytesReceived == 0)) {
    std::string error = "cannot open '" + shown + "'";
    if (outcome.httpStatus != 0) error += ": HTTP status " + std::to_string(outcome.httpStatus);
    return Error{error};
  }
  return Error{"'" + shown + "' is not a movie: it ends before the movie header"};
}

void NetworkLoading::BeforeTick(int waitMs) {
  // It waits only while some stream is live, so a run with nothing arriving never blocks here.
  if (waitMs > 0 && loader_.live_streams() > 0) {
    queue_.WaitForMessage(std::chrono::milliseconds(waitMs));
  }
  loader_.DrainMessages();
  sockets_.PollAll();
}

}  // namespace vesper
