// The kept nodes of the free-space grid and their CSV and OBJ texts, over
// small floors whose bytes are worked out in the tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "pavix_skybox/easy_free_space/free_space_writer.h"
#include "tests/support/console_log.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text_lines.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::EasyFreeSpaceProcess::Private;

// Camera height 1.5, ground height 0.25, cells of width 1, a distance limit of 1.
NDS_mEasyPointCloudOption floor_option () { return {1.5, 0.25, 1.0, 1.0}; }

NDS_mSetting large_setting () { return {65536}; }

// (x, y, z, w) to (x, z, y, w), both ways.
EASY_MATRICES axis_matrices () {
  const Kovo::Matrix<double> swap (Kovo::Vector<double> (1, 0, 0, 0), Kovo::Vector<double> (0, 0, 1, 0),
                                   Kovo::Vector<double> (0, 1, 0, 0), Kovo::Vector<double> (0, 0, 0, 1));
  return {swap, swap};
}

// The cells (i, j) for i and j from 0 to 2, i in the outer loop: cell (i, j) makes node 3i + j.
std::vector<EASY_CELL> square () {
  std::vector<EASY_CELL> ret;
  for (__int64 i = 0; i < 3; i++)
    for (__int64 j = 0; j < 3; j++)
      ret.push_back ({i, j});
  return ret;
}

// The grid of the cells, with a wall in the plane x = 1.5 from the ground to
// above the cameras when walled.
EASY_FREE_SPACE grid_of (const NDS_mEasyPointCloudOption &option, const std::vector<EASY_CELL> &cells,
                         const bool &walled = false) {
  EASY_CELLS list;
  for (const EASY_CELL &c : cells)
    list.add (c);
  kovo_test::StdoutCapture out;
  return compute_free_space (option, list, [walled] (const Kovo::Vector<double> &p, const Kovo::Vector<double> &q) {
    return !walled || (p[0] - 1.5) * (q[0] - 1.5) >= 0;
  }, 2);
}

EASY_FREE_SPACE_ORDER order_of (const EASY_FREE_SPACE &grid, const NDS_mEasyPointCloudOption &option) {
  kovo_test::StdoutCapture out;
  return compute_free_space_order (grid, option);
}

using kovo_test::list_of;

std::string text_of (const Kovo::TextWriter<unsigned char> &writer) { return kovo_test::writer_text (writer); }

struct Texts {
  std::string mCsv, mObj;
};

Texts texts_of (const EASY_FREE_SPACE &grid, const NDS_mEasyPointCloudOption &option) {
  const EASY_FREE_SPACE_ORDER order = order_of (grid, option);
  return {text_of (free_space_csv_text (grid, order, axis_matrices ())),
          text_of (free_space_obj_text (large_setting (), grid, order, axis_matrices ()))};
}

