#pragma once
// The depth images of the depth-map variant: every panorama's 16-bit depth
// map ("caches/depthmap_web/<uuid>.png", millimetres) resized to the
// setting's size and packed into the bytes of a colour PNG that web viewers
// decode as depth = 256 x green + red ("results/laserData/depthmap/<uuid>.png").
//
// The depths are resized as 16-bit values and packed afterwards: resizing
// the packed bytes channel by channel would mix the high and the low byte of
// neighbours apart, and a depth between 255 and 256 mm would come back as
// about 128 or 384. Without a resize the bytes are the same either way.

#include <cstdint>

#include "kovo/array/string.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/image/image.h"
#include "kovo/image/image_codec_16.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/skybox/skybox_records.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

using DEPTH_IMAGE = Kovo::Image<unsigned short>;

// Each depth d as blue 0, green d >> 8, red d & 255, in an image of its size.
void pack_depth (SAMPLER_IMAGE &packed, const DEPTH_IMAGE &depth);

// Every panorama's depth image on `threads` workers: "async processing n",
// one "processing image [uuid]" each, then "time costs : ". A missing depth
// map, or one that is not 16-bit grey, fails its load.
void compute_write_depth_maps (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                               const __int64 &threads, const __int64 &width, const __int64 &height);

// The node ACT_mResultsLaserImage of the layouts that write depth images,
// for the frame FRAME of a layout (the Implement of skybox_process.h): its
// inputs in the order it declares them, each the member it reads.
template <class FRAME>
struct DepthMapsNode {
  explicit DepthMapsNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsLaserImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama) {
          compute_write_depth_maps (working, panorama, setting.mThreadConcurrency, setting.mDepthmapImageWidth,
                                    setting.mDepthmapImageHeight);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama);
  }
};

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
