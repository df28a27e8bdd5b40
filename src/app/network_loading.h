// The loading and socket services of one player run, as a host assembles them: the
// file and network fetchers, the queue their workers post to, the loader, and the
// sockets. Both the headless runner and the desktop host use it the same way: open the
// start movie with OpenStartMovie, then call BeforeTick before every frame tick.
#pragma once

#include <string>

#include "base/error.h"

#include "core/core_player.h"
#include "core/stream_message_queue.h"
#include "core/url_loader.h"
#include "platform/curl/curl_fetcher.h"
#include "platform/posix/file_fetcher.h"
#include "platform/posix/posix_sockets.h"

namespace vesper {

// The URL a movie argument stands for: URLs as they are, local paths as "file://" URLs
// with an absolute path.
std::string MovieArgumentUrl(const std::string& argument);

class NetworkLoading {
 public:
  // Certificates for HTTPS come from the system store, or from the file named by the
  // SSL_CERT_FILE environment variable when it is set.
  explicit NetworkLoading(CorePlayer& player);
  NetworkLoading(const NetworkLoading&) = delete;
  NetworkLoading& operator=(const NetworkLoading&) = delete;

  UrlLoader& loader() { return loader_; }
  SocketService& sockets() { return sockets_; }

  // Loads a movie path or URL into level 0 (resetting the player) and waits until it
  // starts playing or its stream ends. Fails, in one line, when there is no movie to play
  // at all.
  Status OpenStartMovie(const std::string& movieArgument);

  // Handles the stream messages posted since the last call and polls the sockets. While
  // a stream is still arriving, first waits up to `waitMs` of real time for a message, so
  // that a virtual clock does not run far ahead of a slow server (pass 0 in a window,
  // whose event loop waits on its own).
  void BeforeTick(int waitMs);

 private:
  // Destroyed in reverse: the loader first, then the fetchers (joining every worker),
  // then the queue.
  StreamMessageQueue queue_;
  PosixFileFetcher files_;
  CurlUrlFetcher network_;
  UrlLoader loader_;
  PosixSocketService sockets_;
  CorePlayer& player_;
};

}  // namespace vesper
