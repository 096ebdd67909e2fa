#pragma once
// What sets the Skybox variants apart, one traits struct per variant over
// the shared frame (skybox_process.h), each derived from the defaults base
// and overriding what differs: the folders it creates, the maps it makes,
// the writer it runs with its face levels and copies, the texture matrices
// of its faces and the files its upload manifest lists. The writers, the
// folders and the manifest are nodes that the traits name, each a template
// over the frame beside its computation, which declares its own inputs.

#include <cstdint>
#include <type_traits>

#include "kovo/array/bit_set.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/runtime/file_system_proc.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/skybox/bottom_face_mask.h"
#include "pavix_skybox/skybox/cube_face_geometry.h"
#include "pavix_skybox/skybox/depth_maps.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/panorama_rebuild.h"
#include "pavix_skybox/skybox/panorama_writer.h"
#include "pavix_skybox/skybox/skybox_memory.h"
#include "pavix_skybox/skybox/skybox_paths.h"
#include "pavix_skybox/skybox/skybox_records.h"
#include "pavix_skybox/skybox/skybox_settings.h"
#include "pavix_skybox/skybox/tile_pyramid.h"
#include "pavix_skybox/skybox/upload_manifest.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

template <Kovo::LENGTH N>
struct SkyboxLayout;

// The node ACT_mWorkingPath of a layout whose folders are fixed: every
// folder of FRAME::LAYOUT::FOLDERS, with the missing folders along each path.
template <class FRAME>
struct ListedFoldersNode {
  explicit ListedFoldersNode (Kovo::SyntaxTree &tree) {
    action_node (
        tree, "ACT_mWorkingPath",
        [] (const Kovo::String<char> &working) {
          for (const char *folder : FRAME::LAYOUT::FOLDERS)
            Kovo::FileSystemProc::build_directory (path_of (working, folder));
        },
        &FRAME::VAR_mWorkingPath::mValue);
  }
};

// The tile faces of a layout that writes none: its maps are checked for no
// level.
struct NoTileFaces {
  static constexpr MAP_CHECK CHECK = MAP_CHECK::NONE;
};

// The traits of layout N that it does not set itself. Every layout derives
// from it and overrides what differs: a layout whose faces are of one level
// gives its side as face_side.
template <Kovo::LENGTH N>
struct LayoutDefaults {
  using RECORD = typename SkyboxSetting<N>::RECORD;
  // The value of the maps node: the six face maps of its one level.
  using MAPS = FACE_MAPS;
  // The value of the face-geometry node: the six face matrices.
  using TEXTURE_MATRIX = FACE_MATRICES;
  using FACES = NoTileFaces;
  // Whether the layout also writes the depth images, after its faces.
  static constexpr bool DEPTH_MAPS = false;
  // Whether it writes the upload manifest, last; a layout that does names
  // its node, UPLOAD_MANIFEST_NODE, as it names RESULTS_IMAGE_NODE, the node
  // of its writer: a template over the frame (skybox_process.h) from the
  // writer's own header.
  static constexpr bool UPLOAD_MANIFEST = true;

  // The folders its writers save into, made first.
  template <class FRAME>
  using WORKING_PATH_NODE = ListedFoldersNode<FRAME>;

  static TEXTURE_MATRIX texture_matrix () { return compute_face_matrices (); }

  // The maps of its one level, from the face matrices.
  static void compute_maps (MAPS &maps, const RECORD &setting, const FACE_MATRICES &matrices) {
    compute_face_maps (maps, setting.mThreadConcurrency, SkyboxLayout<N>::face_side (setting), matrices);
  }

  // No copies of the panorama.
  static CopyOutput copies (const RECORD &) { return CopyOutput (); }

  // What a run holds for its faces: the maps of the one level, and on each
  // worker one job's six faces.
  static void add_face_memory (SkyboxMemory &memory, const RECORD &setting) {
    const __int64 side = SkyboxLayout<N>::face_side (setting);
    memory.add_face_maps (side);
    memory.add_job_image (side, side, CUBE_FACES * sizeof (SAMPLER_PIXEL));
  }
};

