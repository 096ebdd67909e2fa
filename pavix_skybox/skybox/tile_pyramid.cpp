#include "pavix_skybox/skybox/tile_pyramid.h"

#include "kovo/core/dynamic_assert.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/runtime/file_system_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/skybox/skybox_paths.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

using Kovo::LENGTH;

// The name of the smallest level's files, whatever its side.
constexpr char TILE_LEVEL_NAME[] = "512";
// The manifest's prefix of the tiles, below "results/".
constexpr char UPLOAD_TILES[] = "tiles/";
constexpr __int64 UPLOAD_TILE = 7;

// "<uuid>/<level>_face<f>_<x>_<y>.jpg", below the tiles' folder.
Kovo::String<char> tile_name (const Kovo::String<char> &uuid, const char *level, const LENGTH &face,
                              const __int64 &x, const __int64 &y) {
  return Kovo::String<char>::make (uuid, Kovo::Plain<char> ("/"), Kovo::String<char> (level),
                                   Kovo::Plain<char> ("_face"), face, Kovo::Plain<char> ("_"), x,
                                   Kovo::Plain<char> ("_"), y, Kovo::Plain<char> (JPG));
}

// Every file of a panorama's pyramid in the order written: per face the
// tiles of each level it has, row by row, then the smallest level's one
// tile; file (level, face, x, y) gets the level (its name, maps and
// quality) and the tile's column x and row y. The writer and the manifest
// both walk this one order.
template <class FILE>
void for_each_tile (const TILE_PYRAMID &pyramid, const bool &main_device, const FILE &file) {
  const TILE_LEVEL smallest {pyramid.mTileSide, pyramid.mTileQuality, TILE_LEVEL_NAME, false, pyramid.mTileMaps};
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    for (const TILE_LEVEL &level : pyramid.mLevels) {
      if (level.mMainDeviceOnly && !main_device)
        continue;
      // Whole tiles only.
      const __int64 count = level.mSide / pyramid.mTileSide;
      for (__int64 y = 0; y < count; y++)
        for (__int64 x = 0; x < count; x++)
          file (level, face, x, y);
    }
    file (smallest, face, 0, 0);
  }
}

// What a worker of compute_write_tile_pyramids keeps from one job to the next.
struct PyramidImages {
  PyramidImages () {
    keep_storage (mPanorama);
    keep_storage (mTile);
  }

  SAMPLER_IMAGE mPanorama;
  CopyImages mCopies;
  SAMPLER_IMAGE mTile;
};

// The copies first, into images of their own, so that the panorama stays
// whole for the tiles.
void write_pyramid (const Kovo::String<char> &working, const Kovo::String<char> &uuid, const SAMPLER_IMAGE &panorama,
                    const bool &main_device, const TILE_PYRAMID &pyramid, PyramidImages &images) {
  if (pyramid.mCopies.mWritten)
    write_copies (working, uuid, panorama, pyramid.mCopies, images.mCopies);
  struct {
    __int64 mK5SkyboxImageWidth;
  } const mSetting {pyramid.mTileSide};
  dynamic_assert (mSetting.mK5SkyboxImageWidth > 0);
  const FACE_MAPS &tile_maps = *pyramid.mTileMaps;
  SAMPLER_IMAGE &tile = images.mTile;
  tile.load_data (tile_maps[0].width ());
  const Kovo::String<char> folder = path_of (working, RESULTS_TILES);
  for_each_tile (pyramid, main_device, [&] (const TILE_LEVEL &level, const LENGTH &face, const __int64 &x,
                                            const __int64 &y) {
    sample_tile (tile, panorama, (*level.mMaps)[face], x * pyramid.mTileSide, y * pyramid.mTileSide,
                 &spherical_sampler_row);
    ImageProc::compute_image_save (tile, folder + tile_name (uuid, level.mName, face, x, y), level.mQuality);
  });
}

void add_face_tiles (UPLOAD_LIST &list, const Kovo::String<char> &uuid, const TILE_PYRAMID &pyramid,
                     const bool &main_device) {
  const Kovo::String<char> prefix (UPLOAD_TILES);
  for_each_tile (pyramid, main_device, [&] (const TILE_LEVEL &level, const LENGTH &face, const __int64 &x,
                                            const __int64 &y) {
    list.add ({prefix + tile_name (uuid, level.mName, face, x, y), UPLOAD_TILE});
  });
}

}  // namespace

void sample_tile (SAMPLER_IMAGE &tile, const SAMPLER_IMAGE &panorama, const FACE_MAP &map, const __int64 &column,
                  const __int64 &row, const SAMPLER_ROW &sample_row) {
  const auto points = map.layout ();
  const auto pixels = tile.layout ();
  dynamic_assert (column >= 0 && column + pixels.mCX <= points.mCX);
  dynamic_assert (row >= 0 && row + pixels.mCY <= points.mCY);
  for (LENGTH y = 0; y < pixels.mCY; y++) {
    const SAMPLE_POINT *const run = points.mAddress + (row + y) * points.mCW + points.mCK + column;
    if (y + 1 < pixels.mCY)
      prefetch_row_start (run + points.mCW, pixels.mCX);
    sample_row (panorama, run, pixels.mAddress + y * pixels.mCW + pixels.mCK, pixels.mCX, SAMPLER_KERNEL::BEST);
  }
}

void make_pyramid_folders (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama, const bool &copies,
                           const bool &depth_maps) {
  Kovo::FileSystemProc::build_directory (path_of (working, RESULTS_TILES_FOLDER));
  for (LENGTH i = 0; i < panorama.length (); i++)
    Kovo::FileSystemProc::build_directory (path_of (working, RESULTS_TILES) + panorama[i].mName);
  if (copies) {
    Kovo::FileSystemProc::build_directory (path_of (working, RESULTS_HIGH_FOLDER));
    Kovo::FileSystemProc::build_directory (path_of (working, RESULTS_LOW_FOLDER));
  }
  if (depth_maps)
    Kovo::FileSystemProc::build_directory (path_of (working, RESULTS_DEPTHMAP_FOLDER));
}

void compute_write_tile_pyramids (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama,
                                  const Kovo::BitSet<> &main_device, const __int64 &threads,
                                  const TILE_PYRAMID &pyramid) {
  const auto job = [&] (const __int64 &index, PyramidImages &images) {
    const Kovo::String<char> &uuid = panorama[index].mName;
    Kovo::ConsoleProc::debug ("processing image [", uuid, "]");
    images.mPanorama.load_data_file (path_of (working, CACHES_IMAGES) + uuid + Kovo::String<char> (JPG));
    write_pyramid (working, uuid, images.mPanorama, bool (main_device.get (index)), pyramid, images);
  };
  run_pool_kept<PyramidImages> (threads, panorama.length (), job, PoolLines ());
}

void add_pyramid_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                          const TILE_PYRAMID &pyramid) {
  for (const bool pass : {true, false})
    for (LENGTH i = 0; i < panorama.length (); i++)
      if (bool (main_device.get (i)) == pass)
        add_face_tiles (list, panorama[i].mName, pyramid, pass);
  if (pyramid.mCopies.mWritten)
    add_high_low_entries (list, panorama);
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
