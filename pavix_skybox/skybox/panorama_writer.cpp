#include "pavix_skybox/skybox/panorama_writer.h"

#include "kovo/core/dynamic_assert.h"
#include "kovo/debugger/console_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/skybox/skybox_paths.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

using Kovo::LENGTH;

// A face is sampled in bands of this many columns, top to bottom in each:
// a row of the top or bottom face crosses many rows of the panorama, and in
// a band the panorama lines that one row reads are still cached for the next.
constexpr LENGTH FACE_BAND = 512;

// Each level's maps are named in the failure text of their check.
void check_face_map (const MAP_CHECK &check, const FACE_MAPS &maps, const LENGTH &i) {
  switch (check) {
    case MAP_CHECK::LEVEL_4K: {
      const FACE_MAPS &m4KSkyboxImageSampler = maps;
      dynamic_assert (m4KSkyboxImageSampler[i].cw () > 0);
      break;
    }
    case MAP_CHECK::LEVEL_2K: {
      const FACE_MAPS &m2KSkyboxImageSampler = maps;
      dynamic_assert (m2KSkyboxImageSampler[i].cw () > 0);
      break;
    }
    case MAP_CHECK::LEVEL_1K: {
      const FACE_MAPS &m1KSkyboxImageSampler = maps;
      dynamic_assert (m1KSkyboxImageSampler[i].cw () > 0);
      break;
    }
    case MAP_CHECK::NONE:
      break;
  }
}

LENGTH bands_of (const FACE_MAP &map) { return (map.layout ().mCX + FACE_BAND - 1) / FACE_BAND; }

// Columns [band * FACE_BAND, ...) of a face, top to bottom; nothing for a
// band beyond its width.
void sample_band (SAMPLER_IMAGE &face, const SAMPLER_IMAGE &panorama, const FACE_MAP &map,
                  const SAMPLER_ROW &sample_row, const LENGTH &band) {
  const auto points = map.layout ();
  const auto pixels = face.layout ();
  const LENGTH begin = band * FACE_BAND;
  const LENGTH width = Kovo::_MIN_ (FACE_BAND, points.mCX - begin);
  for (LENGTH y = 0; width > 0 && y < points.mCY; y++) {
    const SAMPLE_POINT *const row = points.mAddress + y * points.mCW + points.mCK + begin;
    if (y + 1 < points.mCY)
      prefetch_row_start (row + points.mCW, width);
    sample_row (panorama, row, pixels.mAddress + y * pixels.mCW + pixels.mCK + begin, width, SAMPLER_KERNEL::BEST);
  }
}

// What a worker of compute_write_panoramas keeps from one job to the next.
struct PanoramaImages {
  PanoramaImages () {
    keep_storage (mPanorama);
    keep_storage (mFaces);
    mRepair.keep_storage ();
  }

  SAMPLER_IMAGE mPanorama;
  FACE_IMAGES mFaces;
  CopyImages mCopies;
  Kovo::Image<unsigned char> mRepair;
};

// The six faces are sampled band by band, on `helpers` workers of the job's
// own when it has more than one, and saved once all are sampled. Each face
// is cleared before it is sampled, as a new image would be.
void write_faces (const Kovo::String<char> &working, const Kovo::String<char> &uuid, const SAMPLER_IMAGE &panorama,
                  const FaceOutput &faces, const Kovo::Image<unsigned char> &repair, const __int64 &helpers,
                  FACE_IMAGES &images) {
  const FACE_MAPS &maps = *faces.mMaps;
  LENGTH bands = 0;
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    check_face_map (faces.mCheck, maps, face);
    images[face].load_data (maps[face].width ());
    bands = Kovo::_MAX_ (bands, bands_of (maps[face]));
  }
  const auto part = [&] (const __int64 &item) {
    sample_band (images[item / bands], panorama, maps[item / bands], faces.mSampleRow, item % bands);
  };
  if (helpers > 1)
    run_quiet_pool (helpers, CUBE_FACES * bands, part);
  else
    for (LENGTH item = 0; item < CUBE_FACES * bands; item++)
      part (item);
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    const Kovo::String<char> name =
        faces.mSuffixes != nullptr ? face_file_name (uuid, (*faces.mSuffixes)[face]) : face_file_name (uuid, face);
    const Kovo::String<char> file = working + Kovo::String<char> (faces.mFolder) + name;
    if (face == BOTTOM_FACE && faces.mBottomMask != nullptr)
      ImageProc::compute_image_inpaint (images[face], repair);
    ImageProc::compute_image_save (images[face], file, faces.mQuality);
  }
}

}  // namespace

