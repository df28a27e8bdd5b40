/*
 * Runs each URL fetch on its own thread through a libcurl easy handle and reports only through
 * StreamEvents. Start creates a Transfer holding the thread and two atomic flags, and the thread
 * runs a CurlTransfer. The CurlTransfer checks the URL kind and the lines from
 * BuildRequestHeaders, sets up libcurl, and announces status, stream, final URL and length on the
 * first body bytes or after the transfer ends. Cancel only raises a flag, which the write and
 * progress callbacks turn into an abort. Finished workers are joined lazily, on the next Start or
 * ActiveTransfers, or all at once by CancelAll.
 */
#include "platform/curl/curl_fetcher.h"

#include <curl/curl.h>

#include <mutex>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/url_components.h"

namespace vesper {

namespace {

// curl_global_init is not thread-safe and must run before any easy handle exists, so the first
// fetcher constructed runs it once for the process.
std::once_flag gCurlInit;

// The explicit length 3 puts the NUL byte into the set; a plain literal would end before it.
bool SafeHeaderText(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// One transfer on its worker thread.
class CurlTransfer {
 public:
  CurlTransfer(int id, FetchRequest request, StreamEvents& events, const CurlFetcherOptions& options,
               const std::atomic<bool>& cancel)
      : id_(id), request_(std::move(request)), events_(events), options_(options), cancel_(cancel) {}

  void Run();

 private:
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Reports status, new stream, final URL and length once the response body begins.
  // False when the transfer must stop.
  bool Announce();

  int id_;
  FetchRequest request_;
  StreamEvents& events_;
  const CurlFetcherOptions& options_;
  const std::atomic<bool>& cancel_;
  CURL* curl_ = nullptr;
  bool http_ = false;
  bool announced_ = false;
  bool failed_ = false;  // a non-200 status or a refused post
};

// Called from the first WriteCallback and again after curl_easy_perform, so a response with no
// body still gets its reports. Whichever call comes first reports; the other only returns the
// stored outcome. A 404 stops after OnHttpStatus, before any stream exists.
bool CurlTransfer::Announce() {
  if (announced_) return !failed_;
  announced_ = true;
  if (http_) {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    events_.OnHttpStatus(id_, static_cast<int>(status));
    if (status != 200) {
      DiagTrace("HTTP status %ld\n", status);
      failed_ = true;
      return false;
    }
  }
  if (!events_.OnNewStream(id_)) {
    failed_ = true;
    return false;
  }
  char* finalUrl = nullptr;
  if (curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl) {
    events_.OnCheckFinalUrl(id_, finalUrl);
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  events_.OnContentLength(id_, length < 0 ? -1 : static_cast<int64_t>(length));
  return true;
}

// Returning anything but n makes libcurl abort with a write error. failed_ marks aborts that the
// events asked for, so Run does not trace them as network failures.
size_t CurlTransfer::WriteCallback(char* data, size_t size, size_t count, void* p) {
  auto* self = static_cast<CurlTransfer*>(p);
  size_t n = size * count;
  if (self->cancel_.load()) return 0;
  if (!self->Announce()) return 0;
  if (n == 0) return 0;
  if (!self->events_.OnWrite(self->id_, reinterpret_cast<const uint8_t*>(data), n)) {
    self->failed_ = true;
    return 0;
  }
  return n;
}

// libcurl calls this periodically even while no data arrives, and a nonzero return aborts the
// transfer, so Cancel also takes effect during a stall.
int CurlTransfer::ProgressCallback(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CurlTransfer*>(p)->cancel_.load() ? 1 : 0;
}

// Every path ends in exactly one OnClose or OnDestroy for the id; a refused URL kind or header set
// gets OnDestroy before any network activity.
void CurlTransfer::Run() {
  UrlParts url = SplitUrl(request_.url);
  http_ = url.kind == UrlType::Http;
  std::optional<std::vector<std::string>> headers = BuildRequestHeaders(request_);
  if ((url.kind != UrlType::Http && url.kind != UrlType::Ftp) || !headers) {
    DiagTrace("Refused request\n");
    events_.OnDestroy(id_);
    return;
  }
  curl_ = curl_easy_init();
  if (!curl_) {
    events_.OnDestroy(id_);
    return;
  }
  curl_slist* headerList = nullptr;
  for (const std::string& h : *headers) headerList = curl_slist_append(headerList, h.c_str());
  // libcurl adds these on its own; an empty value removes them so the request carries
  // exactly the headers above.
  headerList = curl_slist_append(headerList, "Expect:");

  curl_easy_setopt(curl_, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, CurlUrlFetcher::kUserAgent);
  // Only HTTP(S) and FTP may be fetched, and a redirect may lead only to HTTP or HTTPS, so a
  // server cannot send the transfer to FTP or another scheme.
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, options_.caFile.c_str());
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
  // With a limit of 1, fewer than 1 byte per second for stallTimeoutSeconds aborts the transfer.
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds);
  curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, static_cast<long>(CurlUrlFetcher::kBlockSize));
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteCallback);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::ProgressCallback);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  if (http_) {
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headerList);
    // An empty body is posted only for remoting; otherwise an empty postData makes a plain GET.
    bool post = request_.postData &&
                (!request_.postData->empty() || (request_.flags & kStreamRemoting));
    if (post) {
      curl_easy_setopt(curl_, CURLOPT_POST, 1L);
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request_.postData->data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.postData->size()));
    }
  } else {
    curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, 0L);  // FTP: raw bytes
  }

  CURLcode result = curl_easy_perform(curl_);
  // The short-circuit calls Announce only for a transfer that succeeded, which matters when the
  // body was empty and WriteCallback never ran.
  bool ok = result == CURLE_OK && !failed_ && !cancel_.load() && Announce();
  if (result != CURLE_OK && !failed_ && !cancel_.load()) {
    DiagTrace("Transfer failed: %s\n", curl_easy_strerror(result));
  }
  if (ok) {
    events_.OnClose(id_);
  } else {
    events_.OnDestroy(id_);
  }
  curl_slist_free_all(headerList);
  curl_easy_cleanup(curl_);
}

}  // namespace

