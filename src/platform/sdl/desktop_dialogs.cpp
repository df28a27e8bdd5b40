/*
 * Draws the player's desktop dialogs with Dear ImGui: Open (a typed address, history and a file
 * browser), Create Projector, About and a message box. The Show calls only set request flags and
 * text. Draw, called each frame, turns each request into ImGui::OpenPopup, draws whichever modal
 * is open and reports results through the onOpen and onCreateProjector callbacks. FileBrowser
 * shows one folder at a time; it rereads the folder on the first Draw after the folder or filter
 * changes, and applies navigation only after its list has been drawn.
 */
#include "platform/sdl/desktop_dialogs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <imgui.h>

#include "base/ascii.h"
#include "platform/posix/folders.h"

namespace vesper {

namespace {

std::string CurrentFolder() { return WorkingFolder().value_or("/"); }

// snprintf cuts text longer than the buffer and always writes a terminator, so the fixed input
// buffers stay valid strings.
void CopyText(char* dst, size_t size, const std::string& src) {
  std::snprintf(dst, size, "%s", src.c_str());
}

}  // namespace

bool IsMovieFileName(const std::string& name) {
  if (name.size() < 4) return false;
  // Only the last four bytes are compared, ignoring ASCII case: "Intro.QMV" matches, while "qmv"
  // is too short.
  std::string_view ext(name.data() + name.size() - 4, 4);
  return AsciiEqualsIgnoreCase(ext, ".qmv") || AsciiEqualsIgnoreCase(ext, ".nmb");
}

// ---- FileBrowser ----

void FileBrowser::set_folder(const std::string& folder) {
  folder_ = folder;
  // Clearing loaded_ makes the next Draw reread the folder.
  loaded_ = false;
}

void FileBrowser::Refresh() {
  entries_.clear();
  // An empty folder starts at the working folder, or at "/" when there is none.
  if (folder_.empty()) folder_ = CurrentFolder();
  if (DIR* d = opendir(folder_.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // Hides "." and hidden names but keeps "..", which is the way up.
      if (name == "." || (name.size() > 1 && name[0] == '.' && name != "..")) continue;
      struct stat st{};
      std::string path = folder_ + "/" + name;
      // stat follows links, so a link to a folder is listed as a folder; an entry that stat cannot
      // read counts as a file.
      bool isFolder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      // The filter applies only to files; folders always show so the user can still navigate.
      if (!isFolder && movieFilesOnly_ && !IsMovieFileName(name)) continue;
      entries_.push_back({name, isFolder});
    }
    closedir(d);
  }
  // Folders sort before files, and each group sorts by the byte order of its names.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return a.name < b.name;
  });
  // An unreadable folder still ends up loaded, with an empty list, so it is not reread every
  // frame.
  loaded_ = true;
}

bool FileBrowser::Draw(const char* id, bool movieFilesOnly, std::string& chosen) {
  // Changing the filter rereads the same folder.
  if (!loaded_ || movieFilesOnly != movieFilesOnly_) {
    movieFilesOnly_ = movieFilesOnly;
    Refresh();
  }
  ImGui::TextUnformatted(folder_.c_str());
  bool picked = false;
  ImGui::BeginChild(id, ImVec2(480, 220), true);
  std::string enter;
  for (const Entry& e : entries_) {
    std::string label = e.folder ? "[" + e.name + "]" : e.name;
    if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick)) {
      if (e.folder) {
        // Navigation waits until the loop ends, so the whole list is drawn against one folder_ and
        // chosen is built from it.
        enter = e.name;
      } else {
        chosen = folder_ + "/" + e.name;
        picked = true;
      }
    }
  }
  ImGui::EndChild();
  if (!enter.empty()) {
    if (enter == "..") {
      size_t slash = folder_.rfind('/');
      // "/home/a" goes to "/home", and "/home", whose last slash is at index 0, goes to "/".
      folder_ = slash == 0 || slash == std::string::npos ? "/" : folder_.substr(0, slash);
    } else {
      // Joining at the root avoids a double slash: "/" plus "etc" gives "/etc".
      folder_ = folder_ == "/" ? "/" + enter : folder_ + "/" + enter;
    }
    // The new folder is read at the start of the next Draw.
    loaded_ = false;
  }
  return picked;
}

// ---- DesktopDialogs ----

void DesktopDialogs::ShowOpen() {
  openRequested_ = true;
  // Each Show starts with an empty address and the browser hidden.
  openText_[0] = '\0';
  browsing_ = false;
}

void DesktopDialogs::ShowCreateProjector(const std::string& suggestedPath) {
  saveRequested_ = true;
  CopyText(saveText_, sizeof saveText_, suggestedPath);
}

void DesktopDialogs::ShowMessage(const std::string& text) {
  message_ = text;
  messageRequested_ = true;
}

