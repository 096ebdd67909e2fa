#pragma once
// The files of the EasyFreeSpace process, relative to the working folder.
// Folders end with "/" so that a name follows them directly.

#include "pavix_skybox/project_layout.h"

namespace Pavix::EasyFreeSpaceProcess::Private {

// Of the shared layout: the grid's two files, which FinalFreeSpace writes
// too, and the folders both make before anything is read.
using Pavix::FREE_SPACE_CSV, Pavix::FREE_SPACE_OBJ, Pavix::COVER_FOLDER, Pavix::RECONSTRUCTION_FOLDER;

inline constexpr char EXTRAS_FOLDER[] = "extras/";
inline constexpr char OPTION_JSON[] = "extras/option.json";

}  // namespace Pavix::EasyFreeSpaceProcess::Private
