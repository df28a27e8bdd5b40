// The --log option: diagnostic trace texts go to a file for the life of a run.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "base/diagnostics.h"

namespace vesper {

// Routes diagnostic texts to the --log file for the life of a run.
class LogFile {
 public:
  explicit LogFile(const std::string& path) {
    if (path.empty()) return;
    file_ = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file_) {
      file_.reset();
      return;
    }
    auto file = file_;
    SetDiagnosticSink([file](std::string_view text) {
      file->write(text.data(), static_cast<std::streamsize>(text.size()));
      file->flush();
    });
  }
  ~LogFile() {
    if (file_) SetDiagnosticSink({});
  }
  bool failed(const std::string& path) const { return !path.empty() && !file_; }

 private:
  std::shared_ptr<std::ofstream> file_;
};

}  // namespace vesper
