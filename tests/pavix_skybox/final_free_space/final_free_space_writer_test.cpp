// The written cells of the free-space grid and their CSV and OBJ texts, over
// hand-made grids whose bytes are worked out in the tests.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "pavix_skybox/final_free_space/final_free_space_writer.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text_lines.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::FinalFreeSpaceProcess::Private;

constexpr double INFINITE = std::numeric_limits<double>::infinity ();

// 64 KiB is ample for every text built here; the tests on buffer limits lower it further
// themselves.
NDS_mSetting writer_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mFileWriterBufferSize = 65536;
  return ret;
}

// mNeighbor and mDiagonal hold zero-based positions in the grid, not the one-based numbers seen in
// the files. Nothing mirrors a link, so a test must list it at both cells if it wants both.
struct Cell {
  double mX, mY, mHeight, mCameraDistance, mDistance;
  std::vector<__int64> mNeighbor, mDiagonal;
};

// The writers read cells by position only; the key index stays empty.
FINAL_FREE_SPACE grid_of (const std::vector<Cell> &cells) {
  FINAL_FREE_SPACE ret;
  for (const Cell &c : cells) {
    NDS_mFinalFreeSpace &cell = ret.mFinalFreeSpace.get (ret.mFinalFreeSpace.add ());
    // The third coordinate is the same for every cell and does not show up as a height in the
    // expected texts: the written height comes from mHeight.
    cell.mCenter = Kovo::Vector<double> (c.mX, c.mY, 1.44, 1);
    cell.mHeight = c.mHeight;
    cell.mCameraDistance = c.mCameraDistance;
    cell.mDistance = c.mDistance;
    for (const __int64 &q : c.mNeighbor)
      cell.mNeighbor.add (q);
    for (const __int64 &q : c.mDiagonal)
      cell.mDiagonal.add (q);
  }
  return ret;
}

// The order, its console lines kept from the test's output.
FINAL_FREE_SPACE_ORDER order_of (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid) {
  // Captures until the function returns, so the lines printed while the order is computed are
  // swallowed.
  kovo_test::StdoutCapture out;
  return compute_final_free_space_order (setting, grid);
}

using kovo_test::list_of;

std::string text_of (const Kovo::TextWriter<unsigned char> &writer) { return kovo_test::writer_text (writer); }

// Five cells: 0 with two 4-neighbours (1, written, and 2, beyond the limit)
// and the diagonal 3; 4 a seed without links.
std::vector<Cell> five_cells () {
  // The limit is 20, so cell 2 at 25.0 drops out for its distance although it has a link, and cell
  // 4 drops out for having no link although its distance is 0. Cell 3 is one step of 0.36 away on
  // both axes, hence 0.36 times the square root of 2, and hangs on its diagonal link alone.
  return {
      {1.08, -2.16, 0.012, 0.412, 0.0, {1, 2}, {3}},
      {1.44, -2.16, 0.25, 0.5, 0.36, {0}, {}},
      {0.72, -2.16, 0.1, 0.75, 25.0, {0}, {}},
      {1.44, -1.8, -0.1, 1.25, 0.5091168824543142, {}, {0}},
      {0.0, 0.0, 0.3, 0.06, 0.0, {}, {}},
  };
}

TEST (FinalFreeSpaceWriter, OrderTakesLinkedCellsWithinTheLimit) {
  const FINAL_FREE_SPACE grid = grid_of (five_cells ());
  kovo_test::StdoutCapture out;
  // Called directly instead of through order_of, because the printed lines are checked here.
  const FINAL_FREE_SPACE_ORDER order = compute_final_free_space_order (writer_setting (), grid);
  ASSERT_EQ (out.text (), "total points count = 5\nrest points count = 3 (60%)\n");
  // Maps a written row to its cell: the third row is cell 3.
  EXPECT_EQ (list_of (order.mFinalFreeSpaceOrder), (std::vector<__int64> {0, 1, 3}));
  // The way back, from a cell to its one-based row number, with -1 for a cell that is not written.
  // Cells 2 and 4 get -1, and cell 3 gets 3.
  EXPECT_EQ (list_of (order.mFinalFreeSpaceOrderInverse), (std::vector<__int64> {1, 2, -1, 3, -1}));
}