LENGTH count_of (const std::string &text, const std::string &part) {
  LENGTH ret = 0;
  for (std::size_t at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
    ret++;
  return ret;
}

// The vertex lines of the square, node by node.
constexpr char SQUARE_VERTICES[] =
    "v 0 0.25 0\r\nv 0 0.25 1\r\nv 0 0.25 2\r\n"
    "v 1 0.25 0\r\nv 1 0.25 1\r\nv 1 0.25 2\r\n"
    "v 2 0.25 0\r\nv 2 0.25 1\r\nv 2 0.25 2\r\n";

TEST (EasyFreeSpaceWriter, TwoCells) {
  const Texts texts = texts_of (grid_of (floor_option (), {{0, 0}, {1, 0}}), floor_option ());
  EXPECT_EQ (texts.mCsv,
             "0 0.25 0 0 -1 -1 2 -1 -1 -1 -1 -1 \r\n"
             "1 0.25 0 0 -1 -1 -1 1 -1 -1 -1 -1 \r\n");
  EXPECT_EQ (texts.mObj, "\r\nv 0 0.25 0\r\nv 1 0.25 0\r\n\r\nl 1 2\r\nl 2 1\r\n\r\n");
}

TEST (EasyFreeSpaceWriter, OpenSquare) {
  const Texts texts = texts_of (grid_of (floor_option (), square ()), floor_option ());
  // The neighbours' output numbers in slot order: (0, +1), (0, -1), (+1, 0),
  // (-1, 0), (+1, +1), (+1, -1), (-1, -1), (-1, +1).
  EXPECT_EQ (texts.mCsv,
             "0 0.25 0 0 2 -1 4 -1 5 -1 -1 -1 \r\n"
             "0 0.25 1 0 3 1 5 -1 6 4 -1 -1 \r\n"
             "0 0.25 2 0 -1 2 6 -1 -1 5 -1 -1 \r\n"
             "1 0.25 0 0 5 -1 7 1 8 -1 -1 2 \r\n"
             "1 0.25 1 0 6 4 8 2 9 7 1 3 \r\n"
             "1 0.25 2 0 -1 5 9 3 -1 8 2 -1 \r\n"
             "2 0.25 0 0 8 -1 -1 4 -1 -1 -1 5 \r\n"
             "2 0.25 1 0 9 7 -1 5 -1 -1 4 6 \r\n"
             "2 0.25 2 0 -1 8 -1 6 -1 -1 5 -1 \r\n");
  EXPECT_EQ (texts.mObj,
             "\r\n" + std::string (SQUARE_VERTICES) +
             "\r\n"
             "l 1 2\r\nl 1 4\r\nl 1 5\r\n"
             "l 2 3\r\nl 2 1\r\nl 2 5\r\nl 2 6\r\nl 2 4\r\n"
             "l 3 2\r\nl 3 6\r\nl 3 5\r\n"
             "l 4 5\r\nl 4 7\r\nl 4 1\r\nl 4 8\r\nl 4 2\r\n"
             "l 5 6\r\nl 5 4\r\nl 5 8\r\nl 5 2\r\nl 5 9\r\nl 5 7\r\nl 5 1\r\nl 5 3\r\n"
             "l 6 5\r\nl 6 9\r\nl 6 3\r\nl 6 8\r\nl 6 2\r\n"
             "l 7 8\r\nl 7 4\r\nl 7 5\r\n"
             "l 8 9\r\nl 8 7\r\nl 8 5\r\nl 8 4\r\nl 8 6\r\n"
             "l 9 8\r\nl 9 6\r\nl 9 5\r\n"
             "\r\n");
}

TEST (EasyFreeSpaceWriter, OrderKeepsLinkedNodesBelowTheLimit) {
  struct Case {
    std::string mName;
    std::vector<EASY_CELL> mCells;
    bool mWalled;
    double mLimit;
    std::vector<__int64> mOrder, mInverse;
  };
  const std::vector<Case> cases = {
      {"open", square (), false, 1.0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"walled", square (), true, 1.0, {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, -1, -1, -1}},
      // Distance 0 is not below a limit of 0.
      {"limit 0", square (), false, 0.0, {}, std::vector<__int64> (9, -1)},
      // The duplicate has no link.
      {"duplicate", {{0, 0}, {0, 0}, {1, 0}}, false, 1.0, {0, 2}, {1, -1, 2}},
      {"none", {}, false, 1.0, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.mName);
    NDS_mEasyPointCloudOption option = floor_option ();
    option.mDistanceLimit = c.mLimit;
    const EASY_FREE_SPACE_ORDER order = order_of (grid_of (option, c.mCells, c.mWalled), option);
    EXPECT_EQ (list_of (order.mEasyFreeSpaceOrder), c.mOrder);
    EXPECT_EQ (list_of (order.mEasyFreeSpaceOrderInverse), c.mInverse);
  }
}

class EasyFreeSpaceWriterLog : public kovo_test::TempFolderTest {};

TEST_F (EasyFreeSpaceWriterLog, CountsOfTheOrder) {
  struct Case {
    std::vector<EASY_CELL> mCells;
    bool mWalled;
    double mLimit;
    std::string mLines;
  };
  for (const Case &c : {Case {square (), false, 1.0, "total points count = 9\nrest points count = 9 (100%)\n"},
                        Case {square (), true, 1.0, "total points count = 9\nrest points count = 6 (66.7%)\n"},
                        Case {square (), false, 0.0, "total points count = 9\nrest points count = 0 (0%)\n"},
                        Case {{}, false, 1.0, "total points count = 0\nrest points count = 0 (0%)\n"}}) {
    NDS_mEasyPointCloudOption option = floor_option ();
    option.mDistanceLimit = c.mLimit;
    const EASY_FREE_SPACE grid = grid_of (option, c.mCells, c.mWalled);
    const std::string log_name = "log" + std::to_string (c.mCells.size ()) + std::to_string (c.mWalled) +
                                 std::to_string (int (c.mLimit));
    const kovo_test::LogCapture log (path (log_name));
    compute_free_space_order (grid, option);
    std::string expected;
    for (std::size_t at = 0; at < c.mLines.size ();) {
      const std::size_t end = c.mLines.find ('\n', at);
      expected += "[*][DEBUG] : " + c.mLines.substr (at, end + 1 - at);
      at = end + 1;
    }
    EXPECT_EQ (kovo_test::masked (log.text ()), expected);
  }
}

TEST (EasyFreeSpaceWriter, TextsOfTheKeptNodes) {
  NDS_mEasyPointCloudOption no_limit = floor_option ();
  no_limit.mDistanceLimit = 0.0;
  // Six kept on one side of the wall: their links only, all nine vertices.
  const Texts walled = texts_of (grid_of (floor_option (), square (), true), floor_option ());
  EXPECT_EQ (count_of (walled.mCsv, "\r\n"), 6);
  EXPECT_EQ (count_of (walled.mObj, "v "), 9);
  EXPECT_EQ (count_of (walled.mObj, "l "), 2 * 11);
  EXPECT_EQ (count_of (walled.mObj, " 7\r\n") + count_of (walled.mObj, " 8\r\n") + count_of (walled.mObj, " 9\r\n"), 0);
  EXPECT_EQ (walled.mCsv.substr (0, walled.mCsv.find ("\r\n") + 2), "0 0.25 0 0 2 -1 4 -1 5 -1 -1 -1 \r\n");
  // Nothing kept: an empty CSV, the vertices without lines.
  const Texts none = texts_of (grid_of (no_limit, square ()), no_limit);
  EXPECT_EQ (none.mCsv, "");
  EXPECT_EQ (none.mObj, "\r\n" + std::string (SQUARE_VERTICES) + "\r\n\r\n");
  // No cells.
  const Texts empty = texts_of (grid_of (floor_option (), {}), floor_option ());
  EXPECT_EQ (empty.mCsv, "");
  EXPECT_EQ (empty.mObj, "\r\n\r\n\r\n");
  // The duplicate of (0, 0) is vertex 2, without lines.
  const Texts duplicate = texts_of (grid_of (floor_option (), {{0, 0}, {0, 0}, {1, 0}}), floor_option ());
  EXPECT_EQ (duplicate.mCsv,
             "0 0.25 0 0 -1 -1 2 -1 -1 -1 -1 -1 \r\n"
             "1 0.25 0 0 -1 -1 -1 1 -1 -1 -1 -1 \r\n");
  EXPECT_EQ (duplicate.mObj, "\r\nv 0 0.25 0\r\nv 0 0.25 0\r\nv 1 0.25 0\r\n\r\nl 1 3\r\nl 3 1\r\n\r\n");
  // The first values: the ground point in the files' frame, then the weight.
  NDS_mEasyPointCloudOption half = floor_option ();
  half.mVoxelWidth = 0.5;
  const Texts corner = texts_of (grid_of (half, {{-1, 2}, {0, 2}}), half);
  EXPECT_EQ (corner.mCsv.substr (0, 14), "-0.5 0.25 1 0 ");
}

TEST (EasyFreeSpaceWriter, NodeBeyondTheLimitShowsAsNoNeighbour) {
  // Node 1 of three in a row is put beyond the limit: its neighbours show -1
  // for it, and only its own OBJ lines lead to them.
  EASY_FREE_SPACE grid = grid_of (floor_option (), {{0, 0}, {1, 0}, {2, 0}});
  grid.mEasyFreeSpace.get (1).mDistance = 2.0;
  const Texts texts = texts_of (grid, floor_option ());
  EXPECT_EQ (texts.mCsv,
             "0 0.25 0 0 -1 -1 -1 -1 -1 -1 -1 -1 \r\n"
             "2 0.25 0 0 -1 -1 -1 -1 -1 -1 -1 -1 \r\n");
  EXPECT_EQ (texts.mObj, "\r\nv 0 0.25 0\r\nv 1 0.25 0\r\nv 2 0.25 0\r\n\r\nl 2 3\r\nl 2 1\r\n\r\n");
}

class EasyFreeSpaceWriterFiles : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    std::filesystem::create_directories (path ("results/laserData"));
    std::filesystem::create_directories (path ("caches/reconstruction"));
  }

  Kovo::String<char> working () const { return Kovo::String<char> (mFolder.c_str ()); }
};

