/*
 * Builds the cover image in one of two ways: coloured from the cloud and the panorama photographs,
 * or copied from an image file. For the coloured one, compute_cover_image sets up the shared
 * state, sorts the point indices into one bucket per panorama, lets the pool colour the panoramas,
 * and then turns the claimed words into pixels. A point's place in the buckets is its rank, which
 * indexes its height slot, is packed into the pixel word and breaks ties. The buckets must
 * therefore be complete before the first job starts, and the words final before they are unpacked.
 */
#include "pavix_skybox/final_free_space/cover_image.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// Each point is counted one slot beyond its panorama, so the running sum turns the counts into
// start positions in place. With 3 panoramas and the indices 0, 2, 0, 5, the counts are 0, 2, 0, 1
// and the result is 0, 2, 2, 3; index 5 is skipped.
Kovo::Array<__int64, ARGC<-2>> compute_cover_rank_begin (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                                          const LENGTH &panoramas) {
  Kovo::Array<__int64, ARGC<-2>> ret (panoramas + 1);
  __int64 *const begin = ret.self ();
  const NDS_mFinalPointCloud *const points = cloud.length () > 0 ? cloud.self () : nullptr;
  for (LENGTH k = 0; k < cloud.length (); k++) {
    const __int64 panorama_index = points[k].mPanoramaIndex;
    if (panorama_index >= 0 && panorama_index < panoramas)
      begin[panorama_index + 1]++;
  }
  for (LENGTH i = 0; i < panoramas; i++)
    begin[i + 1] += begin[i];
  return ret;
}

COVER_POINT_BUCKET compute_cover_point_bucket (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                               const LENGTH &panoramas) {
  COVER_POINT_BUCKET ret;
  ret.mBegin = compute_cover_rank_begin (cloud, panoramas);
  const __int64 *const begin = ret.mBegin.self ();
  const NDS_mFinalPointCloud *const points = cloud.length () > 0 ? cloud.self () : nullptr;
  // Sized by the last entry of mBegin, which is below the cloud's length when some points name no
  // panorama.
  ret.mPoint = Kovo::Array<__int64, ARGC<-2>> (begin[panoramas]);
  // A separate write position per panorama, because mBegin must come back unchanged.
  Kovo::Array<__int64, ARGC<-2>> next_array (panoramas + 1);
  __int64 *const next = next_array.self ();
  for (LENGTH i = 0; i < panoramas; i++)
    next[i] = begin[i];
  __int64 *const ranked = ret.mPoint.self ();
  for (LENGTH k = 0; k < cloud.length (); k++) {
    const __int64 panorama_index = points[k].mPanoramaIndex;
    // Must be the same test as in the counting pass; a point accepted only here would spill into
    // the next panorama's range.
    if (panorama_index >= 0 && panorama_index < panoramas)
      ranked[next[panorama_index]++] = k;
  }
  return ret;
}

// Storing rank + 1 keeps the word of a black point of rank 0 different from 0, the unclaimed
// value. Colour (1, 2, 3) with rank 4 gives 0x0102030000000005. The fourth colour byte is dropped.
std::uint64_t cover_word (const SAMPLER_PIXEL &color, const LENGTH &rank) {
  return std::uint64_t (color[0]) << 56 | std::uint64_t (color[1]) << 48 | std::uint64_t (color[2]) << 40 |
         std::uint64_t (rank + 1);
}

// The result keeps references to every argument, so all of them must outlive the colouring.
COVER_COLORING make_cover_coloring (const NDS_mSetting &setting, const Kovo::String<char> &reimages_folder,
                                    const COVER_RESOLUTION &resolution,
                                    const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                                    const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                    const SAMPLER_COLOR &sampler, const COVER_MATRIX &matrix) {
  COVER_COLORING ret {setting, reimages_folder, resolution, panorama, cloud, sampler, matrix, {}, {}, {}};
  ret.mCover = COVER_IMAGE (resolution[0], resolution[1], resolution[0], 0);
  ret.mCoverWord = Kovo::Array<std::uint64_t, ARGC<-2>> (ret.mCover.size ());
  // The point count, named for the failure text.
  const LENGTH r1x = cloud.length ();
  // The low 40 bits rank a point: 2^40 records would take 32 TiB.
  dynamic_assert (r1x < COVER_POINT_LIMIT);
  // One slot per cloud point is enough, since ranks never reach beyond the number of points placed
  // in buckets.
  ret.mPointHeight = Kovo::Array<double, ARGC<-2>> (r1x);
  return ret;
}

