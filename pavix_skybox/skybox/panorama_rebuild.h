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
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/sampler_rows.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/skybox_records.h"
#include "pavix_skybox/spherical_sampler.h"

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

// The node ACT_mResultsImage of the layouts that this writer serves, for the
// frame FRAME of a layout (the Implement of skybox_process.h), whose nodes
// and traits (FRAME::LAYOUT) it names: its inputs in the order it declares
// them, each given as the member it reads (or, for the sampler, which it
// stacks for its order only, as the node's type).
// The rebuilt panoramas sample the faces through the texture sampler.
template <class FRAME>
struct RebuiltPanoramasNode {
  explicit RebuiltPanoramasNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const Kovo::BitSet<> &main_device, const PANORAMA_MAP &map) {
          compute_rebuild_panoramas (working, panorama, main_device, setting.mThreadConcurrency, map,
                                     setting.mSkyboxImageWidth, setting.mPanoramaImageCompress);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice, &FRAME::CON_mSkyboxImageSampler::mSkyboxImageSampler,
        Kovo::TYPE_TAG<TextureSamplerColorNode>);
  }
};

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
