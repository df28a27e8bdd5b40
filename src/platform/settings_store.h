// The player's own settings (URL history, file types, preferred devices): string values
// under a section and a key. The POSIX backend keeps them in an INI file
// (platform/posix/ini_file.h).
#pragma once

#include <optional>
#include <string>

namespace vesper {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::string> Get(const std::string& section, const std::string& key) const = 0;
  virtual void Set(const std::string& section, const std::string& key, const std::string& value) = 0;
  // Returns whether the key existed.
  virtual bool Remove(const std::string& section, const std::string& key) = 0;
  // Makes the values last beyond this run; false when they could not be written.
  virtual bool Save() const = 0;
};

}  // namespace vesper
