#pragma once
// The files of the FinalFreeSpace process, relative to the working folder.
// Folders end with "/" so that a name follows them directly.

#include "pavix_skybox/project_layout.h"

namespace Pavix::FinalFreeSpaceProcess::Private {

// Inputs: the panorama poses, the panoramas that colour the cover, the fused
// point cloud and its chunk table.
inline constexpr char PANORAMA_JSON[] = "caches/panorama.json";
inline constexpr char REIMAGES_FOLDER[] = "caches/reimages/";
inline constexpr char CHUNK_JSON[] = "caches/reconstruction/chunk.json";
inline constexpr char POINT_CLOUD_BIN[] = "caches/reconstruction/final.bin";
// The cover of "extras/", read in place of the computed one when the split
// data asks for it.
inline constexpr char EXTRAS_INFO_JSON[] = "extras/info.json";
inline constexpr char EXTRAS_COVER_PNG[] = "extras/final_freespace.png";

// Outputs, of the shared layout: the grid's two files, which EasyFreeSpace
// writes too, and the folders both make before anything is read.
using Pavix::FREE_SPACE_CSV, Pavix::FREE_SPACE_OBJ, Pavix::COVER_FOLDER, Pavix::RECONSTRUCTION_FOLDER;
// The whole cover and its facts, beside its tiles in COVER_FOLDER.
inline constexpr char COVER_PNG[] = "results/laserData/cover/final_freespace.png";
inline constexpr char COVER_INFO_JSON[] = "results/laserData/cover/info.json";

}  // namespace Pavix::FinalFreeSpaceProcess::Private
