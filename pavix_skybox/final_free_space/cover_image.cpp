#include "pavix_skybox/final_free_space/cover_image.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

Kovo::Array<__int64, ARGC<-2>> compute_cover_rank_begin (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                                          const LENGTH &panoramas) {
  Kovo::Array<__int64, ARGC<-2>> ret (panoramas + 1);
  __int64 *const r1x = ret.self ();
  const NDS_mFinalPointCloud *const r2x = cloud.length () > 0 ? cloud.self () : nullptr;
  for (LENGTH k = 0; k < cloud.length (); k++) {
    const __int64 r3x = r2x[k].mPanoramaIndex;
    if (r3x >= 0 && r3x < panoramas)
      r1x[r3x + 1]++;
  }
  for (LENGTH i = 0; i < panoramas; i++)
    r1x[i + 1] += r1x[i];
  return ret;
}

COVER_POINT_BUCKET compute_cover_point_bucket (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                               const LENGTH &panoramas) {
  COVER_POINT_BUCKET ret;
  ret.mBegin = compute_cover_rank_begin (cloud, panoramas);
  const __int64 *const r1x = ret.mBegin.self ();
  const NDS_mFinalPointCloud *const r2x = cloud.length () > 0 ? cloud.self () : nullptr;
  ret.mPoint = Kovo::Array<__int64, ARGC<-2>> (r1x[panoramas]);
  Kovo::Array<__int64, ARGC<-2>> r4x (panoramas + 1);
  __int64 *const r5x = r4x.self ();
  for (LENGTH i = 0; i < panoramas; i++)
    r5x[i] = r1x[i];
  __int64 *const r6x = ret.mPoint.self ();
  for (LENGTH k = 0; k < cloud.length (); k++) {
    const __int64 r3x = r2x[k].mPanoramaIndex;
    if (r3x >= 0 && r3x < panoramas)
      r6x[r5x[r3x]++] = k;
  }
  return ret;
}

std::uint64_t cover_word (const SAMPLER_PIXEL &color, const LENGTH &rank) {
  return std::uint64_t (color[0]) << 56 | std::uint64_t (color[1]) << 48 | std::uint64_t (color[2]) << 40 |
         std::uint64_t (rank + 1);
}

COVER_COLORING make_cover_coloring (const NDS_mSetting &setting, const Kovo::String<char> &reimages_folder,
                                    const COVER_RESOLUTION &resolution,
                                    const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                                    const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                    const SAMPLER_COLOR &sampler, const COVER_MATRIX &matrix) {
  COVER_COLORING ret {setting, reimages_folder, resolution, panorama, cloud, sampler, matrix, {}, {}, {}};
  ret.mCover = COVER_IMAGE (resolution[0], resolution[1], resolution[0], 0);
  ret.mCoverWord = Kovo::Array<std::uint64_t, ARGC<-2>> (ret.mCover.size ());
  const LENGTH r1x = cloud.length ();
  // The low 40 bits rank a point: 2^40 records would take 32 TiB.
  dynamic_assert (r1x < COVER_POINT_LIMIT);
  ret.mPointHeight = Kovo::Array<double, ARGC<-2>> (r1x);
  return ret;
}

bool cover_holder_keeps (const double &holder_height, const LENGTH &holder, const double &height,
                         const LENGTH &rank) {
  if (!(holder_height >= height))
    return false;
  return (holder_height > height) | (holder < rank);
}