TEST_F (EasyFreeSpaceWriterFiles, FilesOfTheWorkingFolder) {
  const EASY_FREE_SPACE grid = grid_of (floor_option (), {{0, 0}, {1, 0}});
  const EASY_FREE_SPACE_ORDER order = order_of (grid, floor_option ());
  // An older, longer file is replaced.
  kovo_test::write_file (path (FREE_SPACE_CSV), std::string (200, '.'));
  write_free_space_csv (working (), grid, order, axis_matrices ());
  write_free_space_obj (working (), large_setting (), grid, order, axis_matrices ());
  EXPECT_EQ (bytes_of ("results/laserData/final_freespace.csv"),
             "0 0.25 0 0 -1 -1 2 -1 -1 -1 -1 -1 \r\n1 0.25 0 0 -1 -1 -1 1 -1 -1 -1 -1 \r\n");
  EXPECT_EQ (bytes_of ("caches/reconstruction/final_freespace.obj"),
             "\r\nv 0 0.25 0\r\nv 1 0.25 0\r\n\r\nl 1 2\r\nl 2 1\r\n\r\n");
  // No cells: a file of no bytes and one of three empty lines.
  const EASY_FREE_SPACE empty = grid_of (floor_option (), {});
  const EASY_FREE_SPACE_ORDER empty_order = order_of (empty, floor_option ());
  write_free_space_csv (working (), empty, empty_order, axis_matrices ());
  write_free_space_obj (working (), large_setting (), empty, empty_order, axis_matrices ());
  EXPECT_EQ (bytes_of (FREE_SPACE_CSV), "");
  EXPECT_EQ (bytes_of (FREE_SPACE_OBJ), "\r\n\r\n\r\n");
  EXPECT_EQ (names (), (std::vector<std::string> {"caches", "results"}));
}

