// The cover's tiles: their order and parents, coverage, blended coarse levels, and failures of the action.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/image/image.h"
#include "pavix_skybox/final_free_space/cover_tiles.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using namespace Pavix::FinalFreeSpaceProcess::Private;
using PIXEL = Kovo::Array<unsigned char, Kovo::ARGC<4>>;

// Checks how a cover image is cut into a tree of 256-pixel tiles and written as PNG files. The
// tree is built first, from a zoom table and the cover's alpha, and marks the tiles that hold
// something; the writer then takes that tree with the same table and cover. The tests on the tree
// compare it as a list of short strings, while those on the files write into a temporary folder,
// list what is there and decode single pixels. The zoom table runs from the coarsest level to the
// finest, and a level's place in it is its number.
NDS_mSetting cover_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mThreadConcurrency = 8;
  return ret;
}

COVER_IMAGE transparent_cover (Kovo::LENGTH side) { return COVER_IMAGE (side, side, side, 0); }

// Counts and pixel size are set independently, so a test can build a level whose tiles do not fit
// its pixels.
NDS_mFinalFreeSpaceCoverZoomRank level (__int64 columns, __int64 rows, __int64 width, __int64 height) {
  NDS_mFinalFreeSpaceCoverZoomRank ret;
  ret.mJCount = columns;
  ret.mKCount = rows;
  ret.mResolution = {width, height};
  return ret;
}

COVER_ZOOM_RANK zoom_of (std::initializer_list<NDS_mFinalFreeSpaceCoverZoomRank> levels) {
  COVER_ZOOM_RANK ret (Kovo::LENGTH (levels.size ()));
  Kovo::LENGTH i = 0;
  for (const auto &l : levels)
    ret[i++] = l;
  return ret;
}

// In both tables the counts times 256 give the level's size, as in 4 x 256 = 1024.
COVER_ZOOM_RANK zoom_1024 () { return zoom_of ({level (1, 1, 256, 256), level (2, 2, 512, 512), level (4, 4, 1024, 1024)}); }
COVER_ZOOM_RANK zoom_512 () { return zoom_of ({level (1, 1, 256, 256), level (2, 2, 512, 512)}); }

// "level/column/row" of each tile in list order, with its parent's position and a '*' when covered.
std::vector<std::string> tiles_of (const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE &tree) {
  // For example "2/2/2 ^4*" is the covered tile in column 2, row 2 of level 2, whose parent stands
  // at position 4 of the list.
  std::vector<std::string> ret;
  for (const auto &t : tree.mFinalFreeSpaceCoverZoomQuadraTree)
    ret.push_back (std::to_string (t.mLevel) + "/" + std::to_string (t.mColumn) + "/" + std::to_string (t.mRow) +
                   " ^" + std::to_string (t.mParent) + (t.mCovered ? "*" : ""));
  return ret;
}

class CoverTilesTest : public kovo_test::TempFolderTest {
 protected:
  // Every file under the cover folder, relative to it, sorted.
  std::vector<std::string> cover_files () const {
    std::vector<std::string> ret;
    const std::string root = path ("results/laserData/cover");
    for (const auto &e : std::filesystem::recursive_directory_iterator (root))
      if (e.is_regular_file ())
        ret.push_back (std::filesystem::relative (e.path (), root).string ());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort (ret.begin (), ret.end ());
    return ret;
  }

  // Runs both steps on the same table and cover. A failure in either the tree or the writer comes
  // out of this one call, so a test of the writer's failures needs input that the tree accepts.
  void write (const NDS_mSetting &s, const COVER_IMAGE &cover, const COVER_ZOOM_RANK &zoom) {
    std::filesystem::create_directories (path ("results/laserData/cover"));
    const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE tree = compute_cover_quadra_tree (s, zoom, cover);
    compute_write_cover_png (file ("results/laserData/cover/final_freespace.png"), file ("results/laserData/cover/"), s,
                             cover, zoom, tree);
  }

  // The file decoded as blue, green, red, alpha.
  std::string pixel_of (const std::string &name, Kovo::LENGTH x, Kovo::LENGTH y, Kovo::LENGTH side) {
    Kovo::Image<PIXEL> r;
    r.load_data_file (file ("results/laserData/cover/" + name));
    // These are EXPECT checks because a fatal ASSERT cannot be used in a function that returns a
    // value. The pixel is therefore read even after a size mismatch.
    EXPECT_EQ (r.width ()[0], side) << name;
    EXPECT_EQ (r.width ()[1], side) << name;
    const PIXEL &p = r.get (x, y);
    // std::to_string promotes the bytes to int, so they print as numbers and not as characters.
    return std::to_string (p[0]) + "," + std::to_string (p[1]) + "," + std::to_string (p[2]) + "," + std::to_string (p[3]);
  }
};

