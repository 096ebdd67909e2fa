#pragma once
// The project's shared layout: the paths that more than one process reads or
// writes, relative to the working folder. Each process's paths file keeps the
// paths that are its own and names the ones of this table it uses, so that a
// file one process writes and another reads is spelled in one place.
//
// Folders end with "/": a file name follows them directly, and
// Kovo::FileSystemProc::build_directory takes them as they are.

#include "kovo/array/string.h"

namespace Pavix {

// Read by every process to decide whether it runs.
inline constexpr char SPLIT_DATA_JSON[] = "caches/split_data.json";

// The panoramas, each the uuid and JPG: ImageROI18 writes its repaired copies
// here, and the Skybox process reads them.
inline constexpr char CACHES_IMAGES[] = "caches/images/";
inline constexpr char JPG[] = ".jpg";

// The free-space grid, which EasyFreeSpace and FinalFreeSpace both write,
// and the two folders both make before they read anything.
inline constexpr char FREE_SPACE_CSV[] = "results/laserData/final_freespace.csv";
inline constexpr char FREE_SPACE_OBJ[] = "caches/reconstruction/final_freespace.obj";
inline constexpr char COVER_FOLDER[] = "results/laserData/cover/";
inline constexpr char RECONSTRUCTION_FOLDER[] = "caches/reconstruction/";

// The output folders of the two free-space processes, COVER_FOLDER and
// RECONSTRUCTION_FOLDER, each with every missing folder along its path.
void compute_build_free_space_folders (const Kovo::String<char> &working);

}  // namespace Pavix