bool cover_holder_keeps (const double &holder_height, const LENGTH &holder, const double &height,
                         const LENGTH &rank) {
  if (!(holder_height >= height))
    return false;
  // With jobs running side by side, a later rank can hold the pixel first: a holder at -1.2 with
  // rank 7 yields to a challenger at -1.2 with rank 3.
  return (holder_height > height) | (holder < rank);
}

void colour_cover_point (COVER_COLORING &me, const SAMPLER_IMAGE &image,
                         const Kovo::Matrix<double> &pose_inverse, const LENGTH &k, const LENGTH &rank) {
  const NDS_mFinalPointCloud &point = me.mFinalPointCloud[k];
  const Kovo::Vector<double> position = to_vector (point.mPosition, 1.0f);
  const Kovo::Vector<double> camera_position = pose_inverse * position;
  const double height = camera_position[2];
  // Only negative heights go on, so the highest point is the one closest to 0.
  if (height >= 0)
    return;
  const Kovo::Vector<double> cover_uv = me.mMatrix[1] * position;
  const ConsistencyProc::INDEX pixel =
      ConsistencyProc::compute_uv_to_pixel_index (cover_uv[0], cover_uv[1], me.mResolution);
  // The cover's own bounds checks, as a pixel access would make them (a cover without pixels fails here).
  (void) std::as_const (me.mCover).get (pixel[0], pixel[1]);
  // Row times width plus column, the same order in which compute_cover_pixels reads the words
  // back.
  std::atomic_ref<std::uint64_t> word (me.mCoverWord[pixel[1] * me.mResolution[0] + pixel[0]]);
  double *const heights = me.mPointHeight.self ();
  // Published by the swap below: whoever reads this word reads the height after it.
  heights[rank] = height;
  // The acquire pairs with the release in another job's swap, which makes the height slot named by
  // the word readable.
  std::uint64_t seen = word.load (std::memory_order_acquire);
  std::uint64_t claim = 0;
  while (true) {
    // An unclaimed word gives holder -1; the test of seen below comes first, so that slot is never
    // read.
    const LENGTH holder = LENGTH (seen & COVER_POINT_MASK) - 1;
    if (seen != 0 && cover_holder_keeps (heights[holder], holder, height, rank))
      return;
    // A packed word is never 0, so 0 can mean that the colour has not been sampled yet.
    if (claim == 0) {
      const ConsistencyProc::PAIR panorama_uv =
          ConsistencyProc::compute_direction_to_uv ({camera_position[0], camera_position[1], camera_position[2]});
      const SAMPLER_PIXEL color = me.mSampler.invoke (image, panorama_uv[0], panorama_uv[1]);
      claim = cover_word (color, rank);
    }
    // A failed swap puts the pixel's current word into seen, so the next round tests against the
    // new holder. The weak form may also fail without a change, which only repeats the test.
    if (word.compare_exchange_weak (seen, claim, std::memory_order_acq_rel, std::memory_order_acquire))
      return;
  }
}

void load_cover_panorama (SAMPLER_IMAGE &mTempImage, const NDS_mSetting &mSetting,
                          const Kovo::String<char> &reimages_folder, const NDS_mPanorama &panorama) {
  const Kovo::String<char> file = Kovo::String<char>::make (reimages_folder, panorama.mName, Kovo::Plain<char> (".jpg"));
  mTempImage.load_data_file (file);
  dynamic_assert_input (Kovo::PlatformFile::native_path (file), "size differs from the panorama size of the settings",
                        mTempImage.cx () == mSetting.mPanoramaImageWidth);
  dynamic_assert_input (Kovo::PlatformFile::native_path (file), "size differs from the panorama size of the settings",
                        mTempImage.cy () == mSetting.mPanoramaImageHeight);
}

