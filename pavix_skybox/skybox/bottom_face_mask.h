#pragma once
// The disc at the centre of the bottom face that the masked-bottom variant
// repairs: straight down the camera sees its own tripod, and the repair
// leaves a smooth patch there. The disc is computed once per run as a
// bitmap (true: kept as sampled); each job turns it into the repair mask
// that the image repair reads (255: repaired).

#include <cstdint>

#include "kovo/image/bitmap.h"
#include "kovo/image/image.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

using BOTTOM_MASK = Kovo::Bitmap<bool>;

// A side x side bitmap, true but inside the disc of radius k = min(radius,
// side / 4) whose d x d square (d = 2k) starts at ((side - d) / 2, ...):
// pixel (o + x, o + y) is false when its distance from (k, k), in whole
// pixel coordinates, is below k. A radius of 0 or less clears nothing.
BOTTOM_MASK compute_bottom_mask (const __int64 &side, const __int64 &radius);

// 255 where the bitmap is false, 0 where it is true, of the bitmap's size.
void make_repair_mask (Kovo::Image<unsigned char> &repair, const BOTTOM_MASK &mask);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