TEST (FinalFreeSpaceWriter, OrderLeavesOutDistancesAtOrBeyondTheLimit) {
  // Linked pairs at the limit, just below it, and never reached.
  const FINAL_FREE_SPACE grid =
      grid_of ({{0, 0, 0, 0, 20.0, {1}, {}}, {0, 0, 0, 0, 20.0, {0}, {}}, {0, 0, 0, 0, 19.999, {3}, {}},
                {0, 0, 0, 0, INFINITE, {2}, {}}});
  const FINAL_FREE_SPACE_ORDER order = order_of (writer_setting (), grid);
  // A distance equal to the limit is already out, 19.999 is in. Cell 2 stays although its only
  // partner, cell 3, is left out: a link counts even when it leads to an unwritten cell.
  EXPECT_EQ (list_of (order.mFinalFreeSpaceOrder), (std::vector<__int64> {2}));
}

TEST (FinalFreeSpaceWriter, PercentIsCutToOneDecimal) {
  struct Case {
    LENGTH mTotal, mRest;
    std::string mLine;
  };
  // 1 of 3 is 33.33... and prints as 33.3, 2 of 3 is 66.66... and prints as 66.7. Whole
  // percentages show no decimal, and an empty grid prints 0% although there is nothing to divide
  // by.
  for (const Case &c : {Case {1000, 300, "rest points count = 300 (30%)\n"}, Case {3, 1, "rest points count = 1 (33.3%)\n"},
                        Case {3, 2, "rest points count = 2 (66.7%)\n"}, Case {7, 7, "rest points count = 7 (100%)\n"},
                        Case {0, 0, "rest points count = 0 (0%)\n"}}) {
    // The first rest cells are reached and carry a link, which is all the order asks.
    std::vector<Cell> cells (std::size_t (c.mTotal), Cell {0, 0, 0, 0, INFINITE, {}, {}});
    for (LENGTH i = 0; i < c.mRest; i++) {
      cells[std::size_t (i)].mDistance = 1.0;
      // The cell links to itself, which is enough because only the presence of a link matters, not
      // where it leads.
      cells[std::size_t (i)].mNeighbor = {i};
    }
    const FINAL_FREE_SPACE grid = grid_of (cells);
    kovo_test::StdoutCapture out;
    compute_final_free_space_order (writer_setting (), grid);
    EXPECT_EQ (out.text (), "total points count = " + std::to_string (c.mTotal) + "\n" + c.mLine);
  }
}

TEST (FinalFreeSpaceWriter, CsvRowsOfTheWrittenCells) {
  // A row holds x, y, height and camera distance, then four slots for neighbours and four for
  // diagonals, with -1 in the unused ones. Links are translated from grid positions to row
  // numbers, so cell 1's neighbour 0 is written as 1. mDistance only decides which cells are
  // written and is not a field itself.
  const FINAL_FREE_SPACE grid = grid_of (five_cells ());
  const FINAL_FREE_SPACE_ORDER order = order_of (writer_setting (), grid);
  // Cell 0's neighbour 2 lies beyond the limit: one number, then three -1.
  EXPECT_EQ (text_of (final_free_space_csv_text (grid, order)),
             "1.08 -2.16 0.012 0.412 2 -1 -1 -1 3 -1 -1 -1 \r\n"
             "1.44 -2.16 0.25 0.5 1 -1 -1 -1 -1 -1 -1 -1 \r\n"
             "1.44 -1.8 -0.1 1.25 -1 -1 -1 -1 1 -1 -1 -1 \r\n");
}

TEST (FinalFreeSpaceWriter, CsvFieldsAreNarrowedToFloat) {
  // 1.234564999 rounds to 1.23456 at six digits, its nearest float
  // 1.2345650196 to 1.23457. Cell 0 fills all four neighbour slots.
  const FINAL_FREE_SPACE grid = grid_of ({{1.234564999, 123.456789, 1.0 / 3, 1e-7, 0, {4, 3, 2, 1}, {5, 6}},
                                          {0, 0, 0, 0, 0, {0}, {}},
                                          {0, 0, 0, 0, 0, {0}, {}},
                                          {0, 0, 0, 0, 0, {0}, {}},
                                          {0, 0, 0, 0, 0, {0}, {}},
                                          {0, 0, 0, 0, 0, {}, {0}},
                                          {0, 0, 0, 0, 0, {}, {0}}});
  const FINAL_FREE_SPACE_ORDER order = order_of (writer_setting (), grid);
  const std::string text = text_of (final_free_space_csv_text (grid, order));
  // Links keep the order in which the cell lists them: neighbours 4, 3, 2, 1 become 5 4 3 2,
  // unsorted.
  EXPECT_EQ (text.substr (0, text.find ("\r\n") + 2), "1.23457 123.457 0.333333 1e-7 5 4 3 2 6 7 -1 -1 \r\n");
  // The OBJ keeps the double.
  const std::string obj = text_of (final_free_space_obj_text (writer_setting (), grid, order));
  // The search starts at 2 to step over the empty line that opens the OBJ, so the cut falls after
  // the first vertex.
  EXPECT_EQ (obj.substr (0, obj.find ("\r\n", 2) + 2), "\r\nv 1.234564999 123.456789 0.3333333333333\r\n");
}

