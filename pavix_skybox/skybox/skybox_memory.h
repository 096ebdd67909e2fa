#pragma once
// What a run of a Skybox variant holds at once, asked of the machine before
// any of it is made: the maps computed once per run (each level's six face
// maps, or the map over the rebuilt panorama, and the bottom face's disc),
// and, on every worker thread that has a job, the images of that job (its faces or its tile,
// the panorama and its copies, its repair mask, its depth image), which the
// worker keeps from one job to the next, so that they are counted once per
// worker whatever the number of jobs. The sizes
// come from the settings alone: a panorama is taken at the size of its high
// copy where the variant writes one, and the image codec weighs each file's
// own size when it reads it. Sizes beyond 64 bits count as more than any machine has, so a setting
// whose products overflow is refused here too.

#include <cstdint>

#include "pavix_common/memory_budget.h"
#include "pavix_skybox/skybox/panorama_writer.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

class SkyboxMemory {
 public:
  // For a run of `jobs` jobs on `threads` workers: no more jobs than
  // workers run at once, and no more workers than jobs hold images. A
  // thread count below 1 counts as none, for the pools to refuse.
  SkyboxMemory (const __int64 &threads, const __int64 &jobs);

  // The six maps of a face level of the given side.
  void add_face_maps (const __int64 &side);

  // The map over a rebuilt panorama of width x height cells.
  void add_panorama_map (const __int64 &width, const __int64 &height);

  // The disc of the bottom face, a side x side bitmap, made once.
  void add_bottom_mask (const __int64 &side);

  // An image that every job holds: width x height pixels of `bytes` bytes.
  void add_job_image (const __int64 &width, const __int64 &height, const __int64 &bytes);

  // The high and the low copy of a job's panorama, when written: the high
  // one is resized from the panorama, here taken at the high copy's size,
  // and the low one from the high one.
  void add_job_copies (const CopyOutput &copies);

  // Whether all of it fits in what the machine has left.
  bool fits () const { return mBudget.fits (); }

  std::uint64_t bytes () const { return mBudget.bytes (); }

 private:
  __int64 mWorkers;
  MemoryBudget mBudget;
};

// The run of `memory` fits in what the machine has left, or the run is
// refused before its maps are made and its jobs start.
void check_skybox_memory (const SkyboxMemory &memory);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
