#pragma once
// The files of the FinalFreeSpace process, relative to the working folder.
// Folders end with a separator so that a name follows them directly.

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

inline constexpr char PANORAMA_JSON[] = "caches/panorama.json";
inline constexpr char REIMAGES_FOLDER[] = "caches/reimages/";
inline constexpr char RECONSTRUCTION_FOLDER[] = "caches/reconstruction/";
inline constexpr char CHUNK_JSON[] = "caches/reconstruction/chunk.json";
inline constexpr char POINT_CLOUD_BIN[] = "caches/reconstruction/final.bin";
inline constexpr char FREE_SPACE_OBJ[] = "caches/reconstruction/final_freespace.obj";
inline constexpr char FREE_SPACE_CSV[] = "results/laserData/final_freespace.csv";
inline constexpr char COVER_FOLDER[] = "results/laserData/cover/";
inline constexpr char COVER_PNG[] = "results/laserData/cover/final_freespace.png";
inline constexpr char COVER_INFO_JSON[] = "results/laserData/cover/info.json";
inline constexpr char EXTRAS_INFO_JSON[] = "extras/info.json";
inline constexpr char EXTRAS_COVER_PNG[] = "extras/final_freespace.png";

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
