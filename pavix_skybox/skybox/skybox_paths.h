#pragma once
// The files and folders of the Skybox process, relative to the working
// folder. Folders that a variant creates are given without the closing "/",
// prefixes of file names with it.

#include "kovo/array/string.h"
#include "kovo/core/tags.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

inline constexpr char DATA_JSON[] = "data.json";
inline constexpr char SKYBOX_JSON[] = "caches/skybox.json";
inline constexpr char UPLOAD_PART1_JSON[] = "caches/upload.part1.json";

// Inputs: the panoramas and their depth maps, named by uuid.
inline constexpr char CACHES_IMAGES[] = "caches/images/";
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
inline constexpr char JPG[] = ".jpg";
inline constexpr char PNG[] = ".png";

// The file of face `face` (0 to 5) of the panorama `uuid`, without its
// folder: the uuid, FACE_SUFFIX, the face as one decimal digit and JPG. The
// face writers, the rebuild that reads the cached faces back and the upload
// manifest all name a face by it, so what a layout writes and what its
// manifest lists stay the same names.
Kovo::String<char> face_file_name (const Kovo::String<char> &uuid, const Kovo::LENGTH &face);

// The same with the face's own suffix in place of FACE_SUFFIX and the digit.
Kovo::String<char> face_file_name (const Kovo::String<char> &uuid, const Kovo::String<char> &suffix);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