// The manifest's prefixes of the tile faces of each size.
inline constexpr char UPLOAD_TILES_4K[] = "tiles/4k/";
inline constexpr char UPLOAD_TILES_2K[] = "tiles/2k/";
inline constexpr char UPLOAD_TILES_1K[] = "tiles/1k/";

// The tile faces of one size: their settings, folder, map check and the
// manifest's prefix.
template <class RECORD, __int64 RECORD::*SIDE, __int64 RECORD::*QUALITY, const char *FOLDER_,
          const char *OUTPUT_FOLDER_, MAP_CHECK CHECK_, const auto &UPLOAD_>
struct TileFaces {
  static __int64 side (const RECORD &setting) { return setting.*SIDE; }
  static __int64 quality (const RECORD &setting) { return setting.*QUALITY; }
  static constexpr const char *FOLDER = FOLDER_;
  static constexpr const char *OUTPUT_FOLDER = OUTPUT_FOLDER_;
  static constexpr MAP_CHECK CHECK = CHECK_;
  static constexpr const auto &UPLOAD = UPLOAD_;
};

template <class RECORD>
using Tiles4K = TileFaces<RECORD, &RECORD::m4KSkyboxImageWidth, &RECORD::m4KSkyboxImageCompress, RESULTS_TILES_4K,
                          RESULTS_TILES_4K_FOLDER, MAP_CHECK::LEVEL_4K, UPLOAD_TILES_4K>;

template <class RECORD>
using Tiles2K = TileFaces<RECORD, &RECORD::m2KSkyboxImageWidth, &RECORD::m2KSkyboxImageCompress, RESULTS_TILES_2K,
                          RESULTS_TILES_2K_FOLDER, MAP_CHECK::LEVEL_2K, UPLOAD_TILES_2K>;

template <class RECORD>
using Tiles1K = TileFaces<RECORD, &RECORD::m1KSkyboxImageWidth, &RECORD::m1KSkyboxImageCompress, RESULTS_TILES_1K,
                          RESULTS_TILES_1K_FOLDER, MAP_CHECK::LEVEL_1K, UPLOAD_TILES_1K>;

// The high and low copies of a record that has them.
template <class RECORD>
CopyOutput copies_of (const RECORD &setting) {
  return {.mWritten = true,
          .mHighWidth = setting.mHighImageWidth,
          .mHighHeight = setting.mHighImageHeight,
          .mHighQuality = setting.mHighImageCompress,
          .mLowWidth = setting.mLowImageWidth,
          .mLowHeight = setting.mLowImageHeight,
          .mLowQuality = setting.mLowImageCompress};
}

// The tile variants: faces of one level for the main-device panoramas, then
// the copies where the variant writes them; the manifest lists the same.
template <Kovo::LENGTH N, template <class> class LEVEL, bool COPIES>
struct TileLayout : LayoutDefaults<N> {
  using RECORD = typename LayoutDefaults<N>::RECORD;
  using FACES = LEVEL<RECORD>;
  template <class FRAME>
  using RESULTS_IMAGE_NODE = TileFacesNode<FRAME>;
  template <class FRAME>
  using UPLOAD_MANIFEST_NODE = UploadManifestNode<FRAME>;
  static constexpr const char *FOLDERS[] = {FACES::OUTPUT_FOLDER, RESULTS_HIGH_FOLDER, RESULTS_LOW_FOLDER};

  static __int64 face_side (const RECORD &setting) { return FACES::side (setting); }

  static CopyOutput copies (const RECORD &setting) {
    if constexpr (COPIES)
      return copies_of (setting);
    else
      return CopyOutput ();
  }

  static void add_upload_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                                  const RECORD &) {
    add_face_entries (list, panorama, main_device, Kovo::Plain<char> (FACES::UPLOAD));
    if constexpr (COPIES)
      add_high_low_entries (list, panorama);
  }
};

