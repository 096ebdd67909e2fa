/*
 * Turns each panorama's 16-bit depth map into a colour PNG, one pool job per table row. A job
 * loads the map by the panorama's name, resizes it, splits each depth into two bytes and saves the
 * result under the same name in the results folder. The images pass from stage to stage inside the
 * DepthImages of the worker, so jobs on different workers do not write to each other's pixels.
 */
#include "pavix_skybox/skybox/depth_maps.h"

#include "kovo/debugger/console_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/skybox/skybox_paths.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

// PNG at the highest compression level.
constexpr __int64 PNG_QUALITY = 100;

// What a worker of compute_write_depth_maps keeps from one job to the next:
// the depth image read, resized and packed.
struct DepthImages {
  DepthImages () {
    mRead.keep_storage ();
    mResized.keep_storage ();
    mPacked.keep_storage ();
  }

  DEPTH_IMAGE mRead;
  DEPTH_IMAGE mResized;
  SAMPLER_IMAGE mPacked;
};

}  // namespace

void pack_depth (SAMPLER_IMAGE &packed, const DEPTH_IMAGE &depth) {
  packed.load_data (depth.width ());
  const auto size = depth.width ();
  for (Kovo::LENGTH y = 0; y < size[1]; y++)
    for (Kovo::LENGTH x = 0; x < size[0]; x++) {
      const unsigned short value = depth.get (x, y);
      // A depth of 1000 becomes green 3 and red 232, since 3 x 256 + 232 = 1000.
      packed.get (x, y) = SAMPLER_PIXEL {0, (unsigned char) (value >> 8), (unsigned char) (value & 255)};
    }
}

void compute_write_depth_maps (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                               const __int64 &threads, const __int64 &width, const __int64 &height) {
  const auto job = [&] (const __int64 &index, DepthImages &images) {
    const Kovo::String<char> &uuid = panorama[index].mName;
    Kovo::ConsoleProc::debug ("processing image [", uuid, "]");
    images.mRead.load_data_file (path_of (working, CACHES_DEPTHMAP_WEB) + uuid + Kovo::String<char> (PNG));
    ImageProc::compute_image_rescale (images.mResized, images.mRead, width, height);
    pack_depth (images.mPacked, images.mResized);
    ImageProc::compute_image_save (images.mPacked,
                                   path_of (working, RESULTS_DEPTHMAP) + uuid + Kovo::String<char> (PNG), PNG_QUALITY);
  };
  // The job index is a row of panorama, and names must differ between rows: two with the same name
  // would write the same output file.
  run_pool_kept<DepthImages> (threads, panorama.length (), job, PoolLines ());
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
