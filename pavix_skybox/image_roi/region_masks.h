#pragma once
// The region list "extras/image-ROI.json" and the masks painted from it:
// per panorama its id and rectangles, read leniently (a missing or mistyped
// member takes its default), the ids checked to name one file each; a
// rectangle must lie wholly inside the decoded panorama when it is painted.

#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/image_roi/image_roi_records.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

// One record per element of "batch", in file order; an id that cannot be a
// file name, or that names a panorama already listed, is refused.
IMAGE_ROI_DATA compute_read_region_list (const Kovo::JsonParser &document);

// mask := size[0] x size[1] pixels, 255 inside every rectangle of item
// index, 0 elsewhere.
void paint_mask (const IMAGE_ROI_DATA &data, const __int64 &index, const IMAGE_SIZE &size,
                 Kovo::Image<unsigned char> &mask);

// The painter over data, which must outlive it.
MASK_PAINTER make_mask_painter (const IMAGE_ROI_DATA &data);

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
