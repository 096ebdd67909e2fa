/*
 * Makes the free-space output folders below the given working folder.
 */
#include "pavix_skybox/project_layout.h"

#include "kovo/runtime/file_system_proc.h"
#include "pavix_skybox/process_paths.h"

namespace Pavix {

// The working folder must end with a separator: "/w" would give "/wresults/laserData/cover/".
void compute_build_free_space_folders (const Kovo::String<char> &working) {
  Kovo::FileSystemProc::build_directory (path_of (working, COVER_FOLDER));
  Kovo::FileSystemProc::build_directory (path_of (working, RECONSTRUCTION_FOLDER));
}

}  // namespace Pavix