bool PanoramaCoverage::on_main_device (const LENGTH &index) const { return bool (mMainDevice->get (index)); }

bool PanoramaCoverage::has_job (const LENGTH &index) const {
  return mCovered != COVERED_PANORAMAS::MAIN_DEVICE_ONLY || on_main_device (index);
}

bool PanoramaCoverage::has_faces (const LENGTH &index) const {
  return mCovered == COVERED_PANORAMAS::EVERY || on_main_device (index);
}

void keep_storage (SAMPLER_IMAGE &image) { image.keep_storage (); }

void keep_storage (FACE_IMAGES &faces) {
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    faces[face].keep_storage ();
}

CopyImages::CopyImages () {
  keep_storage (mHigh);
  keep_storage (mLow);
}

void write_copies (const Kovo::String<char> &working, const Kovo::String<char> &uuid, const SAMPLER_IMAGE &panorama,
                   const CopyOutput &copies, CopyImages &images) {
  ImageProc::compute_image_rescale (images.mHigh, panorama, copies.mHighWidth, copies.mHighHeight);
  ImageProc::compute_image_save (images.mHigh,
                                 path_of (working, copies.mHighFolder) + uuid + Kovo::String<char> (JPG),
                                 copies.mHighQuality);
  if (!copies.mLowWritten)
    return;
  ImageProc::compute_image_rescale (images.mLow, images.mHigh, copies.mLowWidth, copies.mLowHeight);
  ImageProc::compute_image_save (images.mLow, path_of (working, RESULTS_LOW) + uuid + Kovo::String<char> (JPG),
                                 copies.mLowQuality);
}

void sample_face (SAMPLER_IMAGE &face, const SAMPLER_IMAGE &panorama, const FACE_MAP &map,
                  const SAMPLER_ROW &sample_row) {
  face.load_data (map.width ());
  for (LENGTH band = 0; band < bands_of (map); band++)
    sample_band (face, panorama, map, sample_row, band);
}

void compute_write_panoramas (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                              const __int64 &threads, const FaceOutput &faces, const CopyOutput &copies) {
  // Workers the pool leaves idle (fewer panoramas than threads) sample the
  // faces of the jobs that run.
  const PanoramaJobs jobs =
      panorama_jobs (threads, panorama.length (), [&] (const LENGTH &i) { return faces.mCoverage.has_job (i); });
  const auto job = [&] (const __int64 &item, PanoramaImages &images) {
    const LENGTH index = jobs.mPanoramas[item];
    const Kovo::String<char> &uuid = panorama[index].mName;
    Kovo::ConsoleProc::debug ("processing image [", uuid, "]");
    images.mPanorama.load_data_file (path_of (working, CACHES_IMAGES) + uuid + Kovo::String<char> (JPG));
    if (faces.mBottomMask != nullptr)
      make_repair_mask (images.mRepair, *faces.mBottomMask);
    if (faces.mMaps != nullptr && faces.mCoverage.has_faces (index))
      write_faces (working, uuid, images.mPanorama, faces, images.mRepair, jobs.mHelpers, images.mFaces);
    if (copies.mWritten)
      write_copies (working, uuid, images.mPanorama, copies, images.mCopies);
  };
  run_pool_kept<PanoramaImages> (threads, jobs.mPanoramas.length (), job, PoolLines ());
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
