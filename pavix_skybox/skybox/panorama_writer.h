#pragma once
// The writer of the single-level Skybox variants: one pool job per covered
// panorama reads "caches/images/<uuid>.jpg" and writes what the variant
// makes of it: the six cube faces sampled through the face maps, and the
// panorama resized to a high and then, from the high one, a low copy. Per panorama
// the six faces are sampled before the first is saved, then the high and the
// low copy follow; between panoramas there is no order. The first job that
// fails ends the run, and what was written before stays.

#include <cstdint>

#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/skybox/bottom_face_mask.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/skybox_paths.h"
#include "pavix_skybox/skybox/skybox_records.h"
#include "pavix_skybox/sampler_rows.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// The face level whose maps the writer checks before it samples, for the
// failure text that names that level; the cache faces are not checked.
enum class MAP_CHECK { NONE, LEVEL_4K, LEVEL_2K, LEVEL_1K };

// The panoramas a writer covers: those it runs a job for, which writes the
// copies, and those of them whose faces it makes.
enum class COVERED_PANORAMAS {
  // A job and the faces for every panorama.
  EVERY,
  // A job for every panorama, the faces for the main-device ones.
  MAIN_DEVICE_FACES,
  // A job and the faces for the main-device panoramas alone.
  MAIN_DEVICE_ONLY,
};

// The covered panoramas with the main-device set that picks them, which is
// given whenever the coverage reads it.
class PanoramaCoverage {
 public:
  // Every panorama.
  PanoramaCoverage () = default;

  // The set is not read when `covered` is EVERY.
  PanoramaCoverage (const COVERED_PANORAMAS &covered, const Kovo::BitSet<> &main_device)
      : mCovered (covered), mMainDevice (&main_device) {}

  // Whether panorama `index` gets a job, and whether it gets faces.
  bool has_job (const Kovo::LENGTH &index) const;
  bool has_faces (const Kovo::LENGTH &index) const;

 private:
  bool on_main_device (const Kovo::LENGTH &index) const;

  COVERED_PANORAMAS mCovered = COVERED_PANORAMAS::EVERY;
  const Kovo::BitSet<> *mMainDevice = nullptr;
};

// The cube faces a writer makes, if any.
struct FaceOutput {
  // No faces when null.
  const FACE_MAPS *mMaps = nullptr;
  SAMPLER_ROW mSampleRow = nullptr;
  // The prefix of the face files below the working folder, ending with "/".
  const char *mFolder = nullptr;
  __int64 mQuality = 0;
  // The panoramas that get a job, and those of them that get faces.
  PanoramaCoverage mCoverage {};
  MAP_CHECK mCheck = MAP_CHECK::NONE;
  // What follows the uuid in face f's name: "_skybox" f when null.
  const FACE_SUFFIXES *mSuffixes = nullptr;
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

// The images of a job that a worker keeps for its next job (see
// Kovo::Image::keep_storage), so that a run of many panoramas takes the
// memory of each from the system once per worker, not once per job. A kept
// image holds the memory of its largest matrix, and is no larger than what
// the run's memory check counts for one job.
void keep_storage (SAMPLER_IMAGE &image);
void keep_storage (FACE_IMAGES &faces);

// The high and the low copy of a job's panorama, kept by its worker.
struct CopyImages {
  CopyImages ();

  SAMPLER_IMAGE mHigh;
  SAMPLER_IMAGE mLow;
};

// The high copy of the panorama saved as uuid ".jpg" below its folder, then,
// when `copies` has it, the low copy made from the high one below
// RESULTS_LOW. The panorama stays as it is.
void write_copies (const Kovo::String<char> &working, const Kovo::String<char> &uuid, const SAMPLER_IMAGE &panorama,
                   const CopyOutput &copies, CopyImages &images);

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

// The node ACT_mResultsImage of the layouts that this writer serves, for the
// frame FRAME of a layout (the Implement of skybox_process.h), whose nodes
// and traits (FRAME::LAYOUT) it names: its inputs in the order it declares
// them, each given as the member it reads (or, for the sampler, which it
// stacks for its order only, as the node's type).

// The two copies of every panorama, no faces: with no maps node before it,
// the run's memory is checked here.
template <class FRAME>
struct PanoramaCopiesNode {
  explicit PanoramaCopiesNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama) {
          FRAME::check_memory (setting, panorama);
          compute_write_panoramas (working, panorama, setting.mThreadConcurrency, FaceOutput (),
                                   FRAME::LAYOUT::copies (setting));
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama);
  }
};

