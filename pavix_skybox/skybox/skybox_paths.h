#pragma once
// The files and folders of the Skybox process, relative to the working
// folder. Folders that a variant creates are given without the closing "/",
// prefixes of file names with it.

#include "pavix_skybox/project_layout.h"

namespace Pavix::SkyboxProcess::Private {

// Of the shared layout: the panoramas read, named by uuid, which ImageROI18
// may have repaired, and the ending of every JPEG file.
using Pavix::CACHES_IMAGES, Pavix::JPG;

inline constexpr char DATA_JSON[] = "data.json";
inline constexpr char SKYBOX_JSON[] = "caches/skybox.json";
inline constexpr char UPLOAD_PART1_JSON[] = "caches/upload.part1.json";

// Input: the panoramas' depth maps, named by uuid.
inline constexpr char CACHES_DEPTHMAP_WEB[] = "caches/depthmap_web/";

// Outputs: the folders, then the prefixes of the files in them.
inline constexpr char RESULTS_HIGH_FOLDER[] = "results/high";
inline constexpr char RESULTS_LOW_FOLDER[] = "results/low";
inline constexpr char RESULTS_TILES_4K_FOLDER[] = "results/tiles/4k";
inline constexpr char RESULTS_TILES_2K_FOLDER[] = "results/tiles/2k";
inline constexpr char RESULTS_TILES_1K_FOLDER[] = "results/tiles/1k";
inline constexpr char RESULTS_TILES_FOLDER[] = "results/tiles";
inline constexpr char RESULTS_IMAGES_FOLDER[] = "results/images";
inline constexpr char RESULTS_DEPTHMAP_FOLDER[] = "results/laserData/depthmap";
inline constexpr char CACHES_SKYBOX_FOLDER[] = "caches/skybox";
inline constexpr char CACHES_OVT_TILES_FOLDER[] = "caches/ovt/PanoramaTileImages";
inline constexpr char CACHES_OVT_IMAGES_FOLDER[] = "caches/ovt/PanoramaImages";

inline constexpr char RESULTS_HIGH[] = "results/high/";
inline constexpr char RESULTS_LOW[] = "results/low/";
inline constexpr char RESULTS_TILES_4K[] = "results/tiles/4k/";
inline constexpr char RESULTS_TILES_2K[] = "results/tiles/2k/";
inline constexpr char RESULTS_TILES_1K[] = "results/tiles/1k/";
inline constexpr char RESULTS_TILES[] = "results/tiles/";
inline constexpr char RESULTS_IMAGES[] = "results/images/";
inline constexpr char CACHES_SKYBOX[] = "caches/skybox/";
inline constexpr char CACHES_OVT_TILES[] = "caches/ovt/PanoramaTileImages/";
inline constexpr char CACHES_OVT_IMAGES[] = "caches/ovt/PanoramaImages/";
inline constexpr char RESULTS_DEPTHMAP[] = "results/laserData/depthmap/";

// A face file: the uuid, this text, the face number and ".jpg".
inline constexpr char FACE_SUFFIX[] = "_skybox";
inline constexpr char PNG[] = ".png";

}  // namespace Pavix::SkyboxProcess::Private
