/*
 * Reads a local file named by a file URL in one synchronous pass and reports it as a stream: new
 * stream, final URL, content length, each block through OnWrite, then OnClose. A refused URL, a
 * failed open or read, a non-regular file or an OnNewStream or OnWrite that returns false ends
 * with OnDestroy instead. Start returns true on every path.
 */
#include "platform/posix/file_fetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/diagnostics.h"
#include "base/url_components.h"

namespace vesper {

namespace {

// Closes the descriptor however Start returns, so the early returns leak nothing.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool PosixFileFetcher::Start(int id, const FetchRequest& request, StreamEvents& events) {
  std::optional<std::string> path = FileUrlToLocalPath(request.url);
  if (!path) {
    DiagTrace("Refused file URL\n");
    events.OnDestroy(id);
    return true;
  }
  // Non-blocking open so that a FIFO cannot stall the player; only regular files are
  // read, so a device that never ends (/dev/zero) cannot either.
  FileHandle file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    events.OnDestroy(id);
    return true;
  }
  if (!events.OnNewStream(id)) {
    events.OnDestroy(id);
    return true;
  }
  events.OnCheckFinalUrl(id, request.url);
  // The length is the size fstat saw at open; the loop below reads on until read returns 0
  // whatever that size was.
  events.OnContentLength(id, static_cast<int64_t>(st.st_size));
  std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockSize]);
  for (;;) {
    ssize_t n = ::read(file.get(), block.get(), kBlockSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      events.OnDestroy(id);
      return true;
    }
    if (n == 0) break;
    if (!events.OnWrite(id, block.get(), static_cast<size_t>(n))) {
      events.OnDestroy(id);
      return true;
    }
  }
  events.OnClose(id);
  return true;
}

}  // namespace vesper
