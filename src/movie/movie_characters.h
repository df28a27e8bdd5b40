// What a movie defines for display: its dictionary, the names it exports, the library
// movies it imports from and the state of a pending import.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movie/action_queues.h"
#include "movie/character_dictionary.h"

namespace vesper {

class LoadedMovie;

struct MovieCharacters {
  CharacterDictionary dictionary;
  std::map<std::string, std::shared_ptr<CharacterDef>> exports;  // name -> entry
  // Fonts by FontNameKey(style, name); a font is entered when its name arrives (tag 48,
  // or an information tag) unless the key is taken: the first one wins.
  std::map<std::string, std::shared_ptr<CharacterDef>> fontNames;
  // Library movies this movie imported from (for export lookups of version-6 movies).
  std::vector<LoadedMovie*> importedMovies;
  // Library movies whose init actions were queued for this movie already.
  std::vector<LoadedMovie*> initActionsQueuedFrom;
  // The library slot an import waits for (-1 = none) and its ImportAssets body.
  int pendingSlot = -1;
  MoviePos pendingImportBody = -1;
  MoviePos pendingImportEnd = -1;
  // Actions of this movie held back while an import is pending.
  ActionQueues held;

  std::string url;                     // where the movie came from; imports resolve against it
  bool library = false;                // fetched only to supply imported characters
  bool streamingSound = false;         // loaded with the streaming-sound flag of URL loading
  LoadedMovie* parentMovie = nullptr;  // the movie that loaded it into a clip, if any
  MoviePos jpegTables = -1;            // JPEGTables body, once
  bool loadFailed = false;             // a library whose file could not be had
  bool libraryStepping = false;        // its timeline is being stepped to the last frame

  void Clear() {
    dictionary.Clear();
    exports.clear();
    fontNames.clear();
    importedMovies.clear();
    initActionsQueuedFrom.clear();
    pendingSlot = -1;
    pendingImportBody = pendingImportEnd = -1;
    held.clear();
    jpegTables = -1;
  }
};

}  // namespace vesper
