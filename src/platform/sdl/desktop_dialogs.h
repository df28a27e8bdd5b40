// The desktop player's dialogs, drawn with Dear ImGui: Open (address with the URL history
// and a file browser), Create Projector (a save dialog), About, and a message box.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vesper {

// A folder listing to pick a file from; folders first, then files that match the filter.
class FileBrowser {
 public:
  // Draws the listing inside the current window. Returns true when a file was clicked;
  // `chosen` then holds its path. Clicking a folder opens it.
  bool Draw(const char* id, bool movieFilesOnly, std::string& chosen);
  void set_folder(const std::string& folder);
  const std::string& folder() const { return folder_; }

 private:
  void Refresh();
  std::string folder_;
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries_;
  bool loaded_ = false;
  bool movieFilesOnly_ = true;
};

// Names ending in ".qmv" or ".nmb" (any case).
bool IsMovieFileName(const std::string& name);

class DesktopDialogs {
 public:
  // What the dialogs ask the shell to do.
  std::function<void(const std::string& url)> onOpen;
  std::function<std::vector<std::string>()> history;
  std::function<Status(const std::string& target)> onCreateProjector;
  // The program's name in the About box and the title of message boxes.
  std::string appTitle;
  std::string shortAppTitle;

  void ShowOpen();
  void ShowCreateProjector(const std::string& suggestedPath);
  void ShowAbout() { aboutRequested_ = true; }
  void ShowMessage(const std::string& text);
  bool any_open() const;

  // Draws whatever is open; call once per ImGui frame.
  void Draw();

 private:
  void DrawOpen();
  void DrawCreateProjector();
  void DrawAbout();
  void DrawMessage();

  bool openRequested_ = false, openVisible_ = false;
  bool saveRequested_ = false, saveVisible_ = false;
  bool aboutRequested_ = false, aboutVisible_ = false;
  bool messageRequested_ = false, messageVisible_ = false;
  bool browsing_ = false;
  bool allFiles_ = false;
  char openText_[2048] = {};
  char saveText_[2048] = {};
  std::string message_;
  FileBrowser browser_;
  FileBrowser saveBrowser_;
};

}  // namespace vesper
