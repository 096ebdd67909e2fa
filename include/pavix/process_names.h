#pragma once
// The four processes of the module by name, each with the line that the
// host's help gives it, in the order the host lists them. The module's lookup,
// the host's help and usage message and their tests all take the names from
// here.

#include "kovo/core/exception.h"

namespace Pavix {

struct PROCESS_NAME {
  Kovo::Plain<char> mName;
  Kovo::Plain<char> mHelp;
};

inline constexpr PROCESS_NAME SKYBOX_PROCESS {"Skybox", "cube-face images and tiles of the panoramas"};
inline constexpr PROCESS_NAME EASY_FREE_SPACE_PROCESS {"EasyFreeSpace",
                                                       "free-space grid from the mesh and the floor polygons"};
inline constexpr PROCESS_NAME FINAL_FREE_SPACE_PROCESS {"FinalFreeSpace",
                                                        "free-space grid and cover image from the point cloud"};
inline constexpr PROCESS_NAME IMAGE_ROI18_PROCESS {"ImageROI18", "panoramas with the listed rectangles repaired"};

inline constexpr PROCESS_NAME PROCESS_NAMES[] = {SKYBOX_PROCESS, EASY_FREE_SPACE_PROCESS, FINAL_FREE_SPACE_PROCESS,
                                                  IMAGE_ROI18_PROCESS};

}  // namespace Pavix
