/*
 * Keeps the recent-address list in the settings store's History section under keys "1" upward,
 * read until the first missing key.
 */
#include "app/url_history.h"

namespace vesper {

namespace {
constexpr char kSection[] = "History";
}

std::vector<std::string> UrlHistory::Entries() const {
  std::vector<std::string> out;
  for (int i = 1; i <= kUrlHistorySize; ++i) {
    std::optional<std::string> v = ini_.Get(kSection, std::to_string(i));
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

void UrlHistory::Add(const std::string& url) {
  if (url.empty()) return;
  std::vector<std::string> entries = Entries();
  for (const std::string& e : entries) {
    if (e == url) return;
  }
  int k = static_cast<int>(entries.size());
  // With three entries the new URL goes to "4". With none, or with a full list of six, it goes to
  // "1", so a full list overwrites its first entry instead of shifting.
  int slot = (k > 0 && k < kUrlHistorySize) ? k + 1 : 1;
  ini_.Set(kSection, std::to_string(slot), url);
  ini_.Save();
}

void UrlHistory::Clear() {
  for (int i = 1; i <= kUrlHistorySize; ++i) {
    // Stops at the first key that `Remove` reports missing, matching how `Entries` stops at the
    // first gap.
    if (!ini_.Remove(kSection, std::to_string(i))) break;
  }
  ini_.Save();
}

}  // namespace vesper