bool DesktopDialogs::any_open() const {
  // Counts both a request not yet drawn and a modal being shown, so the result is true from the
  // Show call until the dialog closes.
  return openRequested_ || openVisible_ || saveRequested_ || saveVisible_ || aboutRequested_ ||
         aboutVisible_ || messageRequested_ || messageVisible_;
}

void DesktopDialogs::Draw() {
  DrawOpen();
  DrawCreateProjector();
  DrawAbout();
  DrawMessage();
}

void DesktopDialogs::DrawOpen() {
  if (openRequested_) {
    // The popup is opened during the frame's drawing, and the flag is cleared so that OpenPopup
    // runs only once per request.
    ImGui::OpenPopup("Open");
    openRequested_ = false;
  }
  // BeginPopupModal returns false once the popup has closed, so openVisible_ records whether the
  // dialog is up, for any_open.
  openVisible_ = ImGui::BeginPopupModal("Open", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  if (!openVisible_) return;
  ImGui::TextUnformatted("Type the address of a movie, or choose a file:");
  ImGui::SetNextItemWidth(420);
  bool enter = ImGui::InputText("##address", openText_, sizeof openText_,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if (ImGui::BeginCombo("##history", nullptr, ImGuiComboFlags_NoPreview)) {
    // Without a history callback, the list is empty.
    for (const std::string& h : history ? history() : std::vector<std::string>{}) {
      if (ImGui::Selectable(h.c_str())) CopyText(openText_, sizeof openText_, h);
    }
    ImGui::EndCombo();
  }
  if (ImGui::Button("Browse")) browsing_ = !browsing_;
  if (browsing_) {
    ImGui::SameLine();
    ImGui::Checkbox("All Files (*.*)", &allFiles_);
    std::string chosen;
    // With allFiles_ off, only movie files are listed; a picked file replaces the typed text.
    if (browser_.Draw("files", !allFiles_, chosen)) CopyText(openText_, sizeof openText_, chosen);
  }
  const bool hasText = openText_[0] != '\0';
  ImGui::BeginDisabled(!hasText);
  // Enter in the field counts as OK only when there is text, matching the disabled button.
  bool ok = ImGui::Button("OK", ImVec2(90, 0)) || (enter && hasText);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
  if (ok) {
    std::string url = openText_;
    ImGui::CloseCurrentPopup();
    // onOpen is optional; with none set, OK only closes the dialog.
    if (onOpen) onOpen(url);
  }
  ImGui::EndPopup();
}

void DesktopDialogs::DrawCreateProjector() {
  if (saveRequested_) {
    ImGui::OpenPopup("Create Projector");
    saveRequested_ = false;
    std::string text = saveText_;
    size_t slash = text.rfind('/');
    // The browser opens at the suggested path's folder, or at the working folder for a bare name.
    saveBrowser_.set_folder(slash == std::string::npos ? CurrentFolder() : text.substr(0, slash));
  }
  saveVisible_ = ImGui::BeginPopupModal("Create Projector", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  if (!saveVisible_) return;
  ImGui::TextUnformatted("Save the projector as:");
  ImGui::SetNextItemWidth(480);
  ImGui::InputText("##target", saveText_, sizeof saveText_);
  std::string chosen;
  // With the filter off every file shows, and clicking one puts its full path in the field, so an
  // existing file can be chosen as the target.
  if (saveBrowser_.Draw("folders", false, chosen)) CopyText(saveText_, sizeof saveText_, chosen);
  ImGui::BeginDisabled(saveText_[0] == '\0');
  bool ok = ImGui::Button("Save", ImVec2(90, 0));
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
  if (ok) {
    std::string target = saveText_;
    // A bare name goes into the folder being shown.
    if (target.find('/') == std::string::npos) target = saveBrowser_.folder() + "/" + target;
    ImGui::CloseCurrentPopup();
    if (onCreateProjector) {
      // If writing fails, its reason is shown through ShowMessage.
      if (Status made = onCreateProjector(target); !made.ok()) ShowMessage(made.error().what);
    }
  }
  ImGui::EndPopup();
}

void DesktopDialogs::DrawAbout() {
  if (aboutRequested_) {
    ImGui::OpenPopup("About");
    aboutRequested_ = false;
  }
  aboutVisible_ = ImGui::BeginPopupModal("About", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  if (!aboutVisible_) return;
  ImGui::TextUnformatted(appTitle.c_str());
  ImGui::Separator();
  if (ImGui::Button("OK", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void DesktopDialogs::DrawMessage() {
  if (messageRequested_) {
    // The popup id is the short title, which also serves as the message box's caption.
    ImGui::OpenPopup(shortAppTitle.c_str());
    messageRequested_ = false;
  }
  messageVisible_ = ImGui::BeginPopupModal(shortAppTitle.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  if (!messageVisible_) return;
  ImGui::TextUnformatted(message_.c_str());
  if (ImGui::Button("OK", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace vesper