// The faces of every panorama into the cache, no copies.
template <class FRAME>
struct CacheFacesNode {
  explicit CacheFacesNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const FACE_MAPS &maps) {
          const FaceOutput faces {.mMaps = &maps,
                                  .mSampleRow = &spherical_sampler_row,
                                  .mFolder = CACHES_SKYBOX,
                                  .mQuality = FRAME::LAYOUT::face_quality (setting)};
          compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces, CopyOutput ());
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mSkyboxImageSampler::mSkyboxImageSampler, Kovo::TYPE_TAG<SphericalSamplerColorNode>);
  }
};

// The faces of the main-device panoramas, named by the customer's suffixes,
// and the layout's copies, into the customer cache.
template <class FRAME>
struct CustomerCacheNode {
  explicit CustomerCacheNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const Kovo::BitSet<> &main_device, const FACE_MAPS &maps, const NDS_mSkyboxTextureMatrix &texture) {
          const FaceOutput faces {.mMaps = &maps,
                                  .mSampleRow = &spherical_sampler_row,
                                  .mFolder = CACHES_OVT_TILES,
                                  .mQuality = setting.mSkyboxImageCompress,
                                  .mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_ONLY, main_device),
                                  .mSuffixes = &texture.mFaceSuffix};
          compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces,
                                   FRAME::LAYOUT::copies (setting));
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice, &FRAME::CON_mSkyboxImageSampler::mSkyboxImageSampler,
        &FRAME::CON_mSkyboxTextureMatrix::mSkyboxTextureMatrix, Kovo::TYPE_TAG<SphericalSamplerColorNode>);
  }
};

// The tile faces of the layout's level (FRAME::LAYOUT::FACES) for the
// main-device panoramas, and the layout's copies of every panorama.
template <class FRAME>
struct TileFacesNode {
  explicit TileFacesNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const Kovo::BitSet<> &main_device, const FACE_MAPS &maps) {
          compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces (setting, main_device, maps),
                                   FRAME::LAYOUT::copies (setting));
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice, &FRAME::CON_mSkyboxImageSampler::mSkyboxImageSampler,
        Kovo::TYPE_TAG<SphericalSamplerColorNode>);
  }

  // The tile faces of the layout's level.
  static FaceOutput faces (const typename FRAME::RECORD &setting, const Kovo::BitSet<> &main_device,
                           const FACE_MAPS &maps) {
    using FACES = typename FRAME::LAYOUT::FACES;
    return {.mMaps = &maps,
            .mSampleRow = &spherical_sampler_row,
            .mFolder = FACES::FOLDER,
            .mQuality = FACES::quality (setting),
            .mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_FACES, main_device),
            .mCheck = FACES::CHECK};
  }
};

// TileFacesNode's files with the disc of the bottom face repaired.
template <class FRAME>
struct MaskedTileFacesNode {
  explicit MaskedTileFacesNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const Kovo::BitSet<> &main_device, const FACE_MAPS &maps, const BOTTOM_MASK &mask) {
          FaceOutput faces = TileFacesNode<FRAME>::faces (setting, main_device, maps);
          faces.mBottomMask = &mask;
          compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces,
                                   FRAME::LAYOUT::copies (setting));
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice, &FRAME::CON_mSkyboxImageSampler::mSkyboxImageSampler,
        Kovo::TYPE_TAG<SphericalSamplerColorNode>, &FRAME::CON_m2KSkyboxMaskImage::m2KSkyboxMaskImage);
  }
};

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
