/*
 * Cuts the cover picture into square tiles for a pyramid of zoom levels and writes the ones that
 * hold something as PNG files. The tree comes first: one record per tile, coarsest level first,
 * linked to the tile above it, with coverage read from the cover's alpha at the last level and
 * passed up the links. The writer then makes one image per level and gives each record to a pool
 * job that cuts and saves its tile. Tree and writer must get the same zoom list, as a tile's level
 * number picks its image.
 */
#include "pavix_skybox/final_free_space/cover_tiles.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

LENGTH cover_tile_count (const COVER_ZOOM_RANK &zoom) {
  LENGTH ret = 0;
  for (LENGTH i = 0; i < zoom.length (); i++) {
    // Clamping has to come before the product: counts of -2 and -3 would multiply to 6 tiles,
    // while the loops that fill the list would make none.
    const __int64 columns = Kovo::_MAX_ (zoom[i].mJCount, __int64 (0));
    const __int64 rows = Kovo::_MAX_ (zoom[i].mKCount, __int64 (0));
    __int64 tiles = 0;
    // named for the failure text
    const bool r4x = !__builtin_mul_overflow (columns, rows, &tiles) && !__builtin_add_overflow (ret, tiles, &ret);
    dynamic_assert (r4x);
  }
  return ret;
}

__int64 cover_tile_origin (const __int64 &index, const __int64 &side) {
  __int64 ret = 0;
  const bool tile_origin_fits = !__builtin_mul_overflow (index, side, &ret);
  dynamic_assert (tile_origin_fits);
  return ret;
}

// The side is compared with the image first, so cx - side cannot be negative when x0 is compared
// with it; testing x0 + side instead could overflow. In an image 512 wide with side 256, x0 = 256
// passes and 257 does not.
bool cover_block_inside (const __int64 &x0, const __int64 &y0, const __int64 &side, const LENGTH &cx,
                         const LENGTH &cy) {
  return x0 >= 0 && y0 >= 0 && side <= cx && side <= cy && x0 <= cx - side && y0 <= cy - side;
}

bool cover_block_covered (const COVER_IMAGE &image, const __int64 &x0, const __int64 &y0, const __int64 &side) {
  const auto layout = image.layout ();
  if (!cover_block_inside (x0, y0, side, layout.mCX, layout.mCY)) {
    // There is no early return on this path: stopping at an opaque pixel would report a block that
    // sticks out as covered before the walk reached the pixel where the access fails.
    bool ret = false;
    for (__int64 dy = 0; dy < side; dy++)
      for (__int64 dx = 0; dx < side; dx++) {
        const bool opaque = image.get (x0 + dx, y0 + dy)[3] != 0;
        ret = ret || opaque;
      }
    return ret;
  }
  for (__int64 dy = 0; dy < side; dy++) {
    // Rows lie mCW pixels apart and the first pixel sits at offset mCK, so both enter the address.
    // This access is unchecked and relies on the inside test above.
    const Kovo::Array<unsigned char, Kovo::ARGC<4>> *const row =
        layout.mAddress + (y0 + dy) * layout.mCW + layout.mCK + x0;
    for (__int64 dx = 0; dx < side; dx++)
      if (row[dx][3] != 0)
        return true;
  }
  return false;
}

FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE compute_cover_quadra_tree (const NDS_mSetting &setting,
                                                                  const COVER_ZOOM_RANK &zoom,
                                                                  const COVER_IMAGE &image) {
  const LENGTH tile_count = cover_tile_count (zoom);
  FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE ret {Kovo::ArrayList<NDS_mFinalFreeSpaceCoverZoomQuadraTree> (tile_count),
                                               Kovo::Set<COVER_TILE_KEY> (tile_count)};
  auto &tiles = ret.mFinalFreeSpaceCoverZoomQuadraTree;
  auto &index = ret.mFinalFreeSpaceCoverZoomQuadraTreeIndex;
  for (LENGTH i = 0; i < zoom.length (); i++) {
    for (__int64 k = 0; k < zoom[i].mKCount; k++) {
      for (__int64 j = 0; j < zoom[i].mJCount; j++) {
        // The key is ordered level, row, column, but the record below takes the column before the
        // row.
        const COVER_TILE_KEY key = {i, k, j};
        LENGTH slot = index.map (key);
        if (slot == Kovo::VAR_NONE) {
          slot = tiles.add ();
          tiles.get (slot) = NDS_mFinalFreeSpaceCoverZoomQuadraTree {i, j, k, Kovo::VAR_NONE, false};
          index.add (key, slot);
        }
        // Levels are built in ascending order, so a parent is already indexed when its children
        // look it up. Column 5, row 3 of level 2 finds column 2, row 1 of level 1. Level 0 asks
        // for level -1, which is never added, and so keeps VAR_NONE.
        const LENGTH parent = index.map (COVER_TILE_KEY {i - 1, k / 2, j / 2});
        if (parent != Kovo::VAR_NONE)
          tiles.get (slot).mParent = parent;
      }
    }
  }
  // With no levels this is -1, but the tile list is then empty too and neither loop below runs.
  const LENGTH finest_level = zoom.length () - 1;
  const __int64 side = setting.mFreeSpaceCoverImageTilesWidth;
  for (auto &i : tiles) {
    if (i.mLevel != finest_level)
      continue;
    // Tile origins are applied to the cover unscaled, so the last level must have the cover's own
    // pixel grid: with side 256, column 3 starts at cover pixel 768.
    if (cover_block_covered (image, cover_tile_origin (i.mColumn, side), cover_tile_origin (i.mRow, side), side))
      i.mCovered = true;
  }
  // Positions ascend with the level, so walking them backwards visits every
  // level after all finer ones, as the level-by-level spread does.
  for (LENGTH i = tiles.length () - 1; i >= 0; i--) {
    const NDS_mFinalFreeSpaceCoverZoomQuadraTree &tile = tiles.get (i);
    if (tile.mCovered && tile.mParent != Kovo::VAR_NONE)
      tiles.get (tile.mParent).mCovered = true;
  }
  return ret;
}