// The tiled levels of a pyramid whose top level is 2K, then with 4K above.
template <class RECORD>
void add_levels_below_4k (TILE_PYRAMID &pyramid, const RECORD &setting, const FACE_MAPS *maps_2k,
                          const FACE_MAPS *maps_1k) {
  pyramid.mLevels.add ({setting.m2KSkyboxImageWidth, setting.m2KSkyboxImageCompress, "2k", true, maps_2k});
  pyramid.mLevels.add ({setting.m1KSkyboxImageWidth, setting.m1KSkyboxImageCompress, "1k", false, maps_1k});
}

// The tiled variants: the pyramid of every panorama from the maps of its
// levels (PYRAMID_MAPS_2K or PYRAMID_MAPS_4K), with or without the copies
// before it and the depth images after it.
template <Kovo::LENGTH N, class MAPS_, bool COPIES, bool DEPTH_MAPS_>
struct PyramidLayout : LayoutDefaults<N> {
  using RECORD = typename LayoutDefaults<N>::RECORD;
  using MAPS = MAPS_;
  static constexpr bool WITH_4K = std::is_same_v<MAPS, PYRAMID_MAPS_4K>;
  template <class FRAME>
  using RESULTS_IMAGE_NODE = TilePyramidsNode<FRAME>;
  template <class FRAME>
  using UPLOAD_MANIFEST_NODE = UploadManifestNode<FRAME>;
  static constexpr bool WITH_COPIES = COPIES;
  static constexpr bool DEPTH_MAPS = DEPTH_MAPS_;
  // A folder of its own for each panorama.
  template <class FRAME>
  using WORKING_PATH_NODE = PyramidFoldersNode<FRAME>;

  // The levels whose maps are made, largest first.
  static Kovo::ArrayList<FACE_LEVEL> map_levels (MAPS &maps, const RECORD &setting) {
    Kovo::ArrayList<FACE_LEVEL> ret;
    if constexpr (WITH_4K)
      ret.add ({&maps.m4KSkyboxImageSampler, setting.m4KSkyboxImageWidth});
    ret.add ({&maps.m2KSkyboxImageSampler, setting.m2KSkyboxImageWidth});
    ret.add ({&maps.m1KSkyboxImageSampler, setting.m1KSkyboxImageWidth});
    ret.add ({&maps.mK5SkyboxImageSampler, setting.mK5SkyboxImageWidth});
    return ret;
  }

  static void compute_maps (MAPS &maps, const RECORD &setting, const FACE_MATRICES &matrices) {
    compute_level_face_maps (map_levels (maps, setting), setting.mThreadConcurrency, matrices);
  }

  // What is written of each panorama; without maps, what the manifest lists.
  static TILE_PYRAMID pyramid (const RECORD &setting, const MAPS *maps) {
    TILE_PYRAMID ret;
    if constexpr (WITH_4K)
      ret.mLevels.add ({setting.m4KSkyboxImageWidth, setting.m4KSkyboxImageCompress, "4k", true,
                        maps != nullptr ? &maps->m4KSkyboxImageSampler : nullptr});
    add_levels_below_4k (ret, setting, maps != nullptr ? &maps->m2KSkyboxImageSampler : nullptr,
                         maps != nullptr ? &maps->m1KSkyboxImageSampler : nullptr);
    ret.mTileSide = setting.mK5SkyboxImageWidth;
    ret.mTileQuality = setting.mK5SkyboxImageCompress;
    ret.mTileMaps = maps != nullptr ? &maps->mK5SkyboxImageSampler : nullptr;
    ret.mCopies = copies (setting);
    return ret;
  }

  // The high and low panoramas, before the tiles.
  static CopyOutput copies (const RECORD &setting) {
    if constexpr (COPIES)
      return copies_of (setting);
    else
      return CopyOutput ();
  }

  // The maps of every level, and on each worker one tile.
  static void add_face_memory (SkyboxMemory &memory, const RECORD &setting) {
    const TILE_PYRAMID levels = pyramid (setting, nullptr);
    for (const TILE_LEVEL &level : levels.mLevels)
      memory.add_face_maps (level.mSide);
    memory.add_face_maps (levels.mTileSide);
    memory.add_job_image (levels.mTileSide, levels.mTileSide, sizeof (SAMPLER_PIXEL));
  }

