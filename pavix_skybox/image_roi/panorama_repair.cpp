/*
 * Runs one pool job per listed panorama; each job keeps its panorama and mask as locals, so the
 * jobs share just the list, painter and folder, which they read.
 */
#include "pavix_skybox/image_roi/panorama_repair.h"

#include "kovo/debugger/console_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/image_roi/image_roi_paths.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/process_paths.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

void compute_repair_panoramas (const Kovo::String<char> &working, const IMAGE_ROI_DATA &data,
                               const MASK_PAINTER &painter, const __int64 &threads, const __int64 &quality) {
  // Capturing by reference holds because run_pool does not return until its workers have stopped.
  const auto job = [&] (const __int64 &index) {
    const Kovo::String<char> &id = data[index].mPanoId;
    Kovo::ConsoleProc::debug ("processing image [", id, "]");
    Kovo::Image<ImageProc::BGR> panorama;
    panorama.load_data_file (path_of (working, EXTRAS_IMAGES) + id + Kovo::String<char> (JPG));
    const Kovo::Array<LENGTH, ARGC<2>> size = panorama.width ();
    Kovo::Image<unsigned char> mask;
    // The mask takes the decoded size, so the load comes first; a rectangle outside it fails here,
    // before this panorama is saved.
    painter.invoke (index, IMAGE_SIZE {size[0], size[1]}, mask);
    ImageProc::compute_image_inpaint (panorama, mask);
    ImageProc::compute_image_save (panorama, path_of (working, CACHES_IMAGES) + id + Kovo::String<char> (JPG), quality);
  };
  run_pool (threads, data.size (), job, PoolLines ());
}

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
