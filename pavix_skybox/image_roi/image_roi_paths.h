#pragma once
// The files of the ImageROI18 process, relative to the working folder.
// Folders end with a separator so that a name follows them directly.

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

inline constexpr char IMAGE_ROI_JSON[] = "extras/image-ROI.json";
// The panoramas read, and where the repaired ones go for the Skybox process.
inline constexpr char EXTRAS_IMAGES[] = "extras/images/";
inline constexpr char CACHES_IMAGES_FOLDER[] = "caches/images";
inline constexpr char CACHES_IMAGES[] = "caches/images/";
inline constexpr char JPG[] = ".jpg";

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
