#pragma once
// The cover image: a top-down colour picture of the scan. Every cover pixel
// onto which a point of the cloud falls takes the colour that the point shows
// in its own panorama photograph; where several points fall onto one pixel,
// the highest one in its camera's frame wins; on equal heights the point of
// the panorama listed first, then the earlier point in the cloud. Pixels that
// no point reaches stay fully transparent. Or, when the cover comes from
// "extras/", the image read from "extras/final_freespace.png".
//
// The colouring runs one job per panorama on a worker pool. Jobs of different
// panoramas can reach the same pixel, so a pixel is claimed by one atomic
// compare-and-swap of a word that names the winning point and carries its
// colour; the point's height sits in a per-point slot written before the
// swap publishes it. Height and colour therefore always belong to one point,
// and the height test compares the doubles themselves. Since the winner is
// the first point of one total order, the cover does not depend on how the
// jobs are scheduled: it is the one a single worker colours. The words become
// pixels once every job is done.

#include <atomic>
#include <cstdint>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/image/bitmap.h"
#include "kovo/image/image.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

using COVER_PIXEL = Kovo::Array<unsigned char, Kovo::ARGC<4>>;

// The points that each panorama colours, in cloud order: those of panorama i
// are mPoint[mBegin[i]] ... mPoint[mBegin[i + 1] - 1]. Points whose panorama
// index names no panorama are in no bucket. A point's position j in mPoint is
// its rank in the order in which a single worker colours the points (the
// panoramas in list order, each one's points in cloud order).
struct COVER_POINT_BUCKET {
  Kovo::Array<__int64, ARGC<-2>> mBegin;
  Kovo::Array<__int64, ARGC<-2>> mPoint;
};

// The first rank of each panorama's points, and last the number of points
// that some panorama colours: a counting pass over the cloud.
Kovo::Array<__int64, ARGC<-2>> compute_cover_rank_begin (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                                          const LENGTH &panoramas);

// The counting pass, then one pass that places every point, so that each job
// visits only its own points and in the order of the cloud.
COVER_POINT_BUCKET compute_cover_point_bucket (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                               const LENGTH &panoramas);

// A claimed pixel's word: blue, green and red in the top three bytes, the
// point's rank plus 1 in the low 40 bits; 0 for a pixel nobody claimed.
inline constexpr std::uint64_t COVER_POINT_MASK = (std::uint64_t (1) << 40) - 1;
inline constexpr LENGTH COVER_POINT_LIMIT = LENGTH (COVER_POINT_MASK);

std::uint64_t cover_word (const SAMPLER_PIXEL &color, const LENGTH &rank);

// What the panorama jobs of one colouring share. The jobs read the inputs;
// they write the pixel words only by atomic operations, and each writes the
// height slots of its own points only.
struct COVER_COLORING {
  const NDS_mSetting &mSetting;
  // Where the photographs are: "<name>.jpg" of each panorama.
  const Kovo::String<char> &mReimagesFolder;
  const COVER_RESOLUTION &mResolution;
  const Kovo::Array<NDS_mPanorama, ARGC<-2>> &mPanorama;
  const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &mFinalPointCloud;
  const SAMPLER_COLOR &mSampler;
  const COVER_MATRIX &mMatrix;
  // The cover, empty while the jobs run; its bounds checks test every pixel position.
  COVER_IMAGE mCover;
  // One word a pixel, row by row.
  Kovo::Array<std::uint64_t, ARGC<-2>> mCoverWord;
  // The height of each point in its camera's frame, by rank, once it has been handled.
  Kovo::Array<double, ARGC<-2>> mPointHeight;
};

COVER_COLORING make_cover_coloring (const NDS_mSetting &setting, const Kovo::String<char> &reimages_folder,
                                    const COVER_RESOLUTION &resolution,
                                    const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                                    const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                    const SAMPLER_COLOR &sampler, const COVER_MATRIX &matrix);

// Whether the point holding a pixel keeps it against a challenger, each
// given by its height and its rank: the higher one wins, and on equal
// heights the lower rank, that is the point of the lower panorama index,
// then the earlier one in the cloud. A single worker colours the points by
// rank and keeps a pixel on an equal height, so this is the point it leaves.
// A challenger whose height is not a number is never held off, so its
// sampling fails as it would alone. The height test is a branch of its own,
// as a plain height test would be; what follows is combined without a branch
// and, on a single worker, is always true, so frequent ties (a floor seen
// from cameras at one height) cost no mispredicted branches.
bool cover_holder_keeps (const double &holder_height, const LENGTH &holder, const double &height,
                         const LENGTH &rank);

// Point k of the cloud, of the given rank, seen by the panorama whose
// world-to-camera matrix is given and whose image is loaded: claims its cover
// pixel when it lies below the camera and the point holding the pixel does
// not keep it. The colour is sampled only once the test has passed, and not
// again when the swap has to be retried.
void colour_cover_point (COVER_COLORING &me, const SAMPLER_IMAGE &image,
                         const Kovo::Matrix<double> &pose_inverse, const LENGTH &k, const LENGTH &rank);

// The panorama's photograph, its name and ".jpg" in the photograph folder,
// which must have the configured size.
void load_cover_panorama (SAMPLER_IMAGE &mTempImage, const NDS_mSetting &mSetting,
                          const Kovo::String<char> &reimages_folder, const NDS_mPanorama &panorama);

// The job of panorama i: its image, then its own points in cloud order, that is by rank.
void colour_cover_panorama (COVER_COLORING &me, const COVER_POINT_BUCKET &bucket, const __int64 &i);

// The claimed words as pixels (blue, green, red, 255); the rest stay (0, 0, 0, 0).
COVER_IMAGE compute_cover_pixels (COVER_COLORING &me);

// The computed cover, after the node's name line: the pool of
// mThreadConcurrency workers colours one panorama per job; the lines
// "async processing " N (DEBUG) and "time costs : " (WARN) frame the run.
COVER_IMAGE compute_cover_image (const NDS_mSetting &setting, const Kovo::String<char> &reimages_folder,
                                 const COVER_RESOLUTION &resolution,
                                 const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                                 const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                 const SAMPLER_COLOR &sampler, const COVER_MATRIX &matrix);

// The cover read from the PNG file at path ("extras/final_freespace.png"),
// after the node's name line: four bytes a pixel as the file holds them (a
// file without alpha gets 255), of exactly the cover's size.
COVER_IMAGE compute_read_cover_image (const Kovo::String<char> &path,
                                      const COVER_RESOLUTION &mFinalFreeSpaceCoverResolution);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
