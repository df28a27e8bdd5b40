// The Open dialog's list of recently opened addresses: values "1" to "6" of the
// [History] section, read in order until the first missing one.
#pragma once

#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace vesper {

constexpr int kUrlHistorySize = 6;

class UrlHistory {
 public:
  explicit UrlHistory(SettingsStore& settings) : ini_(settings) {}

  std::vector<std::string> Entries() const;
  // Adds `url` unless an identical entry exists: with k entries (0 < k < 6) it becomes
  // entry k + 1; with none or a full list it overwrites entry "1". Saves the file.
  void Add(const std::string& url);
  // Deletes "1" to "6", stopping at the first missing one. Saves the file.
  void Clear();

 private:
  SettingsStore& ini_;
};

}  // namespace vesper
