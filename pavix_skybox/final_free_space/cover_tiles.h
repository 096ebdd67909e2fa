#pragma once
// The cover's tile pyramid: the list of every tile of every level, linked to
// its parent, with the flag that says whether it is written, and the action
// that writes the whole cover and the covered tiles as PNG files.
//
// A tile of the last level is covered when one of its pixels has a non-zero
// alpha byte; a coarser tile is covered when a tile below it is. Coverage is
// counted at the last level only and spread upwards through the parent links.

#include <cstring>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/image/image.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/time_point.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"
#include "pavix_skybox/pool_driver.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

using COVER_TILE_KEY = Kovo::Array<__int64, Kovo::ARGC<3>>;
using COVER_LEVEL_IMAGE = Kovo::Image<Kovo::Array<unsigned char, Kovo::ARGC<4>>>;

// The number of tiles of all levels; a level with a negative count has none.
// The sum sizes the list, so an overflow is refused rather than wrapped.
LENGTH cover_tile_count (const COVER_ZOOM_RANK &zoom);

// The first pixel column (or row) of tile index at side T. Tile counts and
// the side may come from "extras/" unchecked; a position beyond 64 bits is
// refused rather than wrapped.
__int64 cover_tile_origin (const __int64 &index, const __int64 &side);

// Whether the T x T block at (x0, y0) lies inside a cx x cy image.
bool cover_block_inside (const __int64 &x0, const __int64 &y0, const __int64 &side, const LENGTH &cx,
                         const LENGTH &cy);

// Whether a pixel of the block has a non-zero alpha byte. A block that does
// not lie inside the cover is walked through the checked access, which fails
// at its first pixel outside; one inside is read row by row and stops at the
// first covered pixel.
bool cover_block_covered (const COVER_IMAGE &image, const __int64 &x0, const __int64 &y0, const __int64 &side);

// Every tile of every level, level by level, row by row, columns fastest;
// a tile's list position is its number, and its parent is the tile of the
// level above at half its column and row.
FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE compute_cover_quadra_tree (const NDS_mSetting &setting,
                                                                  const COVER_ZOOM_RANK &zoom,
                                                                  const COVER_IMAGE &image);

// The cover as an image of the codec, every pixel copied unchanged.
void compute_cover_whole_image (COVER_LEVEL_IMAGE &whole, const COVER_IMAGE &image);

// Tile (x0, y0) of a level image with alpha forced to 0 or 255. A block that
// does not lie inside the level is copied through the checked access, which
// fails at its first pixel outside.
void compute_cover_tile_image (COVER_LEVEL_IMAGE &tile, const COVER_LEVEL_IMAGE &level, const __int64 &x0,
                               const __int64 &y0, const __int64 &side);

// One tile job: a covered tile is cut from its level image and saved as
// "<level>/<column>/<row>.png" in the cover folder. Jobs of one column
// create the same folder; an existing folder is no failure.
void compute_write_cover_tile (const Kovo::String<char> &cover_folder, const NDS_mSetting &setting,
                               const Kovo::Array<COVER_LEVEL_IMAGE, Kovo::ARGC<-2>> &levels,
                               const NDS_mFinalFreeSpaceCoverZoomQuadraTree &tile);

// Writes the whole cover at cover_png ("results/laserData/cover/final_freespace.png"),
// makes every level image from it, then writes the covered tiles of the
// cover folder ("results/laserData/cover/") on a pool of
// mThreadConcurrency workers, one job per tile, and prints the time taken.
// The whole cover is saved on the calling thread before the pool starts, so
// the codec's lazily built state is made before any worker uses it.
void compute_write_cover_png (const Kovo::String<char> &cover_png, const Kovo::String<char> &cover_folder,
                              const NDS_mSetting &setting, const COVER_IMAGE &image,
                              const COVER_ZOOM_RANK &zoom, const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE &tree);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
