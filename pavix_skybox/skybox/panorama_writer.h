#pragma once
// The writer of the single-level Skybox variants: one pool job per panorama
// reads "caches/images/<uuid>.jpg" and writes what the variant makes of it:
// the six cube faces sampled through the face maps, and the panorama
// resized to a high and then, from the high one, a low copy. Per panorama
// the six faces are sampled before the first is saved, then the high and the
// low copy follow; between panoramas there is no order. The first job that
// fails ends the run, and what was written before stays.

#include <cstdint>

#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "pavix_skybox/skybox/bottom_face_mask.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/skybox_paths.h"
#include "pavix_skybox/skybox/skybox_records.h"
#include "pavix_skybox/sampler_rows.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// The face level whose maps the writer checks before it samples, for the
// failure text that names that level; the cache faces are not checked.
enum class MAP_CHECK { NONE, LEVEL_4K, LEVEL_2K, LEVEL_1K };

// The cube faces a writer makes, if any.
struct FaceOutput {
  // No faces when null.
  const FACE_MAPS *mMaps = nullptr;
  SAMPLER_ROW mSampleRow = nullptr;
  // The prefix of the face files below the working folder, ending with "/".
  const char *mFolder = nullptr;
  __int64 mQuality = 0;
  // Faces of the panoramas whose bit is set; of every panorama when null.
  const Kovo::BitSet<> *mMainDevice = nullptr;
  MAP_CHECK mCheck = MAP_CHECK::NONE;
  // What follows the uuid in face f's name: "_skybox" f when null.
  const FACE_SUFFIXES *mSuffixes = nullptr;
  // Jobs for the panoramas whose bit is set alone (the others get no copy
  // either), when true.
  bool mMainDeviceJobs = false;
  // Face 5 repaired inside the bitmap's false bits before it is saved, when set.
  const BOTTOM_MASK *mBottomMask = nullptr;
};

// The high and low copies of the panorama, if written.
struct CopyOutput {
  bool mWritten = false;
  __int64 mHighWidth = 0;
  __int64 mHighHeight = 0;
  __int64 mHighQuality = 0;
  __int64 mLowWidth = 0;
  __int64 mLowHeight = 0;
  __int64 mLowQuality = 0;
  // The prefix of the high copy below the working folder, ending with "/".
  const char *mHighFolder = RESULTS_HIGH;
  // The low copy is written too, when true.
  bool mLowWritten = true;
};

// A face of panorama: every pixel the sampler's colour at its map point,
// a row of the map at a time.
void sample_face (SAMPLER_IMAGE &face, const SAMPLER_IMAGE &panorama, const FACE_MAP &map,
                  const SAMPLER_ROW &sample_row);

// The panoramas' outputs on `threads` workers: "async processing n", one
// "processing image [uuid]" per panorama, then "time costs : ". With fewer
// panoramas than workers, the workers left over share the sampling of the
// faces of the panoramas that run.
void compute_write_panoramas (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                              const __int64 &threads, const FaceOutput &faces, const CopyOutput &copies);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
