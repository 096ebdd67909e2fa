/*
 * Sizes a run as products of counts, sides and element bytes, each handed to the budget. Maps and
 * the bottom mask enter once, while a job's images are multiplied by the worker count fixed at
 * construction. The closing check asserts that the budget fits.
 */
#include "pavix_skybox/skybox/skybox_memory.h"

#include "kovo/core/dynamic_assert.h"
#include "kovo/math/math_proc.h"
#include "pavix_skybox/skybox/bottom_face_mask.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// With 8 threads and 3 panoramas, 3 sets of job images are counted.
SkyboxMemory::SkyboxMemory (const __int64 &threads, const __int64 &jobs) : mWorkers (Kovo::_MIN_ (threads, jobs)) {}

void SkyboxMemory::add_face_maps (const __int64 &side) {
  mBudget.add ({CUBE_FACES, side, side, Kovo::LENGTH (sizeof (SAMPLE_POINT))});
}

void SkyboxMemory::add_panorama_map (const __int64 &width, const __int64 &height) {
  mBudget.add ({width, height, Kovo::LENGTH (sizeof (NDS_mSkyboxImageSampler))});
}

void SkyboxMemory::add_bottom_mask (const __int64 &side) {
  mBudget.add ({side, side, Kovo::LENGTH (sizeof (bool))});
}

void SkyboxMemory::add_job_image (const __int64 &width, const __int64 &height, const __int64 &bytes) {
  mBudget.add ({mWorkers, width, height, bytes});
}

void SkyboxMemory::add_job_copies (const CopyOutput &copies) {
  if (!copies.mWritten)
    return;
  // The panorama read, as large as its high copy, beside that copy.
  add_job_image (copies.mHighWidth, copies.mHighHeight, 2 * sizeof (SAMPLER_PIXEL));
  // The customer cache layout writes the high copy alone and sets no low sizes, so they are not
  // read here.
  if (copies.mLowWritten)
    add_job_image (copies.mLowWidth, copies.mLowHeight, sizeof (SAMPLER_PIXEL));
}

void check_skybox_memory (const SkyboxMemory &memory) {
  const bool skybox_fits_in_memory = memory.fits ();
  dynamic_assert (skybox_fits_in_memory);
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
