// URL components and the domain rules on arbitrary text: no fault, and the domain of a
// URL never grows beyond the URL itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/url_components.h"
#include "script/security.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vesper::UrlParts url = vesper::SplitUrl(text);
  std::string domain = vesper::DomainOf(url);
  std::string host = vesper::DomainOf(url, true);
  if (domain.size() > text.size() + 8 || host.size() > text.size() + 8) std::abort();
  vesper::SameDomain(url, vesper::SplitUrl(domain));
  vesper::IsPrivateIPv4(url.host);
  return 0;
}
