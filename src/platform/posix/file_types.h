// `vesper --register`: makes the desktop open ".qmv" and ".nmb" files with this player,
// for the current user: a shared-mime-info type, a .desktop entry and the default
// application for that type.
#pragma once

#include <string>

#include "base/error.h"

namespace vesper {

inline constexpr char kMovieMimeType[] = "application/x-vesper-movie";

// Writes the files under $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME,
// then refreshes the desktop's caches when their tools are installed.
Status RegisterFileTypes(const std::string& executable);

// The Exec= value for a program path: quoted and escaped as desktop entries require.
std::string DesktopExecValue(const std::string& executable);

}  // namespace vesper
