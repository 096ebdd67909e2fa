#pragma once
// The repair of the listed panoramas: one pool job per item reads
// "extras/images/<id>.jpg", paints the item's mask, replaces the masked
// pixels by the blurred mosaic of the panorama and saves the result as
// "caches/images/<id>.jpg", where the Skybox process reads its panoramas.
// Every listed panorama is written, re-encoded even with no rectangle. The
// first job that fails ends the run, and what was saved before stays.

#include <cstdint>

#include "kovo/array/string.h"
#include "pavix_skybox/image_roi/image_roi_records.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

// "async processing n", one "processing image [id]" per item, then
// "time costs : ".
void compute_repair_panoramas (const Kovo::String<char> &working, const IMAGE_ROI_DATA &data,
                               const MASK_PAINTER &painter, const __int64 &threads, const __int64 &quality);

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
