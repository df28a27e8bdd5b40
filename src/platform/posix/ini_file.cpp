/*
 * Keeps settings in memory as an ordered list of sections, each an ordered list of key-value
 * pairs. Load builds that list from a file; Get, Set and Remove touch memory only, and Save writes
 * everything back through a temporary file. Comments and blank lines are not kept, so a save
 * rewrites the file without them.
 */
#include "platform/posix/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vesper {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Creates every missing folder of `dir`, private to the user.
void MakeFolders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
  }
}

}  // namespace

std::string IniFile::DefaultPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/vesper/vesper.ini";
}

IniFile IniFile::Load(const std::string& path) {
  IniFile ini;
  ini.path_ = path;
  std::ifstream in(path);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    // A repeated header merges into the first section of that name.
    if (t.front() == '[' && t.back() == ']') {
      std::string name = t.substr(1, t.size() - 2);
      current = ini.FindSection(name);
      if (!current) {
        ini.sections_.push_back(Section{name, {}});
        // current is taken again after each push_back, since growing the vector can move every
        // section.
        current = &ini.sections_.back();
      }
      continue;
    }
    size_t eq = t.find('=');
    // Lines before any header and lines without "=" are dropped; the split is at the first "=", so
    // "a=b=c" gives key "a" and value "b=c".
    if (!current || eq == std::string::npos) continue;
    // Repeated keys are all kept, but Get and Set only ever reach the first.
    current->values.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
  return ini;
}

IniFile::Section* IniFile::FindSection(const std::string& name) {
  for (Section& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  // The const overload reuses the non-const search, which only reads.
  return const_cast<IniFile*>(this)->FindSection(name);
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  if (const Section* s = FindSection(section)) {
    for (const auto& [k, v] : s->values) {
      if (k == key) return v;
    }
  }
  return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  // A line break would split the entry into two on the next load.
  std::string clean;
  // For example, "a\r\nb" is stored as "a  b".
  for (char c : value) clean += (c == '\n' || c == '\r') ? ' ' : c;
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (auto& [k, v] : s->values) {
    if (k == key) {
      v = clean;
      return;
    }
  }
  s->values.emplace_back(key, clean);
}

bool IniFile::Remove(const std::string& section, const std::string& key) {
  Section* s = FindSection(section);
  if (!s) return false;
  for (auto it = s->values.begin(); it != s->values.end(); ++it) {
    if (it->first == key) {
      s->values.erase(it);
      return true;
    }
  }
  return false;
}

bool IniFile::Save() const {
  // An empty path, as a default-constructed store has, makes Save fail.
  if (path_.empty()) return false;
  size_t slash = path_.rfind('/');
  // The check slash > 0 means a file directly under "/" creates no folders.
  if (slash != std::string::npos && slash > 0) MakeFolders(path_.substr(0, slash));
  std::ostringstream text;
  for (const Section& s : sections_) {
    text << '[' << s.name << "]\n";
    for (const auto& [k, v] : s.values) text << k << '=' << v << '\n';
  }
  // The process id keeps two players saving at once off the same temporary file, and the rename
  // swaps the new file in as one step.
  std::string tmp = path_ + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text.str();
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace vesper
