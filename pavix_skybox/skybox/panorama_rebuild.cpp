#include "pavix_skybox/skybox/panorama_rebuild.h"

#include "kovo/core/dynamic_assert.h"
#include "kovo/debugger/console_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/skybox/panorama_writer.h"
#include "pavix_skybox/skybox/skybox_paths.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

using Kovo::LENGTH;
using FACE_SIZE = Kovo::Array<LENGTH, Kovo::ARGC<2>>;

// Each face's size is checked with a text of its own.
void check_face_size (const FACE_IMAGES &mSkyboxImage, const LENGTH &face, const FACE_SIZE &r1x) {
  switch (face) {
    case 0:
      dynamic_assert (mSkyboxImage[0].width () == r1x);
      break;
    case 1:
      dynamic_assert (mSkyboxImage[1].width () == r1x);
      break;
    case 2:
      dynamic_assert (mSkyboxImage[2].width () == r1x);
      break;
    case 3:
      dynamic_assert (mSkyboxImage[3].width () == r1x);
      break;
    case 4:
      dynamic_assert (mSkyboxImage[4].width () == r1x);
      break;
    default:
      dynamic_assert (mSkyboxImage[5].width () == r1x);
      break;
  }
}

// What a worker of compute_rebuild_panoramas keeps from one job to the next.
struct RebuildImages {
  RebuildImages () {
    keep_storage (mFaces);
    keep_storage (mOutput);
  }

  FACE_IMAGES mFaces;
  SAMPLER_IMAGE mOutput;
};

}  // namespace

namespace {

// Rows [begin, end) of the output, each in runs of cells of one face, their
// coordinates gathered into one run of points.
void rebuild_rows (SAMPLER_IMAGE &output, const FACE_IMAGES &faces, const PANORAMA_MAP &map,
                   const SAMPLER_ROW &sample_row, const LENGTH &begin_row, const LENGTH &end_row) {
  const auto cells = map.layout ();
  const auto pixels = output.layout ();
  Kovo::Array<SAMPLER_POINT, Kovo::ARGC<-2>> points (cells.mCX);
  for (LENGTH y = begin_row; y < end_row; y++) {
    const NDS_mSkyboxImageSampler *const row = cells.mAddress + y * cells.mCW + cells.mCK;
    SAMPLER_PIXEL *const out = pixels.mAddress + y * pixels.mCW + pixels.mCK;
    for (LENGTH begin = 0; begin < cells.mCX;) {
      const __int64 face = row[begin].mFace;
      LENGTH end = begin;
      for (; end < cells.mCX && row[end].mFace == face; end++)
        points[end - begin] = row[end].mCoord;
      if (face != -1)
        sample_row (faces[face], &points[0], out + begin, end - begin, SAMPLER_KERNEL::BEST);
      begin = end;
    }
  }
}

}  // namespace

void rebuild_panorama (SAMPLER_IMAGE &output, const FACE_IMAGES &faces, const PANORAMA_MAP &map,
                       const SAMPLER_ROW &sample_row, const __int64 &helpers) {
  output.load_data (map.width ());
  const LENGTH height = map.layout ().mCY;
  if (helpers <= 1) {
    rebuild_rows (output, faces, map, sample_row, 0, height);
    return;
  }
  // A few bands a worker, so that one slow band does not hold the others up.
  const LENGTH bands = 4 * helpers;
  run_quiet_pool (helpers, bands, [&] (const __int64 &band) {
    rebuild_rows (output, faces, map, sample_row, height * band / bands, height * (band + 1) / bands);
  });
}

void compute_rebuild_panoramas (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                                const Kovo::BitSet<> &main_device, const __int64 &threads, const PANORAMA_MAP &map,
                                const __int64 &face_side, const __int64 &quality) {
  const FACE_SIZE face_size {face_side, face_side};
  // Workers the pool leaves idle (fewer panoramas than threads) rebuild
  // the rows of the panoramas that run.
  const PanoramaJobs jobs = panorama_jobs (threads, main_device.size (),
                                           [&] (const LENGTH &i) { return bool (main_device.get (i)); });
  const auto job = [&] (const __int64 &item, RebuildImages &images) {
    const Kovo::String<char> &uuid = panorama[jobs.mPanoramas[item]].mName;
    Kovo::ConsoleProc::debug ("processing image [", uuid, "]");
    FACE_IMAGES &faces = images.mFaces;
    for (LENGTH face = 0; face < CUBE_FACES; face++) {
      const Kovo::String<char> file = path_of (working, CACHES_SKYBOX) + face_file_name (uuid, face);
      faces[face].load_data_file (file);
      // A face of another size names its file; the text stays the check's.
      try {
        check_face_size (faces, face, face_size);
      } catch (const Kovo::Exception &e) {
        e.with_file (Kovo::PlatformFile::native_path (file), "size differs from the face size of the settings").raise ();
      }
    }
    rebuild_panorama (images.mOutput, faces, map, &texture_sampler_row, jobs.mHelpers);
    ImageProc::compute_image_save (images.mOutput,
                                   path_of (working, RESULTS_IMAGES) + uuid + Kovo::String<char> (JPG), quality);
  };
  run_pool_kept<RebuildImages> (threads, jobs.mPanoramas.length (), job, PoolLines ());
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
