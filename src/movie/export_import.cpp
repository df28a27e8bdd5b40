/*
 * Resolves characters shared between movies. ExportAssets enters ids under names in a movie's
 * export map. ImportAssets starts with BeginImport, which records where the name list lies and
 * holds the importer's actions. TryResolveImport is then called again until the library is loaded
 * and stepped to its end. It then queues the library's init actions once, and adds aliases to the
 * library's exports. FindExport searches a movie, its imports and its parents, visiting each movie
 * once.
 */
#include "movie/export_import.h"

#include <algorithm>
#include <vector>

#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/tag_table.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {

std::shared_ptr<CharacterDef> FindExportIn(LoadedMovie& movie, const std::string& name,
                                           std::vector<const LoadedMovie*>& visited) {
  // The visited list breaks cycles between movies that import each other or share parents.
  if (std::find(visited.begin(), visited.end(), &movie) != visited.end()) return nullptr;
  visited.push_back(&movie);
  MovieCharacters& mc = movie.characters();
  if (auto it = mc.exports.find(name); it != mc.exports.end()) return it->second;
  if (movie.version() >= 6) {
    for (LoadedMovie* lib : mc.importedMovies) {
      if (auto found = FindExportIn(*lib, name, visited)) return found;
    }
  }
  if (mc.parentMovie) return FindExportIn(*mc.parentMovie, name, visited);
  return nullptr;
}

// Queues every DoInitAction body of `library` on the init queue for `importer`.
void QueueLibraryInitActions(Stage& stage, LoadedMovie& library, TimelineReader& importer) {
  MovieReader r = library.ReaderAt(library.first_tag_position());
  for (;;) {
    // Scans every tag from the start, stopping at End or at a header that cannot be read.
    int code = r.ReadTagHeader(library.bytes_present());
    if (code < 0 || code == static_cast<int>(TagCode::End)) return;
    if (code == static_cast<int>(TagCode::DoInitAction) && r.BodyBytesLeft() >= 2) {
      MoviePos actions = r.tagBodyStart() + 2;  // after the sprite id
      // Each body is queued from after its 2-byte sprite id to the tag's end, in tag order.
      stage.QueueActions(QueueId::Init, importer, library, actions, r.tagEnd() - actions);
    }
    r.SkipToTagEnd();
  }
}

void FinishImport(Stage& stage, LoadedMovie& movie) {
  MovieCharacters& mc = movie.characters();
  // Clearing the slot and positions marks nothing pending, and held actions then run.
  mc.pendingSlot = -1;
  mc.pendingImportBody = mc.pendingImportEnd = -1;
  stage.ReleaseHeldActions(movie);
}

}  // namespace

std::shared_ptr<CharacterDef> FindExport(LoadedMovie& movie, const std::string& name) {
  std::vector<const LoadedMovie*> visited;
  return FindExportIn(movie, name, visited);
}

void HandleExportAssets(LoadedMovie& movie, MovieReader& r) {
  MovieCharacters& mc = movie.characters();
  uint16_t count = r.ReadU16();
  // At least 3 bytes are needed for an id and a name's terminator.
  for (int i = 0; i < count && r.BodyBytesLeft() >= 3; ++i) {
    uint16_t id = r.ReadU16();
    std::string name = r.ReadString();
    std::shared_ptr<CharacterDef> def = mc.dictionary.Find(id);
    if (!def) continue;  // names of undefined ids are dropped
    // Only the owning movie's first name sticks on the definition, while the map keeps the latest
    // entry for each name.
    if (def->owner == &movie && def->exportName.empty()) def->exportName = name;
    mc.exports[name] = def;
  }
}

void BeginImport(Stage& stage, LoadedMovie& movie, TimelineReader& importer, MovieReader& r) {
  MovieCharacters& mc = movie.characters();
  std::string url = r.ReadString();
  // The URL is read first either way. A second import met while one is pending is not requested.
  if (mc.pendingSlot >= 0) return;  // stepping waits while one is pending
  LibraryProvider* provider = stage.library_provider();
  if (!provider) return;
  int slot = provider->RequestLibrary(movie, url);
  if (slot < 0) return;
  mc.pendingSlot = slot;
  // The rest of the body, the name list, is read later from these positions.
  mc.pendingImportBody = r.position();
  mc.pendingImportEnd = r.tagEnd();
  stage.HoldActionsOf(movie);
  TryResolveImport(stage, movie, importer);
}

bool TryResolveImport(Stage& stage, LoadedMovie& movie, TimelineReader& importer) {
  MovieCharacters& mc = movie.characters();
  if (mc.pendingSlot < 0) return true;
  LibraryProvider* provider = stage.library_provider();
  LoadedMovie* lib = provider ? provider->LibraryAt(mc.pendingSlot) : nullptr;
  if (!lib || lib->error() != 0 || lib->characters().loadFailed) {
    // A library that cannot be had supplies nothing; the importer plays on without it.
    FinishImport(stage, movie);
    return true;
  }
  if (!lib->complete() || !lib->header_parsed()) return false;
  MovieCharacters& lc = lib->characters();
  // A library without its own main timeline gets one attached by the stage.
  TimelineReader& lt = lib->main_timeline() ? *lib->main_timeline() : stage.AttachLibrary(*lib);
  if (!lt.ended()) {
    // Step the library to its end so that all its definitions exist. A library that is
    // being stepped already (libraries importing each other) is not ready.
    if (lc.libraryStepping) return false;
    lc.libraryStepping = true;
    while (lt.Step() == kStepDone) {
    }
    lc.libraryStepping = false;
    if (!lt.ended()) return false;
  }
  // A library still waiting on its own import cannot yet supply exports.
  if (lc.pendingSlot >= 0) return false;

  // Copied before FinishImport, which resets both positions to -1.
  const MoviePos body = mc.pendingImportBody, end = mc.pendingImportEnd;
  FinishImport(stage, movie);
  // Init actions are queued only for version 6 importers, and only once per library.
  if (movie.version() >= 6 &&
      std::find(mc.initActionsQueuedFrom.begin(), mc.initActionsQueuedFrom.end(), lib) ==
          mc.initActionsQueuedFrom.end()) {
    mc.initActionsQueuedFrom.push_back(lib);
    QueueLibraryInitActions(stage, *lib, importer);
  }
  if (std::find(mc.importedMovies.begin(), mc.importedMovies.end(), lib) == mc.importedMovies.end())
    mc.importedMovies.push_back(lib);

  MovieReader r(&movie.buffer(), body, movie.version(), end);
  uint16_t count = r.ReadU16();
  for (int i = 0; i < count && r.position() + 3 <= end; ++i) {
    uint16_t id = r.ReadU16();
    std::string name = r.ReadString();
    // Names for ids the importer already owns are skipped.
    if (mc.dictionary.FindOwn(id)) continue;  // the importer's own character stays
    std::shared_ptr<CharacterDef> def = FindExport(*lib, name);
    if (!def) continue;
    // A pre-6 importer does not take characters owned by a version 6 or later movie.
    if (movie.version() < 6 && def->owner && def->owner->version() >= 6) continue;
    std::shared_ptr<CharacterDef> alias = mc.dictionary.Add(&movie, id, CharacterKind::ImportAlias);
    if (!alias) continue;
    alias->aliasOf = def;
    alias->exportName = name;
    mc.exports[name] = def;
  }
  return true;
}

}  // namespace vesper
