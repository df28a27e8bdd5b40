/*
 * Turns an import's URL into a local file path and loads that whole file into a LoadedMovie, which
 * is kept in a vector whose index is the library slot. RequestLibrary resolves the URL against the
 * importing movie's characters().url. It returns the slot of an earlier movie whose url matches
 * the path case-insensitively, and otherwise loads a new movie and appends it, up to
 * kMaxLibraries. LibraryAt maps a slot back to its movie.
 */
#include "movie/library_loader.h"

#include <fstream>
#include <iterator>

#include "base/ascii.h"
#include "movie/loaded_movie.h"

namespace vesper {

namespace {

// Only the characters of `s` are lowercased, so `prefix` must be given in lowercase; an `s`
// shorter than the prefix never matches.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (a != b) return false;
  }
  return true;
}

std::string StripFileScheme(const std::string& s) {
  if (StartsWithNoCase(s, "file://")) return s.substr(7);
  return s;
}

bool HasScheme(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '+' || c == '-' || c == '.'))
      return false;
  }
  return true;
}

}  // namespace

LocalLibraryLoader::LocalLibraryLoader() = default;
LocalLibraryLoader::~LocalLibraryLoader() = default;

void LocalLibraryLoader::Clear() { movies_.clear(); }

std::string LocalLibraryLoader::ResolveLocalPath(const std::string& base, const std::string& url) {
  if (url.empty()) return {};
  std::string path;
  if (StartsWithNoCase(url, "file://")) {
    path = StripFileScheme(url);
  } else if (HasScheme(url)) {
    return {};
  } else if (url[0] == '/') {
    path = url;
  } else {
    std::string dir = StripFileScheme(base);
    if (HasScheme(dir)) return {};
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    path = dir + url;
  }
  return path;
}

void LocalLibraryLoader::LoadFile(LoadedMovie& movie, const std::string& path) {
  // The url is recorded before the file is opened, so a failed load still carries its path and
  // RequestLibrary matches it later instead of retrying.
  movie.characters().library = true;
  movie.characters().url = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    movie.characters().loadFailed = true;
    return;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  movie.PushBytes(bytes.data(), bytes.size());
  movie.FinishLoading();
  // Incomplete after the whole file covers a file shorter than its declared length and any load
  // error, since an error stops bytes from counting as present.
  if (!movie.complete()) movie.characters().loadFailed = true;
}

int LocalLibraryLoader::RequestLibrary(LoadedMovie& importer, const std::string& url) {
  std::string path = ResolveLocalPath(importer.characters().url, url);
  if (path.empty()) return -1;
  // A slot whose load failed is returned too; the caller sees the failure through loadFailed.
  for (size_t i = 0; i < movies_.size(); ++i) {
    if (AsciiEqualsIgnoreCase(movies_[i]->characters().url, path)) return static_cast<int>(i);
  }
  // Failed loads occupy slots as well, so they count toward the limit.
  if (static_cast<int>(movies_.size()) >= kMaxLibraries) return -1;
  auto movie = std::make_unique<LoadedMovie>();
  LoadFile(*movie, path);
  movies_.push_back(std::move(movie));
  return static_cast<int>(movies_.size() - 1);
}

LoadedMovie* LocalLibraryLoader::LibraryAt(int slot) {
  if (slot < 0 || slot >= static_cast<int>(movies_.size())) return nullptr;
  return movies_[static_cast<size_t>(slot)].get();
}

}  // namespace vesper
