// Library movies read from local files: an import names a path (absolute, "file://", or
// relative to the importing movie's own location) and the whole file is loaded at once.
// Addresses with other schemes are refused until URL streams can fetch them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "movie/stage.h"

namespace vesper {

class LoadedMovie;

class LocalLibraryLoader final : public LibraryProvider {
 public:
  // Library slots past this are refused, whatever the movies ask for.
  static constexpr int kMaxLibraries = 64;

  LocalLibraryLoader();
  ~LocalLibraryLoader() override;

  int RequestLibrary(LoadedMovie& importer, const std::string& url) override;
  LoadedMovie* LibraryAt(int slot) override;
  int size() const { return static_cast<int>(movies_.size()); }
  // Destroys every library movie (their timelines leave the stage with them).
  void Clear();

  // Reads the whole file at `path` into `movie` as a library; a file that cannot be read
  // or is not a complete movie marks the load failed.
  static void LoadFile(LoadedMovie& movie, const std::string& path);
  // The local path `url` names relative to a movie at `base`; empty when it is not local.
  static std::string ResolveLocalPath(const std::string& base, const std::string& url);

 private:
  std::vector<std::unique_ptr<LoadedMovie>> movies_;  // index = slot
};

}  // namespace vesper
