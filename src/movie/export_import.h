// Characters shared between movies: ExportAssets names characters, ImportAssets makes
// aliases in the importer for characters that a library movie exports.
#pragma once

#include <memory>
#include <string>

#include "movie/character_def.h"
#include "movie/movie_reader.h"

namespace vesper {

class LoadedMovie;
class Stage;
class TimelineReader;

void HandleExportAssets(LoadedMovie& movie, MovieReader& body);
// Reads the URL and requests the library movie; the import then waits until
// TryResolveImport finds the library complete.
void BeginImport(Stage& stage, LoadedMovie& movie, TimelineReader& importer, MovieReader& body);
// Resolves the pending import of `movie` when its library is ready; returns whether
// nothing is pending any more.
bool TryResolveImport(Stage& stage, LoadedMovie& movie, TimelineReader& importer);
// The entry exported under `name` by the movie, by the movies it imported from (version 6
// and up, recursively) or by its parent movie. Each movie is searched at most once, so
// movies that import each other end the search.
std::shared_ptr<CharacterDef> FindExport(LoadedMovie& movie, const std::string& name);

}  // namespace vesper