TEST_F (EasyFreeSpaceWriterFiles, ObjBufferExactlyBigEnough) {
  // The longest number texts and a centre node with eight links; the last
  // line end wants one byte of room beyond the text.
  const double LONGEST = -1.234567890123e-300;
  const NDS_mEasyPointCloudOption option = {1.5, LONGEST, LONGEST, 1.0};
  std::vector<EASY_CELL> cells;
  for (__int64 i = 1; i <= 3; i++)
    for (__int64 j = 1; j <= 3; j++)
      cells.push_back ({i, j});
  const EASY_FREE_SPACE grid = grid_of (option, cells);
  const EASY_FREE_SPACE_ORDER order = order_of (grid, option);
  const std::string text = text_of (free_space_obj_text (large_setting (), grid, order, axis_matrices ()));
  EXPECT_EQ (text.substr (0, 68), "\r\nv -1.234567890123e-300 -1.234567890123e-300 -1.234567890123e-300\r\n");
  NDS_mSetting setting = {LENGTH (text.size ()) + 1};
  write_free_space_obj (working (), setting, grid, order, axis_matrices ());
  EXPECT_EQ (bytes_of (FREE_SPACE_OBJ), text);
  kovo_test::write_file (path (FREE_SPACE_OBJ), "earlier");
  setting.mFileWriterBufferSize--;
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()",
                write_free_space_obj (working (), setting, grid, order, axis_matrices ()));
  EXPECT_EQ (bytes_of (FREE_SPACE_OBJ), "earlier");
}

// A floor of more nodes than a block holds, walled through its middle: the
// texts built on several workers are those of one, and an OBJ room that runs
// out part-way fails on several workers as on one, with the same text.
TEST (EasyFreeSpaceWriter, TextsOnSeveralWorkersAreTheTextsOfOne) {
  std::vector<EASY_CELL> cells;
  for (__int64 i = 0; i < 130; i++)
    for (__int64 j = 0; j < 100; j++)
      if ((i * 31 + j * 17) % 11 != 0)
        cells.push_back ({i, j});
  const EASY_FREE_SPACE grid = grid_of (floor_option (), cells, true);
  const EASY_FREE_SPACE_ORDER order = order_of (grid, floor_option ());
  ASSERT_GT (order.mEasyFreeSpaceOrder.length (), 2 * 4096);
  const NDS_mSetting setting = {LENGTH (1) << 24};
  const std::string csv = text_of (free_space_csv_text (grid, order, axis_matrices (), 1));
  const std::string obj = text_of (free_space_obj_text (setting, grid, order, axis_matrices (), 1));
  for (const __int64 threads : {2, 7}) {
    EXPECT_TRUE (text_of (free_space_csv_text (grid, order, axis_matrices (), threads)) == csv) << threads;
    EXPECT_TRUE (text_of (free_space_obj_text (setting, grid, order, axis_matrices (), threads)) == obj) << threads;
  }
  const auto failure_of = [&] (const NDS_mSetting &small, const __int64 &threads) {
    try {
      free_space_obj_text (small, grid, order, axis_matrices (), threads);
    } catch (const Kovo::Exception &e) {
      return std::string (e.what ());
    }
    return std::string ();
  };
  for (const LENGTH room : {LENGTH (obj.size ()) / 3, LENGTH (obj.size ()) - 1}) {
    const std::string expected = failure_of ({room}, 1);
    EXPECT_EQ (kovo_test::condition_of (expected.c_str ()), "rax.length () + 2 < rax.size ()") << room;
    EXPECT_EQ (failure_of ({room}, 4), expected) << room;
  }
}

}  // namespace