  static void add_upload_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                                  const RECORD &setting) {
    add_pyramid_entries (list, panorama, main_device, pyramid (setting, nullptr));
  }
};

// The rescaled copies of every panorama, no faces.
template <>
struct SkyboxLayout<1> : LayoutDefaults<1> {
  template <class FRAME>
  using RESULTS_IMAGE_NODE = PanoramaCopiesNode<FRAME>;
  template <class FRAME>
  using UPLOAD_MANIFEST_NODE = PanoramaUploadManifestNode<FRAME>;
  static constexpr const char *FOLDERS[] = {RESULTS_HIGH_FOLDER, RESULTS_LOW_FOLDER};

  static CopyOutput copies (const RECORD &setting) { return copies_of (setting); }

  // No faces, no maps.
  static void add_face_memory (SkyboxMemory &, const RECORD &) {}

  static void add_upload_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama) {
    add_high_low_entries (list, panorama);
  }
};

// The faces of every panorama into the cache, for the variant that rebuilds
// panoramas from them; no manifest.
template <>
struct SkyboxLayout<2> : LayoutDefaults<2> {
  template <class FRAME>
  using RESULTS_IMAGE_NODE = CacheFacesNode<FRAME>;
  static constexpr bool UPLOAD_MANIFEST = false;
  static constexpr const char *FOLDERS[] = {CACHES_SKYBOX_FOLDER};

  static __int64 face_side (const RECORD &setting) { return setting.mSkyboxImageWidth; }
  static __int64 face_quality (const RECORD &setting) { return setting.mSkyboxImageCompress; }
};

// The main-device panoramas rebuilt from the faces of the cache, through
// one map over the output panorama from the inverse face matrices.
template <>
struct SkyboxLayout<3> : LayoutDefaults<3> {
  using MAPS = PANORAMA_MAP;
  template <class FRAME>
  using RESULTS_IMAGE_NODE = RebuiltPanoramasNode<FRAME>;
  template <class FRAME>
  using UPLOAD_MANIFEST_NODE = UploadManifestNode<FRAME>;
  static constexpr const char *FOLDERS[] = {RESULTS_IMAGES_FOLDER, CACHES_SKYBOX_FOLDER};

  static TEXTURE_MATRIX texture_matrix () { return compute_inverse_face_matrices (); }

  // One map over the output panorama, from the inverse face matrices.
  static void compute_maps (MAPS &maps, const RECORD &setting, const FACE_MATRICES &matrices) {
    compute_panorama_map (maps, setting.mThreadConcurrency, setting.mPanoramaImageWidth, setting.mPanoramaImageHeight,
                          matrices);
  }

  // The six faces read, the panorama rebuilt and a row of points per worker.
  static void add_face_memory (SkyboxMemory &memory, const RECORD &setting) {
    memory.add_panorama_map (setting.mPanoramaImageWidth, setting.mPanoramaImageHeight);
    memory.add_job_image (setting.mSkyboxImageWidth, setting.mSkyboxImageWidth, CUBE_FACES * sizeof (SAMPLER_PIXEL));
    memory.add_job_image (setting.mPanoramaImageWidth, setting.mPanoramaImageHeight, sizeof (SAMPLER_PIXEL));
    memory.add_job_image (setting.mPanoramaImageWidth, 1, sizeof (SAMPLER_POINT));
  }

  static void add_upload_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                                  const RECORD &) {
    add_rebuilt_entries (list, panorama, main_device);
  }
};

// The pyramid below 4K of every panorama.
template <>
struct SkyboxLayout<4> : PyramidLayout<4, PYRAMID_MAPS_2K, false, false> {};

template <>
struct SkyboxLayout<6> : TileLayout<6, Tiles4K, true> {};

template <>
struct SkyboxLayout<7> : TileLayout<7, Tiles2K, true> {};