// Levels follow each other from coarse to fine, and inside a level the column runs fastest. A
// parent is found by halving column and row: 2/3/2 belongs to column 1, row 1 of level 1, at
// position 1 + 1 * 2 + 1 = 4.
TEST (CoverQuadraTree, ListOrderAndParents) {
  const COVER_IMAGE cover = transparent_cover (1024);
  const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE tree = compute_cover_quadra_tree (cover_setting (), zoom_1024 (), cover);
  const std::vector<std::string> expected = {
      "0/0/0 ^-1",
      "1/0/0 ^0", "1/1/0 ^0", "1/0/1 ^0", "1/1/1 ^0",
      "2/0/0 ^1", "2/1/0 ^1", "2/2/0 ^2", "2/3/0 ^2",
      "2/0/1 ^1", "2/1/1 ^1", "2/2/1 ^2", "2/3/1 ^2",
      "2/0/2 ^3", "2/1/2 ^3", "2/2/2 ^4", "2/3/2 ^4",
      "2/0/3 ^3", "2/1/3 ^3", "2/2/3 ^4", "2/3/3 ^4",
  };
  EXPECT_EQ (tiles_of (tree), expected);
  // The index maps (level, row, column) to the position.
  const auto &index = tree.mFinalFreeSpaceCoverZoomQuadraTreeIndex;
  // 1 + 4 + 16 tiles.
  EXPECT_EQ (index.length (), 21);
  // The row comes before the column in the key, unlike in the strings above. Row 2, column 3 of
  // level 2 is at 1 + 4 + 2 * 4 + 3 = 16; swapped, it would be 19.
  EXPECT_EQ (index.map (COVER_TILE_KEY {2, 2, 3}), 16);
  EXPECT_EQ (index.map (COVER_TILE_KEY {1, 1, 0}), 3);
  // A copy holds the same entries in storage of its own.
  FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE copy = tree;
  copy.mFinalFreeSpaceCoverZoomQuadraTree.get (0).mCovered = true;
  EXPECT_FALSE (tree.mFinalFreeSpaceCoverZoomQuadraTree.get (0).mCovered);
}

TEST (CoverQuadraTree, CoverageSpreadsUpwards) {
  COVER_IMAGE cover = transparent_cover (1024);
  // Alpha alone decides: a coloured pixel of alpha 0 covers nothing.
  cover.get (1023, 0) = PIXEL {9, 9, 9, 0};
  // 700 / 256 and 600 / 256 both round down to 2, so the pixel lies in tile 2/2/2. Its parent
  // 1/1/1 and the root are covered through it, and an alpha of 1 is enough.
  cover.get (700, 600) = PIXEL {0, 0, 0, 1};
  const std::vector<std::string> t = tiles_of (compute_cover_quadra_tree (cover_setting (), zoom_1024 (), cover));
  std::vector<std::string> covered;
  for (const auto &i : t)
    if (i.back () == '*')
      covered.push_back (i);
  EXPECT_EQ (covered, (std::vector<std::string> {"0/0/0 ^-1*", "1/1/1 ^0*", "2/2/2 ^4*"}));
}

TEST (CoverQuadraTree, LastLevelBeyondTheCoverFails) {
  const COVER_IMAGE cover = transparent_cover (512);
  // The third column would start at x = 512, just past the last pixel at 511. The next check does
  // the same with a third row. The cover is fully transparent, so the failure does not depend on
  // finding a covered pixel.
  EXPECT_FAILS ("x >= 0 && x < mCX",
                compute_cover_quadra_tree (cover_setting (), zoom_of ({level (3, 2, 768, 512)}), cover));
  EXPECT_FAILS ("y >= 0 && y < mCY",
                compute_cover_quadra_tree (cover_setting (), zoom_of ({level (2, 3, 512, 768)}), cover));
  // Levels with no or negative counts have no tiles.
  EXPECT_EQ (tiles_of (compute_cover_quadra_tree (cover_setting (), zoom_of ({level (-2, -3, 0, 0)}), cover)).size (), 0u);
  EXPECT_EQ (tiles_of (compute_cover_quadra_tree (cover_setting (), COVER_ZOOM_RANK (), cover)).size (), 0u);
}

TEST_F (CoverTilesTest, OneColouredPixelWritesOneTilePerLevel) {
  COVER_IMAGE cover = transparent_cover (1024);
  // The pixel covers the first tile of each of the three levels. The other 18 tiles stay empty and
  // get no file.
  cover.get (0, 0) = PIXEL {10, 20, 30, 255};
  kovo_test::StdoutCapture out;
  write (cover_setting (), cover, zoom_1024 ());
  const std::string text = out.text ();
  EXPECT_EQ (cover_files (), (std::vector<std::string> {"0/0/0.png", "1/0/0.png", "2/0/0.png", "final_freespace.png"}));
  EXPECT_EQ (pixel_of ("2/0/0.png", 0, 0, 256), "10,20,30,255");
  EXPECT_EQ (pixel_of ("2/0/0.png", 1, 0, 256), "0,0,0,0");
  EXPECT_EQ (pixel_of ("final_freespace.png", 0, 0, 1024), "10,20,30,255");
  EXPECT_NE (text.find ("time costs : "), std::string::npos) << text;
}