// Example: a 5-byte post with no contentType to an http URL gives Referer, the form-urlencoded
// Content-Type and then Content-length: 5.
std::optional<std::vector<std::string>> BuildRequestHeaders(const FetchRequest& request) {
  std::vector<std::string> headers;
  if (AsciiStartsWithIgnoreCase(request.url, "http://") || AsciiStartsWithIgnoreCase(request.url, "https://")) {
    // The request URL is sent on as the referrer, never with its user name and password.
    headers.push_back("Referer: " + StripUrlCredentials(request.url));
  }
  if (request.postData) {
    std::string length = std::to_string(request.postData->size());
    if (request.contentType) {
      headers.push_back("Content-type: " + *request.contentType);
      headers.insert(headers.end(), request.headerLines.begin(), request.headerLines.end());
      headers.push_back("Content-length: " + length);
    } else if (request.flags & kStreamRemoting) {
      headers.push_back("Content-type: application/x-amf");
    } else {
      headers.push_back("Content-Type: application/x-www-form-urlencoded");
      headers.push_back("Content-length: " + length);
    }
  }
  // One line with CR, LF or NUL refuses the whole request, so no text from a caller can split into
  // extra header lines; Run then reports OnDestroy.
  for (const std::string& h : headers) {
    if (!SafeHeaderText(h)) return std::nullopt;
  }
  return headers;
}

CurlUrlFetcher::CurlUrlFetcher(CurlFetcherOptions options) : options_(std::move(options)) {
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlUrlFetcher::~CurlUrlFetcher() { CancelAll(); }

// Reaping first lets the id of a finished worker be used again, while an id that is still running
// is refused. The worker gets its own copy of the request. t stays valid because a Transfer is
// always joined before the map drops it.
bool CurlUrlFetcher::Start(int id, const FetchRequest& request, StreamEvents& events) {
  std::lock_guard<std::mutex> lock(mutex_);
  ReapFinished();
  if (transfers_.count(id)) return false;
  auto transfer = std::make_unique<Transfer>();
  Transfer* t = transfer.get();
  const CurlFetcherOptions& options = options_;
  t->thread = std::thread([id, request, &events, &options, t] {
    CurlTransfer(id, request, events, options, t->cancel).Run();
    t->finished.store(true);
  });
  transfers_[id] = std::move(transfer);
  return true;
}

void CurlUrlFetcher::Cancel(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = transfers_.find(id);
  if (it != transfers_.end()) it->second->cancel.store(true);
}

// The map is swapped out under the lock and the joins run without it, so Start and Cancel are not
// blocked while workers wind down. Transfers started after the swap are not cancelled here.
void CurlUrlFetcher::CancelAll() {
  std::map<int, std::unique_ptr<Transfer>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    all.swap(transfers_);
  }
  for (auto& [id, t] : all) t->cancel.store(true);
  for (auto& [id, t] : all) {
    if (t->thread.joinable()) t->thread.join();
  }
}

int CurlUrlFetcher::ActiveTransfers() {
  std::lock_guard<std::mutex> lock(mutex_);
  ReapFinished();
  return static_cast<int>(transfers_.size());
}

void CurlUrlFetcher::ReapFinished() {
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    if (it->second->finished.load()) {
      it->second->thread.join();
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vesper
