// The network fetcher: HTTP, HTTPS and FTP through libcurl, one worker thread per
// transfer. Workers own copies of their request and report only through StreamEvents
// (a PostingStreamEvents in the player), never touching player objects.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "platform/url_fetcher.h"

namespace vesper {

struct CurlFetcherOptions {
  // Certificates to trust in addition to nothing: when set, the only CA bundle used.
  std::string caFile;
  int maxRedirects = 8;
  long connectTimeoutSeconds = 30;
  // A transfer that receives nothing for this long fails, so no server can keep a
  // worker (and a player waiting for its first movie) forever.
  long stallTimeoutSeconds = 60;
};

class CurlUrlFetcher : public UrlFetcher {
 public:
  static constexpr char kUserAgent[] = "Tarn Vesper";
  static constexpr size_t kBlockSize = 0x10000;

  explicit CurlUrlFetcher(CurlFetcherOptions options = {});
  ~CurlUrlFetcher() override;  // cancels and joins every worker

  bool Start(int streamId, const FetchRequest& request, StreamEvents& events) override;
  void Cancel(int streamId) override;
  void CancelAll() override;
  // Workers still running (finished ones are joined on the next Start or here).
  int ActiveTransfers();

 private:
  struct Transfer {
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
  };
  void ReapFinished();  // mutex_ held

  CurlFetcherOptions options_;
  std::mutex mutex_;
  std::map<int, std::unique_ptr<Transfer>> transfers_;
};

// The request header lines a request sends besides those libcurl writes itself; nothing
// when a header would carry CR, LF or NUL. Exposed for tests.
std::optional<std::vector<std::string>> BuildRequestHeaders(const FetchRequest& request);

}  // namespace vesper