// The photograph is local to the job, so it is released when the job ends. It is loaded and its
// size checked even when the panorama's bucket is empty.
void colour_cover_panorama (COVER_COLORING &me, const COVER_POINT_BUCKET &bucket, const __int64 &i) {
  const NDS_mPanorama &panorama = me.mPanorama[i];
  SAMPLER_IMAGE image;
  load_cover_panorama (image, me.mSetting, me.mReimagesFolder, panorama);
  const __int64 *const points = bucket.mPoint.length () > 0 ? bucket.mPoint.self () : nullptr;
  for (LENGTH j = bucket.mBegin[i]; j < bucket.mBegin[i + 1]; j++)
    colour_cover_point (me, image, panorama.mPoseInverse, points[j], j);
}

// Reads the words without atomic operations, so no job may still be running. The cover is moved
// out of me, which must not be used for a second call.
COVER_IMAGE compute_cover_pixels (COVER_COLORING &me) {
  const COVER_IMAGE::LAYOUT_PACK layout = me.mCover.layout ();
  const std::uint64_t *const words = me.mCoverWord.length () > 0 ? me.mCoverWord.self () : nullptr;
  for (LENGTH y = 0; y < layout.mCY; y++) {
    for (LENGTH x = 0; x < layout.mCX; x++) {
      const std::uint64_t word = words[y * layout.mCX + x];
      if (word == 0)
        continue;
      // The bitmap has its own row step and start offset, while the words are packed without gaps.
      COVER_PIXEL &pixel = layout.mAddress[y * layout.mCW + layout.mCK + x];
      // The casts keep the lowest byte of each shifted word: 0x0102030000000005 shifted by 48 is
      // 0x0102, which gives 2.
      pixel[0] = (unsigned char) (word >> 56);
      pixel[1] = (unsigned char) (word >> 48);
      pixel[2] = (unsigned char) (word >> 40);
      pixel[3] = 255;
    }
  }
  return std::move (me.mCover);
}

COVER_IMAGE compute_cover_image (const NDS_mSetting &setting, const Kovo::String<char> &reimages_folder,
                                 const COVER_RESOLUTION &resolution,
                                 const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                                 const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                 const SAMPLER_COLOR &sampler, const COVER_MATRIX &matrix) {
  COVER_COLORING coloring = make_cover_coloring (setting, reimages_folder, resolution, panorama, cloud, sampler, matrix);
  const LENGTH count = panorama.length ();
  const COVER_POINT_BUCKET bucket = compute_cover_point_bucket (cloud, count);
  // The jobs hold references to the two locals above, and the unpacking below relies on all of
  // them having finished.
  run_pool (
      setting.mThreadConcurrency, count, [&coloring, &bucket] (const __int64 &i) { colour_cover_panorama (coloring, bucket, i); },
      PoolLines {});
  return compute_cover_pixels (coloring);
}

COVER_IMAGE compute_read_cover_image (const Kovo::String<char> &path,
                                      const COVER_RESOLUTION &mFinalFreeSpaceCoverResolution) {
  // The image and the parameter carry the names of the failure texts.
  Kovo::Image<COVER_PIXEL> mTempImage;
  mTempImage.load_data_file (path);
  dynamic_assert_input (Kovo::PlatformFile::native_path (path), "size differs from the resolution in extras/info.json",
                        mTempImage.cx () == mFinalFreeSpaceCoverResolution[0]);
  dynamic_assert_input (Kovo::PlatformFile::native_path (path), "size differs from the resolution in extras/info.json",
                        mTempImage.cy () == mFinalFreeSpaceCoverResolution[1]);
  // Made only after both size checks have passed. The loaded image and this copy exist side by
  // side until the return.
  COVER_IMAGE ret (mTempImage.cx (), mTempImage.cy (), mTempImage.cx (), 0);
  for (LENGTH y = 0; y < mTempImage.cy (); y++)
    for (LENGTH x = 0; x < mTempImage.cx (); x++)
      ret.get (x, y) = mTempImage.get (x, y);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