// The main-device panoramas' faces, named by the customer's suffixes, and
// their high copy, into the customer cache; the manifest lists nothing.
template <>
struct SkyboxLayout<8> : LayoutDefaults<8> {
  using TEXTURE_MATRIX = NDS_mSkyboxTextureMatrix;
  template <class FRAME>
  using RESULTS_IMAGE_NODE = CustomerCacheNode<FRAME>;
  template <class FRAME>
  using UPLOAD_MANIFEST_NODE = UnlistedUploadManifestNode<FRAME>;
  static constexpr const char *FOLDERS[] = {CACHES_OVT_TILES_FOLDER, CACHES_OVT_IMAGES_FOLDER};

  static TEXTURE_MATRIX texture_matrix () { return compute_suffixed_face_matrices (); }
  static __int64 face_side (const RECORD &setting) { return setting.mSkyboxImageWidth; }

  // The high copy alone, into the customer cache.
  static CopyOutput copies (const RECORD &setting) {
    return {.mWritten = true,
            .mHighWidth = setting.mHighImageWidth,
            .mHighHeight = setting.mHighImageHeight,
            .mHighQuality = setting.mHighImageCompress,
            .mHighFolder = CACHES_OVT_IMAGES,
            .mLowWritten = false};
  }
};

// Faces alone; the copies' folders are still made and stay empty.
template <>
struct SkyboxLayout<9> : TileLayout<9, Tiles1K, false> {};

// SKYBOX_V7's files with a disc at the centre of the bottom face repaired.
template <>
struct SkyboxLayout<10> : TileLayout<10, Tiles2K, true> {
  template <class FRAME>
  using RESULTS_IMAGE_NODE = MaskedTileFacesNode<FRAME>;

  // The tile faces', and the disc with the repair mask of each job.
  static void add_face_memory (SkyboxMemory &memory, const RECORD &setting) {
    TileLayout::add_face_memory (memory, setting);
    memory.add_bottom_mask (face_side (setting));
    memory.add_job_image (face_side (setting), face_side (setting), 1);
  }
};

// SKYBOX_V6's files and a depth image of every panorama; the manifest
// lists what SKYBOX_V6's does, its inputs declared in another order.
template <>
struct SkyboxLayout<11> : TileLayout<11, Tiles4K, true> {
  template <class FRAME>
  using UPLOAD_MANIFEST_NODE = SettingFirstUploadManifestNode<FRAME>;
  static constexpr bool DEPTH_MAPS = true;
  static constexpr const char *FOLDERS[] = {RESULTS_TILES_4K_FOLDER, RESULTS_HIGH_FOLDER, RESULTS_LOW_FOLDER,
                                            RESULTS_DEPTHMAP_FOLDER};
};

// The full pyramid; then below 4K and the full one, with the copies; then
// the full one with the copies and the depth images.
template <>
struct SkyboxLayout<12> : PyramidLayout<12, PYRAMID_MAPS_4K, false, false> {};

template <>
struct SkyboxLayout<13> : PyramidLayout<13, PYRAMID_MAPS_2K, true, false> {};

template <>
struct SkyboxLayout<14> : PyramidLayout<14, PYRAMID_MAPS_4K, true, false> {};

template <>
struct SkyboxLayout<15> : PyramidLayout<15, PYRAMID_MAPS_4K, true, true> {};

// What a run of variant N over the panoramas holds at once: the maps of its
// levels (or of its rebuilt panorama) and its disc, and on each worker one
// job's faces or tile, copies, repair mask and depth image. The depth images
// are made after the faces, but are counted with them.
template <Kovo::LENGTH N>
SkyboxMemory run_memory (const typename SkyboxSetting<N>::RECORD &setting, const PANORAMA_TABLE &panorama) {
  using LAYOUT = SkyboxLayout<N>;
  SkyboxMemory ret (setting.mThreadConcurrency, panorama.length ());
  LAYOUT::add_face_memory (ret, setting);
  ret.add_job_copies (LAYOUT::copies (setting));
  if constexpr (LAYOUT::DEPTH_MAPS)
    ret.add_job_image (setting.mDepthmapImageWidth, setting.mDepthmapImageHeight,
                       sizeof (unsigned short) + sizeof (SAMPLER_PIXEL));
  return ret;
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