void compute_cover_whole_image (COVER_LEVEL_IMAGE &whole, const COVER_IMAGE &image) {
  const auto source = image.layout ();
  // The target needs its size before its layout is read. Rows are then copied singly, because the
  // two images may differ in row step and offset.
  whole.load_data ({source.mCX, source.mCY});
  const auto target = whole.layout ();
  for (LENGTH y = 0; y < source.mCY; y++)
    std::memcpy (target.mAddress + y * target.mCW + target.mCK, source.mAddress + y * source.mCW + source.mCK,
                 std::size_t (source.mCX) * sizeof (*source.mAddress));
}

void compute_cover_tile_image (COVER_LEVEL_IMAGE &tile, const COVER_LEVEL_IMAGE &level, const __int64 &x0,
                               const __int64 &y0, const __int64 &side) {
  tile.load_data ({side, side});
  const auto target = tile.layout ();
  const auto source = level.layout ();
  // One test for the whole tile decides between plain row copies and checked pixel reads.
  const bool inside = cover_block_inside (x0, y0, side, source.mCX, source.mCY);
  for (__int64 dy = 0; dy < side; dy++) {
    Kovo::Array<unsigned char, Kovo::ARGC<4>> *const row = target.mAddress + dy * target.mCW + target.mCK;
    if (inside) {
      std::memcpy (row, source.mAddress + (y0 + dy) * source.mCW + source.mCK + x0, std::size_t (side) * sizeof (*row));
    } else {
      for (__int64 dx = 0; dx < side; dx++)
        row[dx] = level.get (x0 + dx, y0 + dy);
    }
    // Rescaling can leave partial alpha at the edges. An alpha of 1 becomes 255 and 0 stays 0,
    // while the colour bytes are kept.
    for (__int64 dx = 0; dx < side; dx++)
      row[dx][3] = row[dx][3] != 0 ? 255 : 0;
  }
}

void compute_write_cover_tile (const Kovo::String<char> &cover_folder, const NDS_mSetting &setting,
                               const Kovo::Array<COVER_LEVEL_IMAGE, Kovo::ARGC<-2>> &levels,
                               const NDS_mFinalFreeSpaceCoverZoomQuadraTree &tile) {
  if (!tile.mCovered)
    return;
  const __int64 side = setting.mFreeSpaceCoverImageTilesWidth;
  COVER_LEVEL_IMAGE image;
  compute_cover_tile_image (image, levels[tile.mLevel], cover_tile_origin (tile.mColumn, side),
                            cover_tile_origin (tile.mRow, side), side);
  // The level number is appended directly, so cover_folder must end with a separator. Level 3,
  // column 5, row 2 becomes "3/5/2.png" below it.
  const Kovo::String<char> column_folder =
      Kovo::String<char>::make (cover_folder, LENGTH (tile.mLevel), Kovo::Plain<char> ("/"), LENGTH (tile.mColumn));
  Kovo::FileSystemProc::build_directory (column_folder);
  const Kovo::String<char> path =
      Kovo::String<char>::make (column_folder, Kovo::Plain<char> ("/"), LENGTH (tile.mRow), Kovo::Plain<char> (".png"));
  ImageProc::compute_image_save (image, path, setting.mTextureImageCompress);
}

void compute_write_cover_png (const Kovo::String<char> &cover_png, const Kovo::String<char> &cover_folder,
                              const NDS_mSetting &setting, const COVER_IMAGE &image,
                              const COVER_ZOOM_RANK &zoom, const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE &tree) {
  const Kovo::TimePoint begin = Kovo::TimePoint::now ();
  const LENGTH level_count = zoom.length ();
  Kovo::Array<COVER_LEVEL_IMAGE, Kovo::ARGC<-2>> levels (level_count);
  // The last level is the cover at its own size, which a resize would only
  // copy: the whole image is made there, so the largest image exists once.
  COVER_LEVEL_IMAGE apart;
  // The count is tested first so that an empty zoom list never reads element -1; the whole image
  // then goes to apart.
  const bool last_is_whole = level_count > 0 && zoom[level_count - 1].mResolution == image.width ();
  COVER_LEVEL_IMAGE &whole = last_is_whole ? levels[level_count - 1] : apart;
  compute_cover_whole_image (whole, image);
  ImageProc::compute_image_save (whole, cover_png, setting.mTextureImageCompress);
  for (LENGTH i = 0; i < level_count; i++) {
    // The slot is recognised by its address, as loading it again would discard the picture the
    // other levels are made from.
    if (&levels[i] == &whole)
      continue;
    levels[i].load_data (zoom[i].mResolution);
    ImageProc::compute_image_rescale (levels[i], whole);
  }
  const auto &tiles = tree.mFinalFreeSpaceCoverZoomQuadraTree;
  // All level images are finished by now, and the jobs only read them, so they share them without
  // locking.
  run_pool (
      setting.mThreadConcurrency, tiles.length (),
      [&] (const __int64 &item) { compute_write_cover_tile (cover_folder, setting, levels, tiles.get (item)); },
      PoolLines {false, &begin});
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
