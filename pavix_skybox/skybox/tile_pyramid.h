#pragma once
// The writer of the tiled Skybox variants, which feed viewers that load a
// cube face level by level in square tiles. For every panorama, one pool job
// writes below "results/tiles/<uuid>/": per face, the tiles of each level,
// largest first and row by row, "<level>_face<f>_<x>_<y>.jpg", then the whole
// smallest face as "512_face<f>_0_0.jpg", the tile side; the 4k and 2k
// levels only for panoramas of the main device. Variants with copies write
// the high and the low panorama first. Every level is sampled from the
// panorama itself, straight into the tile being written, so a job holds the
// panorama, its high copy and one tile, never a whole face.
//
// The manifest's entries come from the same description, so it names what
// the writer writes.

#include <cstdint>

#include "kovo/array/array_list.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/sampler_rows.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/panorama_writer.h"
#include "pavix_skybox/skybox/skybox_records.h"
#include "pavix_skybox/skybox/upload_manifest.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// The face maps of a pyramid, largest level first: the value of the maps
// node of the variants whose top level is 2K, and of those whose top is 4K.
struct PYRAMID_MAPS_2K {
  FACE_MAPS m2KSkyboxImageSampler;
  FACE_MAPS m1KSkyboxImageSampler;
  FACE_MAPS mK5SkyboxImageSampler;
};

struct PYRAMID_MAPS_4K {
  FACE_MAPS m4KSkyboxImageSampler;
  FACE_MAPS m2KSkyboxImageSampler;
  FACE_MAPS m1KSkyboxImageSampler;
  FACE_MAPS mK5SkyboxImageSampler;
};

// A tiled level: its face side, its quality, the name its files begin with
// ("4k", "2k", "1k") and its maps (none for the manifest).
struct TILE_LEVEL {
  __int64 mSide = 0;
  __int64 mQuality = 0;
  const char *mName = nullptr;
  // Written for the main-device panoramas alone, when true.
  bool mMainDeviceOnly = false;
  const FACE_MAPS *mMaps = nullptr;
};

// What a tiled variant writes of each panorama.
struct TILE_PYRAMID {
  // The tiled levels, largest first.
  Kovo::ArrayList<TILE_LEVEL> mLevels;
  // The smallest level: one tile per face, whose side is every tile's side.
  __int64 mTileSide = 0;
  __int64 mTileQuality = 0;
  const FACE_MAPS *mTileMaps = nullptr;
  // The high and low panoramas, before the tiles.
  CopyOutput mCopies;
};

// The tile of `map` whose top-left map cell is (column, row), at the size of
// `tile`, every pixel the sampler's colour at its map point; the tile must
// lie inside the map.
void sample_tile (SAMPLER_IMAGE &tile, const SAMPLER_IMAGE &panorama, const FACE_MAP &map, const __int64 &column,
                  const __int64 &row, const SAMPLER_ROW &sample_row);

// "results/tiles", the folder of each panorama in it, then "results/high",
// "results/low" when the variant writes copies and "results/laserData/
// depthmap" when it writes depth images.
void make_pyramid_folders (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama, const bool &copies,
                           const bool &depth_maps);

// The pyramids of the panoramas on `threads` workers: "async processing n",
// one "processing image [uuid]" per panorama, then "time costs : ".
void compute_write_tile_pyramids (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                                  const Kovo::BitSet<> &main_device, const __int64 &threads,
                                  const TILE_PYRAMID &pyramid);

// The tiles of the main-device panoramas in table order, then those of the
// others, then the high and low panoramas when the pyramid has copies.
void add_pyramid_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                          const TILE_PYRAMID &pyramid);

// The node ACT_mResultsImage of the layouts that this writer serves, for the
// frame FRAME of a layout (the Implement of skybox_process.h), whose nodes
// and traits (FRAME::LAYOUT) it names: its inputs in the order it declares
// them, each given as the member it reads (or, for the sampler, which it
// stacks for its order only, as the node's type).
// The node ACT_mWorkingPath of the tiled layouts: make_pyramid_folders for
// the panoramas of the table, with the layout's copies and depth images.
template <class FRAME>
struct PyramidFoldersNode {
  explicit PyramidFoldersNode (Kovo::SyntaxTree &tree) {
    action_node (
        tree, "ACT_mWorkingPath",
        [] (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama) {
          make_pyramid_folders (working, panorama, FRAME::LAYOUT::WITH_COPIES, FRAME::LAYOUT::DEPTH_MAPS);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mPanorama::mPanorama);
  }
};

// The pyramid of every panorama, from the maps of the layout's levels
// (FRAME::LAYOUT::MAPS), as FRAME::LAYOUT::pyramid describes it.
template <class FRAME>
struct TilePyramidsNode {
  explicit TilePyramidsNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    using MAPS = typename FRAME::LAYOUT::MAPS;
    action_node (
        tree, "ACT_mResultsImage",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const Kovo::BitSet<> &main_device, const MAPS &maps) {
          compute_write_tile_pyramids (working, panorama, main_device, setting.mThreadConcurrency,
                                       FRAME::LAYOUT::pyramid (setting, &maps));
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice, &FRAME::CON_mSkyboxImageSampler::mSkyboxImageSampler,
        Kovo::TYPE_TAG<SphericalSamplerColorNode>);
  }
};

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
