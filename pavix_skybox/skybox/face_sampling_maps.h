#pragma once
// Where every output pixel takes its colour from, computed once per run from
// the settings and the cube geometry, so that the trigonometry runs once per
// run and not once per panorama. A face map holds, for every pixel of each
// of the six S x S faces, the panorama coordinates (u, v) to sample; the
// panorama map of the variant that rebuilds panoramas holds, for every pixel
// of the W x H output, the face and the coordinates on it. The faces are
// computed side by side, one pool job each; the panorama map is one job.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/tags.h"
#include "kovo/image/bitmap.h"
#include "pavix_skybox/skybox/cube_face_geometry.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// Panorama coordinates (u, v) in fractions of its width and height.
using SAMPLE_POINT = Kovo::Array<double, Kovo::ARGC<2>>;
using FACE_MAP = Kovo::Bitmap<SAMPLE_POINT>;
using FACE_MAPS = Kovo::Buffer<FACE_MAP, Kovo::ARGC<CUBE_FACES>>;
// The six face images of one panorama, sampled through its maps or read back.
using FACE_IMAGES = Kovo::Buffer<SAMPLER_IMAGE, Kovo::ARGC<CUBE_FACES>>;

// One cell of the panorama map: the face that supplies the pixel and the
// column and row fractions (a, b) on it.
struct NDS_mSkyboxImageSampler {
  __int64 mFace = 0;
  FACE_COORDINATES mCoord;
};

using PANORAMA_MAP = Kovo::Bitmap<NDS_mSkyboxImageSampler>;

// Slot `face` replaced by a new S x S map under that face's matrix; a side
// below 0 fails the map's size check, 0 gives an empty map.
void compute_face_map (FACE_MAPS &maps, const __int64 &face, const __int64 &side, const FACE_MATRICES &matrices);

// The six maps, one pool job per face on `threads` workers: "async
// processing 6", then "time costs : ".
void compute_face_maps (FACE_MAPS &maps, const __int64 &threads, const __int64 &side, const FACE_MATRICES &matrices);

// One level of the faces: its six maps, and the side they get.
struct FACE_LEVEL {
  FACE_MAPS *mMaps = nullptr;
  __int64 mSide = 0;
};

// The maps of several levels in the same run: each face's job makes that
// face at every level, in the order given.
void compute_level_face_maps (const Kovo::ArrayList<FACE_LEVEL> &levels, const __int64 &threads,
                              const FACE_MATRICES &matrices);

// The W x H map over the output panorama from the inverse face matrices,
// computed by one pool job, its rows split over the workers: "async
// processing 1", then "time costs : ".
void compute_panorama_map (PANORAMA_MAP &map, const __int64 &threads, const __int64 &width, const __int64 &height,
                           const FACE_MATRICES &inverse);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
