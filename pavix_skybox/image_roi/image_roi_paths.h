#pragma once
// The files of the ImageROI18 process, relative to the working folder.
// Folders end with "/" so that a name follows them directly.

#include "pavix_skybox/project_layout.h"

namespace Pavix::ImageROI18Process::Private {

// Of the shared layout: where the repaired panoramas go for the Skybox
// process, and the ending of their names.
using Pavix::CACHES_IMAGES, Pavix::JPG;

inline constexpr char IMAGE_ROI_JSON[] = "extras/image-ROI.json";
// The panoramas read.
inline constexpr char EXTRAS_IMAGES[] = "extras/images/";

}  // namespace Pavix::ImageROI18Process::Private
