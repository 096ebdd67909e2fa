#pragma once
// The writer of the variant that turns cube faces back into panoramas: for
// every main-device panorama, the six faces that the cache-face variant
// left in "caches/skybox/" are read and checked for their size, and every
// pixel of the output takes its colour from the face and position the
// panorama map names, through the texture sampler; pixels of no face stay
// black. The result is saved as "results/images/<uuid>.jpg".

#include <cstdint>

#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "pavix_skybox/sampler_rows.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/skybox_records.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// The output panorama: map.width () pixels, each from its cell's face
// through sample_row, black where the cell names no face, its rows shared
// by `helpers` workers of its own when more than one. A cell's face above 5
// fails the face buffer's bounds check.
void rebuild_panorama (SAMPLER_IMAGE &output, const FACE_IMAGES &faces, const PANORAMA_MAP &map,
                       const SAMPLER_ROW &sample_row, const __int64 &helpers = 1);

// The panoramas of the set bits of main_device, ascending, on `threads`
// workers: "async processing n", one "processing image [uuid]" each, then
// "time costs : ". Each of the six faces must be face_side x face_side,
// checked as it is read, before the next one is read.
void compute_rebuild_panoramas (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                                const Kovo::BitSet<> &main_device, const __int64 &threads, const PANORAMA_MAP &map,
                                const __int64 &face_side, const __int64 &quality);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