TEST (FinalFreeSpaceWriter, ObjVerticesThenLinksFromBothEnds) {
  const FINAL_FREE_SPACE grid = grid_of (five_cells ());
  NDS_mSetting setting = writer_setting ();
  const FINAL_FREE_SPACE_ORDER order = order_of (setting, grid);
  // Vertices are numbered from 1 in row order, and link lines use those numbers. Each written cell
  // lists its neighbours, then its diagonals, so a link appears once from each end: "l 1 3" comes
  // from cell 0's diagonal and "l 3 1" from cell 3's. The link to the unwritten cell 2 is dropped,
  // since there is no vertex to name.
  EXPECT_EQ (text_of (final_free_space_obj_text (setting, grid, order)),
             "\r\n"
             "v 1.08 -2.16 0.012\r\n"
             "v 1.44 -2.16 0.25\r\n"
             "v 1.44 -1.8 -0.1\r\n"
             "\r\n"
             "l 1 2\r\n"
             "l 1 3\r\n"
             "l 2 1\r\n"
             "l 3 1\r\n"
             "\r\n");
}

// The OBJ buffer is sized by the written cells when that is below
// mFileWriterBufferSize: the longest number texts and a cell with all eight
// links must still fit it.
TEST (FinalFreeSpaceWriter, ObjRoomHoldsTheLongestLines) {
  // Each value stretches the text in its own way: leading zeros in fixed notation, many digits
  // before the point, and a three-digit exponent, all with a minus sign.
  const double LONGEST_X = -0.000001234567890123;
  const double LONGEST_Y = -123456789012.3;
  const double LONGEST_Z = -1.234567890123e-300;
  // The first cell fills all eight link slots. The eight cells it points to link back, so all nine
  // are written.
  std::vector<Cell> cells = {{LONGEST_X, LONGEST_Y, LONGEST_Z, 1, 0, {1, 2, 3, 4}, {5, 6, 7, 8}}};
  for (__int64 i = 1; i <= 8; i++)
    cells.push_back ({LONGEST_X, LONGEST_Y, LONGEST_Z, 1, 0, {0}, {}});
  const FINAL_FREE_SPACE grid = grid_of (cells);
  const NDS_mSetting setting = writer_setting ();
  const FINAL_FREE_SPACE_ORDER order = order_of (setting, grid);
  const std::string obj = text_of (final_free_space_obj_text (setting, grid, order));
  EXPECT_NE (obj.find ("v -0.0000012345678 -123456789012.3 -1.234567890123e-300\r\n"), std::string::npos) << obj;
  const LENGTH room = WriterPrivate::obj_room (setting, order);
  // The extra 2 matches the writer's own condition for a line end, which wants more than two bytes
  // left.
  EXPECT_LT (LENGTH (obj.size ()) + 2, room);
  // Shows that the size came from the written cells and not from the cap in the setting; otherwise
  // the check above would prove nothing about the estimate.
  EXPECT_LT (room, setting.mFileWriterBufferSize);
}

class FinalFreeSpaceWriterFiles : public kovo_test::TempFolderTest {};