void colour_cover_point (COVER_COLORING &me, const SAMPLER_IMAGE &image,
                         const Kovo::Matrix<double> &pose_inverse, const LENGTH &k, const LENGTH &rank) {
  const NDS_mFinalPointCloud &r1x = me.mFinalPointCloud[k];
  const Kovo::Vector<double> r2x = to_vector (r1x.mPosition, 1.0f);
  const Kovo::Vector<double> r3x = pose_inverse * r2x;
  const double r4x = r3x[2];
  if (r4x >= 0)
    return;
  const Kovo::Vector<double> r5x = me.mMatrix[1] * r2x;
  const ConsistencyProc::INDEX r6x = ConsistencyProc::compute_uv_to_pixel_index (r5x[0], r5x[1], me.mResolution);
  // The cover's own bounds checks, as a pixel access would make them (a cover without pixels fails here).
  (void) std::as_const (me.mCover).get (r6x[0], r6x[1]);
  std::atomic_ref<std::uint64_t> r7x (me.mCoverWord[r6x[1] * me.mResolution[0] + r6x[0]]);
  double *const r8x = me.mPointHeight.self ();
  // Published by the swap below: whoever reads this word reads the height after it.
  r8x[rank] = r4x;
  std::uint64_t r9x = r7x.load (std::memory_order_acquire);
  std::uint64_t r10x = 0;
  while (true) {
    const LENGTH holder = LENGTH (r9x & COVER_POINT_MASK) - 1;
    if (r9x != 0 && cover_holder_keeps (r8x[holder], holder, r4x, rank))
      return;
    if (r10x == 0) {
      const ConsistencyProc::PAIR r11x = ConsistencyProc::compute_direction_to_uv ({r3x[0], r3x[1], r3x[2]});
      const SAMPLER_PIXEL r12x = me.mSampler.invoke (image, r11x[0], r11x[1]);
      r10x = cover_word (r12x, rank);
    }
    if (r7x.compare_exchange_weak (r9x, r10x, std::memory_order_acq_rel, std::memory_order_acquire))
      return;
  }
}

void load_cover_panorama (SAMPLER_IMAGE &mTempImage, const NDS_mSetting &mSetting,
                          const Kovo::String<char> &reimages_folder, const NDS_mPanorama &panorama) {
  mTempImage.load_data_file (Kovo::String<char>::make (reimages_folder, panorama.mName, Kovo::Plain<char> (".jpg")));
  dynamic_assert (mTempImage.cx () == mSetting.mPanoramaImageWidth);
  dynamic_assert (mTempImage.cy () == mSetting.mPanoramaImageHeight);
}

void colour_cover_panorama (COVER_COLORING &me, const COVER_POINT_BUCKET &bucket, const __int64 &i) {
  const NDS_mPanorama &r1x = me.mPanorama[i];
  SAMPLER_IMAGE r2x;
  load_cover_panorama (r2x, me.mSetting, me.mReimagesFolder, r1x);
  const __int64 *const r3x = bucket.mPoint.length () > 0 ? bucket.mPoint.self () : nullptr;
  for (LENGTH j = bucket.mBegin[i]; j < bucket.mBegin[i + 1]; j++)
    colour_cover_point (me, r2x, r1x.mPoseInverse, r3x[j], j);
}

COVER_IMAGE compute_cover_pixels (COVER_COLORING &me) {
  const COVER_IMAGE::LAYOUT_PACK r1x = me.mCover.layout ();
  const std::uint64_t *const r2x = me.mCoverWord.length () > 0 ? me.mCoverWord.self () : nullptr;
  for (LENGTH y = 0; y < r1x.mCY; y++) {
    for (LENGTH x = 0; x < r1x.mCX; x++) {
      const std::uint64_t r3x = r2x[y * r1x.mCX + x];
      if (r3x == 0)
        continue;
      COVER_PIXEL &r4x = r1x.mAddress[y * r1x.mCW + r1x.mCK + x];
      r4x[0] = (unsigned char) (r3x >> 56);
      r4x[1] = (unsigned char) (r3x >> 48);
      r4x[2] = (unsigned char) (r3x >> 40);
      r4x[3] = 255;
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
  run_pool (
      setting.mThreadConcurrency, count, [&coloring, &bucket] (const __int64 &i) { colour_cover_panorama (coloring, bucket, i); },
      PoolLines {});
  return compute_cover_pixels (coloring);
}

COVER_IMAGE compute_read_cover_image (const Kovo::String<char> &path,
                                      const COVER_RESOLUTION &mFinalFreeSpaceCoverResolution) {
  Kovo::Image<COVER_PIXEL> mTempImage;
  mTempImage.load_data_file (path);
  dynamic_assert (mTempImage.cx () == mFinalFreeSpaceCoverResolution[0]);
  dynamic_assert (mTempImage.cy () == mFinalFreeSpaceCoverResolution[1]);
  COVER_IMAGE ret (mTempImage.cx (), mTempImage.cy (), mTempImage.cx (), 0);
  for (LENGTH y = 0; y < mTempImage.cy (); y++)
    for (LENGTH x = 0; x < mTempImage.cx (); x++)
      ret.get (x, y) = mTempImage.get (x, y);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