TEST_F (CoverTilesTest, TransparentCoverWritesNoTile) {
  write (cover_setting (), transparent_cover (1024), zoom_1024 ());
  // Even the root tile is left out when nothing is covered, but the image of the full cover is
  // written regardless.
  EXPECT_EQ (cover_files (), (std::vector<std::string> {"final_freespace.png"}));
}

TEST_F (CoverTilesTest, CoarseLevelsBlendAndForceAlpha) {
  // 512 x 512: level 0 is the cover shrunk to 256 x 256, level 1 the cover itself.
  COVER_IMAGE cover = transparent_cover (512);
  cover.get (0, 0) = PIXEL {200, 100, 40, 255};
  // This pixel shrinks into x = 3 of level 0, clear of the two pixels checked there. Its alpha of
  // 7 shows below where alpha is kept and where it is forced.
  cover.get (6, 0) = PIXEL {1, 2, 3, 7};
  write (cover_setting (), cover, zoom_512 ());
  EXPECT_EQ (cover_files (), (std::vector<std::string> {"0/0/0.png", "1/0/0.png", "final_freespace.png"}));
  // A 2 x 2 mean with three empty pixels: darker colour, alpha 255.
  EXPECT_EQ (pixel_of ("0/0/0.png", 0, 0, 256), "50,25,10,255");
  EXPECT_EQ (pixel_of ("0/0/0.png", 1, 0, 256), "0,0,0,0");
  EXPECT_EQ (pixel_of ("1/0/0.png", 0, 0, 256), "200,100,40,255");
  EXPECT_EQ (pixel_of ("1/0/0.png", 6, 0, 256), "1,2,3,255");
  // The whole cover keeps every byte.
  EXPECT_EQ (pixel_of ("final_freespace.png", 6, 0, 512), "1,2,3,7");
}

TEST_F (CoverTilesTest, LastLevelSmallerThanTheCover) {
  // A table read from extras may stop short of the cover: every level is then resized from it.
  COVER_IMAGE cover = transparent_cover (512);
  cover.get (0, 0) = PIXEL {200, 100, 40, 255};
  write (cover_setting (), cover, zoom_of ({level (1, 1, 256, 256)}));
  EXPECT_EQ (cover_files (), (std::vector<std::string> {"0/0/0.png", "final_freespace.png"}));
  // The same values as for level 0 of the two-level table: the halving does not depend on a finer
  // level being listed.
  EXPECT_EQ (pixel_of ("0/0/0.png", 0, 0, 256), "50,25,10,255");
  EXPECT_EQ (pixel_of ("final_freespace.png", 0, 0, 512), "200,100,40,255");
}

TEST_F (CoverTilesTest, EveryTileOnManyWorkers) {
  COVER_IMAGE cover = transparent_cover (1024);
  cover.fill (PIXEL {5, 6, 7, 255});
  NDS_mSetting s = cover_setting ();
  s.mThreadConcurrency = 16;
  write (s, cover, zoom_1024 ());
  // 21 tiles and the image of the full cover.
  EXPECT_EQ (cover_files ().size (), 22u);
  // The last pixel of the last tile is the cover's own corner, 3 * 256 + 255 = 1023. With one
  // colour throughout, blending changes nothing, so the coarser tile below must show the same
  // bytes.
  EXPECT_EQ (pixel_of ("2/3/3.png", 255, 255, 256), "5,6,7,255");
  EXPECT_EQ (pixel_of ("1/1/0.png", 0, 0, 256), "5,6,7,255");
}

TEST_F (CoverTilesTest, FailuresOfTheAction) {
  COVER_IMAGE cover = transparent_cover (512);
  // x = 300 lies in column 1 of the finer level, which covers its parent 0/0/0. Without a covered
  // pixel that parent would not be written, and its 256-pixel tile would never run past the 128
  // pixels of its level.
  cover.get (300, 0) = PIXEL {1, 1, 1, 255};
  // A level whose tiles reach beyond its pixels fails in its job, and the failure leaves the action.
  EXPECT_FAILS ("x >= 0 && x < mCX", write (cover_setting (), cover, zoom_of ({level (1, 1, 128, 128), level (2, 2, 512, 512)})));
  NDS_mSetting s = cover_setting ();
  s.mThreadConcurrency = 0;
  EXPECT_FAILS ("count > 0", write (s, cover, zoom_512 ()));
  // A cover without pixels cannot be made an image.
  EXPECT_FAILS ("cx_ * cy_ > 0", write (cover_setting (), COVER_IMAGE (0, 0, 0, 0), COVER_ZOOM_RANK ()));
}

}  // namespace
