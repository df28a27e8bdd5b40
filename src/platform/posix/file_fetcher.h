// The local-file fetcher: "file://" URLs read synchronously in 64 KiB blocks, every
// stream event delivered before Start returns.
#pragma once

#include "platform/url_fetcher.h"

namespace vesper {

class PosixFileFetcher : public UrlFetcher {
 public:
  static constexpr size_t kBlockSize = 0x10000;
  bool Start(int streamId, const FetchRequest& request, StreamEvents& events) override;
};

}  // namespace vesper
