// The player's own settings file: "[section]" headers and "key=value" lines, kept in
// the order they were read. It stands in for the registry values of the desktop player
// (the URL history among them). Stored as $XDG_CONFIG_HOME/vesper/vesper.ini.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/settings_store.h"

namespace vesper {

class IniFile final : public SettingsStore {
 public:
  // A missing file reads as empty.
  static IniFile Load(const std::string& path);
  // $XDG_CONFIG_HOME/vesper/vesper.ini, or ~/.config/vesper/vesper.ini.
  static std::string DefaultPath();

  std::optional<std::string> Get(const std::string& section, const std::string& key) const override;
  void Set(const std::string& section, const std::string& key, const std::string& value) override;
  bool Remove(const std::string& section, const std::string& key) override;
  // Writes a temporary file beside the target and renames it over; creates the folder.
  bool Save() const override;
  const std::string& path() const { return path_; }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;

  std::string path_;
  std::vector<Section> sections_;
};

}  // namespace vesper
