#pragma once
// The files of the EasyFreeSpace process, relative to the working folder.
// Folders end with a separator so that a name follows them directly.

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

inline constexpr char EXTRAS_FOLDER[] = "extras/";
inline constexpr char OPTION_JSON[] = "extras/option.json";
// Made before anything is read; the results go into them.
inline constexpr char COVER_FOLDER[] = "results/laserData/cover";
inline constexpr char RECONSTRUCTION_FOLDER[] = "caches/reconstruction";

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
