#include "pavix_skybox/final_free_space/cover_tiles.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

LENGTH cover_tile_count (const COVER_ZOOM_RANK &zoom) {
  LENGTH ret = 0;
  for (LENGTH i = 0; i < zoom.length (); i++) {
    const __int64 r1x = Kovo::_MAX_ (zoom[i].mJCount, __int64 (0));
    const __int64 r2x = Kovo::_MAX_ (zoom[i].mKCount, __int64 (0));
    __int64 r3x = 0;
    const bool r4x = !__builtin_mul_overflow (r1x, r2x, &r3x) && !__builtin_add_overflow (ret, r3x, &ret);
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

bool cover_block_inside (const __int64 &x0, const __int64 &y0, const __int64 &side, const LENGTH &cx,
                         const LENGTH &cy) {
  return x0 >= 0 && y0 >= 0 && side <= cx && side <= cy && x0 <= cx - side && y0 <= cy - side;
}

bool cover_block_covered (const COVER_IMAGE &image, const __int64 &x0, const __int64 &y0, const __int64 &side) {
  const auto r1x = image.layout ();
  if (!cover_block_inside (x0, y0, side, r1x.mCX, r1x.mCY)) {
    bool ret = false;
    for (__int64 dy = 0; dy < side; dy++)
      for (__int64 dx = 0; dx < side; dx++) {
        const bool r2x = image.get (x0 + dx, y0 + dy)[3] != 0;
        ret = ret || r2x;
      }
    return ret;
  }
  for (__int64 dy = 0; dy < side; dy++) {
    const Kovo::Array<unsigned char, Kovo::ARGC<4>> *const r2x = r1x.mAddress + (y0 + dy) * r1x.mCW + r1x.mCK + x0;
    for (__int64 dx = 0; dx < side; dx++)
      if (r2x[dx][3] != 0)
        return true;
  }
  return false;
}

FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE compute_cover_quadra_tree (const NDS_mSetting &mSetting,
                                                                  const COVER_ZOOM_RANK &zoom,
                                                                  const COVER_IMAGE &image) {
  const LENGTH r1x = cover_tile_count (zoom);
  FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE ret {Kovo::ArrayList<NDS_mFinalFreeSpaceCoverZoomQuadraTree> (r1x),
                                               Kovo::Set<COVER_TILE_KEY> (r1x)};
  auto &rax = ret.mFinalFreeSpaceCoverZoomQuadraTree;
  auto &rbx = ret.mFinalFreeSpaceCoverZoomQuadraTreeIndex;
  for (LENGTH i = 0; i < zoom.length (); i++) {
    for (__int64 k = 0; k < zoom[i].mKCount; k++) {
      for (__int64 j = 0; j < zoom[i].mJCount; j++) {
        const COVER_TILE_KEY r2x = {i, k, j};
        LENGTH ix = rbx.map (r2x);
        if (ix == Kovo::VAR_NONE) {
          ix = rax.add ();
          rax.get (ix) = NDS_mFinalFreeSpaceCoverZoomQuadraTree {i, j, k, Kovo::VAR_NONE, false};
          rbx.add (r2x, ix);
        }
        const LENGTH iy = rbx.map (COVER_TILE_KEY {i - 1, k / 2, j / 2});
        if (iy != Kovo::VAR_NONE)
          rax.get (ix).mParent = iy;
      }
    }
  }
  const LENGTH r3x = zoom.length () - 1;
  const __int64 r4x = mSetting.mFreeSpaceCoverImageTilesWidth;
  for (auto &i : rax) {
    if (i.mLevel != r3x)
      continue;
    if (cover_block_covered (image, cover_tile_origin (i.mColumn, r4x), cover_tile_origin (i.mRow, r4x), r4x))
      i.mCovered = true;
  }
  // Positions ascend with the level, so walking them backwards visits every
  // level after all finer ones, as the level-by-level spread does.
  for (LENGTH i = rax.length () - 1; i >= 0; i--) {
    const NDS_mFinalFreeSpaceCoverZoomQuadraTree &r5x = rax.get (i);
    if (r5x.mCovered && r5x.mParent != Kovo::VAR_NONE)
      rax.get (r5x.mParent).mCovered = true;
  }
  return ret;
}

void compute_cover_whole_image (COVER_LEVEL_IMAGE &whole, const COVER_IMAGE &image) {
  const auto r1x = image.layout ();
  whole.load_data ({r1x.mCX, r1x.mCY});
  const auto r2x = whole.layout ();
  for (LENGTH y = 0; y < r1x.mCY; y++)
    std::memcpy (r2x.mAddress + y * r2x.mCW + r2x.mCK, r1x.mAddress + y * r1x.mCW + r1x.mCK,
                 std::size_t (r1x.mCX) * sizeof (*r1x.mAddress));
}

void compute_cover_tile_image (COVER_LEVEL_IMAGE &tile, const COVER_LEVEL_IMAGE &level, const __int64 &x0,
                               const __int64 &y0, const __int64 &side) {
  tile.load_data ({side, side});
  const auto r1x = tile.layout ();
  const auto r2x = level.layout ();
  const bool r3x = cover_block_inside (x0, y0, side, r2x.mCX, r2x.mCY);
  for (__int64 dy = 0; dy < side; dy++) {
    Kovo::Array<unsigned char, Kovo::ARGC<4>> *const r4x = r1x.mAddress + dy * r1x.mCW + r1x.mCK;
    if (r3x) {
      std::memcpy (r4x, r2x.mAddress + (y0 + dy) * r2x.mCW + r2x.mCK + x0, std::size_t (side) * sizeof (*r4x));
    } else {
      for (__int64 dx = 0; dx < side; dx++)
        r4x[dx] = level.get (x0 + dx, y0 + dy);
    }
    for (__int64 dx = 0; dx < side; dx++)
      r4x[dx][3] = r4x[dx][3] != 0 ? 255 : 0;
  }
}

void compute_write_cover_tile (const Kovo::String<char> &cover_folder, const NDS_mSetting &mSetting,
                               const Kovo::Array<COVER_LEVEL_IMAGE, Kovo::ARGC<-2>> &levels,
                               const NDS_mFinalFreeSpaceCoverZoomQuadraTree &tile) {
  if (!tile.mCovered)
    return;
  const __int64 side = mSetting.mFreeSpaceCoverImageTilesWidth;
  COVER_LEVEL_IMAGE image;
  compute_cover_tile_image (image, levels[tile.mLevel], cover_tile_origin (tile.mColumn, side),
                            cover_tile_origin (tile.mRow, side), side);
  const Kovo::String<char> column_folder =
      Kovo::String<char>::make (cover_folder, LENGTH (tile.mLevel), Kovo::Plain<char> ("/"), LENGTH (tile.mColumn));
  Kovo::FileSystemProc::build_directory (column_folder);
  const Kovo::String<char> path =
      Kovo::String<char>::make (column_folder, Kovo::Plain<char> ("/"), LENGTH (tile.mRow), Kovo::Plain<char> (".png"));
  ImageProc::compute_image_save (image, path, mSetting.mTextureImageCompress);
}

void compute_write_cover_png (const Kovo::String<char> &cover_png, const Kovo::String<char> &cover_folder,
                              const NDS_mSetting &mSetting, const COVER_IMAGE &image,
                              const COVER_ZOOM_RANK &zoom, const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE &tree) {
  const Kovo::TimePoint begin = Kovo::TimePoint::now ();
  const LENGTH n = zoom.length ();
  Kovo::Array<COVER_LEVEL_IMAGE, Kovo::ARGC<-2>> levels (n);
  // The last level is the cover at its own size, which a resize would only
  // copy: the whole image is made there, so the largest image exists once.
  COVER_LEVEL_IMAGE apart;
  const bool last_is_whole = n > 0 && zoom[n - 1].mResolution == image.width ();
  COVER_LEVEL_IMAGE &whole = last_is_whole ? levels[n - 1] : apart;
  compute_cover_whole_image (whole, image);
  ImageProc::compute_image_save (whole, cover_png, mSetting.mTextureImageCompress);
  for (LENGTH i = 0; i < n; i++) {
    if (&levels[i] == &whole)
      continue;
    levels[i].load_data (zoom[i].mResolution);
    ImageProc::compute_image_rescale (levels[i], whole);
  }
  const auto &tiles = tree.mFinalFreeSpaceCoverZoomQuadraTree;
  run_pool (
      mSetting.mThreadConcurrency, tiles.length (),
      [&] (const __int64 &item) { compute_write_cover_tile (cover_folder, mSetting, levels, tiles.get (item)); },
      PoolLines {false, &begin});
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
