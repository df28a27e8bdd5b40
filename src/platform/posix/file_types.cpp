/*
 * Registers the player as the desktop handler for its movie type. It writes a shared-mime-info
 * package and a desktop entry under the user's data folder, names the entry as default in
 * mimeapps.list under the config folder, then runs the cache tools that are installed. The first
 * write that fails ends the run with its error, and files written before it stay.
 */
#include "platform/posix/file_types.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/posix/ini_file.h"
#include "platform/posix/process_launch.h"

namespace vesper {

namespace {

// The variable counts only when it holds an absolute path; otherwise HOME (or /tmp when HOME is
// unset or empty) plus fallback, e.g. HOME=/home/u gives /home/u/.local/share.
std::string XdgDir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + fallback;
}

// Calls mkdir on each prefix that ends before a slash and on the whole path, ignoring every error:
// for "/a/b" that is "/a" then "/a/b".
void MakeFolders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
  }
}

// The text goes to path plus ".tmp" first and is renamed over path, so a failed write leaves the
// old file in place.
Status WriteText(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return Error{"cannot write '" + path + "'"};
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return Error{"cannot write '" + path + "'"};
  return Status::Ok();
}

void RunIfInstalled(const std::string& tool, const std::string& arg) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + tool;
    if (access(path.c_str(), X_OK) == 0) {
      // Best effort: without the tool the desktop picks the new entries up later.
      (void)SpawnProgram(path, {arg});
      return;
    }
  }
}

}  // namespace

// Quotes the path and escapes the four characters special inside a quoted Exec argument, then
// doubles every backslash for the entry's string escaping: a"b becomes "a\"b", then "a\\"b".
std::string DesktopExecValue(const std::string& executable) {
  std::string q = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  // The desktop-entry format reads the whole value once more for its own escapes.
  std::string out;
  for (char c : q) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Status RegisterFileTypes(const std::string& executable) {
  const std::string data = XdgDir("XDG_DATA_HOME", "/.local/share");
  const std::string config = XdgDir("XDG_CONFIG_HOME", "/.config");
  const std::string mimeDir = data + "/mime";
  const std::string appsDir = data + "/applications";
  MakeFolders(mimeDir + "/packages");
  MakeFolders(appsDir);
  MakeFolders(config);

  const std::string mimeXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + std::string(kMovieMimeType) + "\">\n"
      "    <comment>Vesper movie</comment>\n"
      "    <glob pattern=\"*.qmv\"/>\n"
      "    <glob pattern=\"*.nmb\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (Status written = WriteText(mimeDir + "/packages/vesper.xml", mimeXml); !written.ok()) {
    return written;
  }

  const std::string desktop =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Vesper Player\n"
      "Comment=Plays Vesper movies\n"
      "Exec=" + DesktopExecValue(executable) + " %u\n"
      "MimeType=" + std::string(kMovieMimeType) + ";\n"
      "Terminal=false\n"
      "Categories=AudioVideo;Player;\n";
  if (Status written = WriteText(appsDir + "/vesper.desktop", desktop); !written.ok()) return written;

  IniFile defaults = IniFile::Load(config + "/mimeapps.list");
  defaults.Set("Default Applications", kMovieMimeType, "vesper.desktop");
  if (!defaults.Save()) return Error{"cannot write '" + config + "/mimeapps.list'"};
  RunIfInstalled("update-mime-database", mimeDir);
  RunIfInstalled("update-desktop-database", appsDir);
  return Status::Ok();
}

}  // namespace vesper