TEST_F (FinalFreeSpaceWriterFiles, NoWrittenCellGivesEmptyFiles) {
  // A seed without links is not written.
  const FINAL_FREE_SPACE grid = grid_of ({{0, 0, 0.3, 0.06, 0.0, {}, {}}});
  // The seed's distance of 0 is within the limit, so only its missing links keep it out. The CSV
  // then has no bytes at all, while the OBJ still has its three line ends.
  const NDS_mSetting setting = writer_setting ();
  kovo_test::StdoutCapture out;
  const FINAL_FREE_SPACE_ORDER order = compute_final_free_space_order (setting, grid);
  ASSERT_EQ (out.text (), "total points count = 1\nrest points count = 0 (0%)\n");
  compute_write_final_free_space_csv (file ("final_freespace.csv"), grid, order);
  compute_write_final_free_space_obj (file ("final_freespace.obj"), setting, grid, order);
  EXPECT_EQ (bytes_of ("final_freespace.csv"), "");
  EXPECT_EQ (bytes_of ("final_freespace.obj"), "\r\n\r\n\r\n");
  // The folder holds the two outputs and nothing else, so no helper file stays behind.
  EXPECT_EQ (names (), (std::vector<std::string> {"final_freespace.csv", "final_freespace.obj"}));
}

TEST_F (FinalFreeSpaceWriterFiles, WritersReplaceTheFiles) {
  const FINAL_FREE_SPACE grid = grid_of (five_cells ());
  const NDS_mSetting setting = writer_setting ();
  kovo_test::write_file (path ("a.csv"), "old text, longer than the new one ............................................");
  const FINAL_FREE_SPACE_ORDER order = order_of (setting, grid);
  compute_write_final_free_space_csv (file ("a.csv"), grid, order);
  compute_write_final_free_space_obj (file ("a.obj"), setting, grid, order);
  // The exact bytes of these texts are fixed by the tests above; here it is enough that the file
  // equals the text built in memory and that nothing of the old content remains.
  EXPECT_EQ (bytes_of ("a.csv"), text_of (final_free_space_csv_text (grid, order)));
  EXPECT_EQ (bytes_of ("a.obj"), text_of (final_free_space_obj_text (setting, grid, order)));
}

TEST_F (FinalFreeSpaceWriterFiles, ObjBufferTooSmallWritesNothing) {
  // The empty text takes 6 bytes, and a line end wants one byte of room beyond it.
  const FINAL_FREE_SPACE grid = grid_of ({});
  NDS_mSetting setting = writer_setting ();
  const FINAL_FREE_SPACE_ORDER order = order_of (setting, grid);
  // Before the third line end the text is 4 bytes long, and 4 + 2 is less than 7, so it fits. With
  // 6 below, 4 + 2 is no longer less than the size and the same line end fails.
  setting.mFileWriterBufferSize = 7;
  compute_write_final_free_space_obj (file ("fits.obj"), setting, grid, order);
  EXPECT_EQ (bytes_of ("fits.obj"), "\r\n\r\n\r\n");
  kovo_test::write_file (path ("kept.obj"), "earlier");
  setting.mFileWriterBufferSize = 6;
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", compute_write_final_free_space_obj (file ("kept.obj"), setting, grid, order));
  // The text is completed before the file is touched, so a failure keeps an existing file as it
  // was and does not create a new one.
  EXPECT_EQ (bytes_of ("kept.obj"), "earlier");
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", compute_write_final_free_space_obj (file ("none.obj"), setting, grid, order));
  EXPECT_EQ (names (), (std::vector<std::string> {"fits.obj", "kept.obj"}));
}

TEST_F (FinalFreeSpaceWriterFiles, ObjBufferFullInsideALineFails) {
  const FINAL_FREE_SPACE grid = grid_of (five_cells ());
  NDS_mSetting setting = writer_setting ();
  const FINAL_FREE_SPACE_ORDER order = order_of (setting, grid);
  // The opening line end takes 2 bytes and the first vertex needs 18 more, so the buffer runs out
  // in the middle of that line. This trips the writer's check on a single write, not the one for
  // line ends.
  setting.mFileWriterBufferSize = 10;
  EXPECT_FAILS ("mWrite < mStream.size ()", compute_write_final_free_space_obj (file ("a.obj"), setting, grid, order));
  // A negative size is not replaced by the size estimated from the cells; it is refused by a check
  // of its own on the buffer length.
  setting.mFileWriterBufferSize = -1;
  EXPECT_FAILS ("len > 0", compute_write_final_free_space_obj (file ("a.obj"), setting, grid, order));
  // Neither failure leaves a file behind, not even an empty one.
  EXPECT_EQ (names (), std::vector<std::string> {});
}

}  // namespace
