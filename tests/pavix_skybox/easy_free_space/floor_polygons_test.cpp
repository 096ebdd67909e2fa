// The walkable floor: the option numbers, the axis matrices, the polygons of the option file, their ear
// clipping and the cells their triangles cover, with what each step refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/easy_free_space/floor_polygons.h"
#include "tests/support/console_log.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::EasyFreeSpaceProcess::Private;
using VECTOR = Kovo::Vector<double>;

// Decimal text is read to within a few units of the 14th digit, not to the nearest double.
constexpr double READ_TOLERANCE = 1e-12;
// Every ordered comparison with NaN is false, so a check written as "value >= limit" refuses it.
// The option text cannot give a NaN, so the tests put this one into records and corners directly.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN ();
constexpr double INF = std::numeric_limits<double>::infinity ();

// The buffer takes the bytes together with their count, so the length comes from the string and
// not from a terminating zero.
Kovo::JsonParser parse (const std::string &text) {
  return Kovo::JsonParser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ())));
}

// A corner on the floor in the internal frame, where the first two axes span the floor and the
// third is the height. In the option file the floor lies in x and z instead.
struct XY {
  double mX;
  double mY;
};

// The corners lie at height 0 and have a fourth component of 1, which marks a point and not a
// direction, just as the points read from a file have it.
EASY_POLYGON polygon_of (const std::vector<XY> &points) {
  EASY_POLYGON ret (LENGTH (points.size ()));
  for (LENGTH i = 0; i < ret.size (); i++)
    ret[i] = VECTOR (points[std::size_t (i)].mX, points[std::size_t (i)].mY, 0, 1);
  return ret;
}

// An empty outline keeps its place as a polygon of no corners, so the positions in the list, and
// with them the polygon numbers in the log, stay those of the argument.
EASY_POLYGONS polygons_of (const std::vector<std::vector<XY>> &outlines) {
  EASY_POLYGONS ret (LENGTH (outlines.size ()));
  for (LENGTH i = 0; i < ret.size (); i++)
    ret[i] = polygon_of (outlines[std::size_t (i)]);
  return ret;
}

// Takes the first three entries of each list without checking the length, so a list must have at
// least three. The triangles go in as given, with no turning round and no clipping, which lets a
// test choose the corner order.
EASY_TRIANGLES triangles_of (const std::vector<std::vector<XY>> &corners) {
  EASY_TRIANGLES ret;
  for (const auto &c : corners)
    ret.add (EASY_TRIANGLE {VECTOR (c[0].mX, c[0].mY, 0, 1), VECTOR (c[1].mX, c[1].mY, 0, 1),
                            VECTOR (c[2].mX, c[2].mY, 0, 1)});
  return ret;
}

// Equal within the reading's tolerance, so that points read from text match too.
bool same_point (const VECTOR &a, const VECTOR &b) {
  // The comparison is written as a negated "<=" so that a NaN difference counts as unequal. Two
  // infinities of the same sign are unequal too, since their difference is NaN.
  for (LENGTH k = 0; k < 4; k++)
    if (!(std::fabs (a[k] - b[k]) <= READ_TOLERANCE))
      return false;
  return true;
}

// Each triangle as the numbers of its corners among the points, "6,5,4 2,1,0";
// a corner that is none of them shows as "?".
std::string corners_text (const EASY_TRIANGLES &triangles, const EASY_POLYGON &points) {
  std::string ret;
  for (const EASY_TRIANGLE &t : triangles) {
    for (LENGTH k = 0; k < 3; k++) {
      std::string number = "?";
      // The search does not stop at the first match: if two points coincide, the later number is
      // shown. The expected texts therefore need outlines whose points are all distinct.
      for (LENGTH v = 0; v < points.size (); v++)
        if (same_point (t[k], points[v]))
          number = std::to_string (v);
      // Every triangle ends with a blank, the last one too, so the expected texts end with one,
      // and no triangle at all gives an empty text.
      ret += number + (k < 2 ? "," : " ");
    }
  }
  return ret;
}

// Keeps the order and the duplicates of the list, so a comparison with this text also pins the
// order in which the rows and triangles are visited.
std::string cells_text (const EASY_CELLS &cells) {
  std::string ret;
  for (const EASY_CELL &c : cells)
    ret += "(" + std::to_string (c[0]) + "," + std::to_string (c[1]) + ")";
  return ret;
}

// The other three numbers are the defaults that an option file without them would give: camera
// height 0.2, ground height 0 and distance limit 10.
NDS_mEasyPointCloudOption width (const double &voxel_width) {
  return NDS_mEasyPointCloudOption {0.2, 0, voxel_width, 10};
}

class FloorPolygonsTest : public kovo_test::TempFolderTest {
 protected:
  // Gives a new name on every call, so that each capture in a loop over cases has a place of its
  // own and no text of an earlier case can show up in it.
  std::string log_folder () { return path ("log" + std::to_string (mLogs++)); }

  int mLogs = 0;
};

// ---------------------------------------------------------------------------
// Option numbers and matrices

TEST (FloorPolygons, OptionNumbersAndTheirDefaults) {
  // The expected numbers stand in the order camera height, ground height, voxel width, distance
  // limit. A value that is no number, such as true, a list or the text "2 m", falls back to its
  // default, while the text "0.5" is read as a number. Zero and negative values are taken as they
  // are.
  const struct {
    const char *mText;
    double mExpected[4];
  } cases[] = {
      {"{}", {0.2, 0, 1.0, 10.0}},
      {"[1, 2]", {0.2, 0, 1.0, 10.0}},
      {"{\"camera_height\": null, \"ground_height\": \"abc\", \"voxel_width\": true, \"distance_limit\": {\"a\": 1}}",
       {0.2, 0, 1.0, 10.0}},
      {"{\"camera_height\": [1], \"ground_height\": \"2 m\", \"voxel_width\": \"\", \"distance_limit\": -7}",
       {0.2, 0, 1.0, -7}},
      {"{\"camera_height\": 1.5, \"ground_height\": -0.25, \"voxel_width\": \"0.5\", \"distance_limit\": 3, "
       "\"obj_file\": \"mesh.obj\"}",
       {1.5, -0.25, 0.5, 3}},
      {"{\"camera_height\": -2, \"voxel_width\": 0, \"distance_limit\": \"inf\"}", {-2, 0, 0, INF}},
      {"{\"voxel_width\": -0.5, \"distance_limit\": \"-inf\"}", {0.2, 0, -0.5, -INF}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mText);
    const NDS_mEasyPointCloudOption option = compute_read_option (parse (c.mText));
    const double got[4] = {option.mCameraHeight, option.mGroundHeight, option.mVoxelWidth, option.mDistanceLimit};
    // An infinity has to be compared for equality: the difference of two equal infinities is NaN,
    // which lies within no tolerance.
    for (int k = 0; k < 4; k++) {
      if (std::isinf (c.mExpected[k]))
        EXPECT_EQ (got[k], c.mExpected[k]) << k;
      else
        EXPECT_NEAR (got[k], c.mExpected[k], READ_TOLERANCE) << k;
    }
  }
}

// The ground height is the one number that may be infinite in either direction and even NaN,
// because no check looks at it. The word is read in capitals as well.
TEST (FloorPolygons, AnInfiniteGroundHeightIsTaken) {
  EXPECT_EQ (compute_read_option (parse ("{\"ground_height\": \"-inf\"}")).mGroundHeight, -INF);
  EXPECT_EQ (compute_read_option (parse ("{\"ground_height\": \"INF\"}")).mGroundHeight, INF);
}

TEST (FloorPolygons, OptionNumbersThatAreRefused) {
  // The first case has two bad numbers and expects the camera's condition, which fixes the order
  // of the checks. The third has an infinite ground height beside the width, and only the width is
  // refused.
  const struct {
    const char *mText;
    const char *mCondition;
  } cases[] = {
      {"{\"camera_height\": \"inf\", \"voxel_width\": \"inf\"}", "camera_height_is_finite"},
      {"{\"camera_height\": \"-INF\"}", "camera_height_is_finite"},
      {"{\"voxel_width\": \"inf\", \"ground_height\": \"inf\"}", "voxel_width_is_not_infinite"},
      {"{\"voxel_width\": \"-inf\"}", "voxel_width_is_not_infinite"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mText);
    EXPECT_FAILS (c.mCondition, compute_read_option (parse (c.mText)));
  }
  // The text reader gives no NaN, so the record is checked as it is.
  EXPECT_FAILS ("camera_height_is_finite", check_option (NDS_mEasyPointCloudOption {NaN, 0, 1, 10}));
  // The distance limit is refused for NaN alone; an infinite one passes, as the call at the end of
  // this test shows.
  EXPECT_FAILS ("distance_limit_is_a_number", check_option (NDS_mEasyPointCloudOption {0.2, 0, 1, NaN}));
  // A NaN width fails later, when the cells are made; a NaN ground height never.
  check_option (NDS_mEasyPointCloudOption {0.2, NaN, NaN, INF});
}

TEST (FloorPolygons, AxisMatricesSwapTheSecondAndThirdAxes) {
  const EASY_MATRICES matrices = compute_axis_matrices ();
  for (LENGTH m = 0; m < 2; m++) {
    // The three coordinates differ, so a wrong or missing swap shows: (2, 3, 5, 1) must become (2,
    // 5, 3, 1). Whole numbers are only moved, hence the exact comparison.
    const VECTOR swapped = matrices[m] * VECTOR (2, 3, 5, 1);
    EXPECT_EQ (swapped[0], 2);
    EXPECT_EQ (swapped[1], 5);
    EXPECT_EQ (swapped[2], 3);
    EXPECT_EQ (swapped[3], 1);
    // A fourth component of 0 makes this a direction. It must still be 0 afterwards, while the
    // second axis ends up as the third.
    const VECTOR direction = matrices[m] * VECTOR (0, 1, 0, 0);
    EXPECT_EQ (direction[2], 1);
    EXPECT_EQ (direction[3], 0);
  }
  // Swapping two axes twice gives the start again, so the matrix into the internal frame and the
  // one out of it are the same, entry by entry.
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 4; x++)
      EXPECT_EQ (matrices[1].get (y, x), matrices[0].get (y, x)) << y << ", " << x;
}

// ---------------------------------------------------------------------------
// Polygons of the option file

TEST (FloorPolygons, FilePointsBecomeInternalPoints) {
  // Four entries give four polygons. A missing or unreadable coordinate becomes 0 and an empty
  // corner object becomes the origin; an entry without a usable "triangle" list stays in the
  // result as a polygon of no corners and is not skipped.
  const EASY_POLYGONS polygons = compute_read_polygons (
      parse ("{\"polygon\": ["
             "{\"triangle\": [{\"position\": {\"x\": 1.5, \"y\": 2, \"z\": -3}}, {\"position\": {\"y\": 4}},"
             " {}, {\"position\": {\"x\": \"abc\", \"y\": null, \"z\": \"7\"}}]},"
             "{}, {\"triangle\": 5},"
             "{\"triangle\": [{\"position\": {\"x\": 0.25, \"y\": 0.5, \"z\": 0.75}}]}]}"),
      compute_axis_matrices ());
  ASSERT_EQ (polygons.size (), 4);
  // Already in the internal frame: the file's (1.5, 2, -3) becomes (1.5, -3, 2), the corner with
  // only y = 4 becomes (0, 0, 4), and the text "7" for z lands on the second axis.
  const double first[4][3] = {{1.5, -3, 2}, {0, 0, 4}, {0, 0, 0}, {0, 7, 0}};
  ASSERT_EQ (polygons[0].size (), 4);
  for (LENGTH i = 0; i < 4; i++) {
    for (LENGTH k = 0; k < 3; k++)
      EXPECT_NEAR (polygons[0][i][k], first[i][k], READ_TOLERANCE) << i << ", " << k;
    EXPECT_EQ (polygons[0][i][3], 1);
  }
  EXPECT_EQ (polygons[1].size (), 0);
  EXPECT_EQ (polygons[2].size (), 0);
  ASSERT_EQ (polygons[3].size (), 1);
  EXPECT_NEAR (polygons[3][0][1], 0.75, READ_TOLERANCE);
  EXPECT_NEAR (polygons[3][0][2], 0.5, READ_TOLERANCE);
  // A missing, null or wrongly typed "polygon", or a root that is a list, means no polygons and is
  // not a failure.
  for (const char *none : {"{}", "{\"polygon\": null}", "{\"polygon\": {\"triangle\": []}}", "[]"})
    EXPECT_EQ (compute_read_polygons (parse (none), compute_axis_matrices ()).size (), 0) << none;
}

// The square of the file's floor, both ways round: the same triangles and cells.
TEST (FloorPolygons, AFileSquareFromPolygonToCells) {
  const std::string corners[4] = {"{\"position\": {\"x\": 0, \"y\": 0, \"z\": 0}}",
                                  "{\"position\": {\"x\": 2, \"y\": 0, \"z\": 0}}",
                                  "{\"position\": {\"x\": 2, \"y\": 0, \"z\": 2}}",
                                  "{\"position\": {\"x\": 0, \"y\": 0, \"z\": 2}}"};
  const std::string forward = corners[0] + "," + corners[1] + "," + corners[2] + "," + corners[3];
  const std::string backward = corners[3] + "," + corners[2] + "," + corners[1] + "," + corners[0];
  // The reference for the corner numbers, in the internal frame and in the order of the forward
  // outline. The backward outline is clockwise there; turned round, it starts at (0, 0) again, so
  // both give the same triangles.
  const EASY_POLYGON square = polygon_of ({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  for (const std::string &outline : {forward, backward}) {
    SCOPED_TRACE (outline);
    // One root holds the width and the polygon, so both readers work on the same text, as they do
    // with a real option file.
    const Kovo::JsonParser root = parse ("{\"voxel_width\": 1, \"polygon\": [{\"triangle\": [" + outline + "]}]}");
    const EASY_TRIANGLES triangles = compute_triangulate (compute_read_polygons (root, compute_axis_matrices ()));
    EXPECT_EQ (corners_text (triangles, square), "0,1,2 0,2,3 ");
    // A cell belongs to the triangle that holds its centre. In row 0 the diagonal crosses at 0.5,
    // which rounds up to 1: the first triangle gets cell 1 and the second cell 0. In row 1 it
    // crosses at 1.5, rounded to 2, so both cells go to the second triangle. No cell on the
    // diagonal is lost or listed twice.
    EXPECT_EQ (cells_text (compute_rasterize (triangles, compute_read_option (root))), "(1,0)(0,0)(0,1)(1,1)");
  }
  const EASY_TRIANGLES none = compute_triangulate (compute_read_polygons (parse ("{}"), compute_axis_matrices ()));
  EXPECT_EQ (none.length (), 0);
  EXPECT_EQ (compute_rasterize (none, width (1)).length (), 0);
}

// ---------------------------------------------------------------------------
// Ear clipping

TEST_F (FloorPolygonsTest, EarClipping) {
  // The corner numbers are those of the outline as given, also when it is turned round first: the
  // clockwise square is clipped as 3, 2, 1, 0 and gives "3,2,1 3,1,0". An outline of n corners
  // that is clipped completely gives n - 2 triangles, so the L of six gives four. Fewer triangles
  // come with a warning, except for outlines of fewer than three corners, which give nothing and
  // stay silent.
  const struct {
    const char *mName;
    std::vector<XY> mPoints;
    const char *mTriangles;
    const char *mLog;
  } cases[] = {
      {"counter-clockwise square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, "0,1,2 0,2,3 ", ""},
      {"clockwise square, turned round first", {{0, 2}, {2, 2}, {2, 0}, {0, 0}}, "3,2,1 3,1,0 ", ""},
      // The reflex corner 1 is skipped once; the cursor then stays on it for every later ear.
      {"concave L", {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}}, "1,2,3 1,3,4 1,4,5 1,5,0 ", ""},
      {"collinear triple, zero area, turned round", {{0, 0}, {1, 1}, {2, 2}}, "2,1,0 ", ""},
      {"two points", {{0, 0}, {1, 0}}, "", ""},
      {"one point", {{5, 5}}, "", ""},
      {"no point", {}, "", ""},
      // Of zero area, so turned round; after its first lobe the other one turns the wrong way.
      {"bow-tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, "3,2,1 ",
       "[*][WARN] : polygon 0 has no ear left: 3 corners dropped\n"},
      // The edge 3-4 cuts through the first triple's triangle without a corner inside it.
      {"an edge across the first triple", {{0, 0}, {4, 0}, {4, 4}, {2, 5}, {2, -1}}, "1,2,3 1,3,4 ",
       "[*][WARN] : polygon 0 has no ear left: 3 corners dropped\n"},
      // The same crossing edge as the closing one, from the last point back to the first, is not tested.
      {"the closing edge is not tested", {{2, -1}, {0, 0}, {4, 0}, {4, 4}, {2, 5}}, "1,2,3 1,3,4 ",
       "[*][WARN] : polygon 0 has no ear left: 3 corners dropped\n"},
      {"seven points, the cursor kept after an ear",
       {{2, 2}, {3, 2}, {2, 1}, {0, 4}, {3, 3}, {4, 6}, {4, 3}},
       "6,5,4 2,1,0 0,6,4 3,2,0 3,0,4 ",
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mName);
    const EASY_POLYGON points = polygon_of (c.mPoints);
    EASY_POLYGONS polygons (1);
    polygons[0] = points;
    // The capture must be open before the clipping starts, since the warning is printed during it.
    // An empty expected text means that nothing at all was printed.
    const kovo_test::LogCapture log (log_folder ());
    const EASY_TRIANGLES triangles = compute_triangulate (polygons);
    EXPECT_EQ (corners_text (triangles, points), c.mTriangles);
    EXPECT_EQ (kovo_test::masked (log.text ()), c.mLog);
  }
}

TEST_F (FloorPolygonsTest, PolygonsAreClippedInOrderAndABadOneDoesNotStopTheOthers) {
  // A bow-tie that runs out of ears, an empty outline and a plain triangle. The third must be
  // clipped in spite of the first, and the empty one must leave no line in the log.
  const EASY_POLYGONS polygons =
      polygons_of ({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {}, {{10, 0}, {11, 0}, {11, 1}}});
  const kovo_test::LogCapture log (log_folder ());
  const EASY_TRIANGLES triangles = compute_triangulate (polygons);
  // Both triangles are numbered against one polygon at a time, so the corners of the other polygon
  // show as "?". Together the two lines prove which polygon each triangle came from, and in which
  // order.
  EXPECT_EQ (corners_text (triangles, polygons[0]), "3,2,1 ?,?,? ");
  EXPECT_EQ (corners_text (triangles, polygons[2]), "?,?,? 0,1,2 ");
  EXPECT_EQ (kovo_test::masked (log.text ()), "[*][WARN] : polygon 0 has no ear left: 3 corners dropped\n");
}

TEST (FloorPolygons, CornersThatAreNotFiniteAreRefused) {
  for (const double bad : {NaN, INF, -INF}) {
    SCOPED_TRACE (bad);
    for (LENGTH k = 0; k < 3; k++) {
      // Built anew for every component, because the next line spoils it. The height is tried as
      // well, although the outline is flat.
      EASY_POLYGONS polygons = polygons_of ({{{0, 0}, {1, 0}, {0, 1}}});
      polygons[0][1][k] = bad;
      EXPECT_FAILS ("corner_is_finite", compute_triangulate (polygons));
    }
  }
  // Even a polygon too short to give a triangle.
  EXPECT_FAILS ("corner_is_finite", compute_triangulate (polygons_of ({{{NaN, 0}}})));
}

// ---------------------------------------------------------------------------
// Rasterisation

TEST (FloorPolygons, Rasterisation) {
  // Rows and columns are chosen by cell centres, and a value on a half rounds up. With corners
  // from -0.5 to 1.5, row -1 has its centre on the lower edge and is left out, while row 0 runs
  // from -0.5, rounded to 0, up to 0.5, rounded to 1, which leaves the single cell (0,0).
  // Coordinates are divided by the width first, so a square of side 1 at width 0.5 covers the
  // cells of a square of side 2 at width 1.
  const struct {
    const char *mName;
    std::vector<std::vector<XY>> mTriangles;
    double mWidth;
    const char *mCells;
  } cases[] = {
      {"the square's two triangles", {{{0, 0}, {2, 0}, {2, 2}}, {{0, 0}, {2, 2}, {0, 2}}}, 1, "(1,0)(0,0)(0,1)(1,1)"},
      {"the same in units of a width of 0.5", {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}}, 0.5,
       "(1,0)(0,0)(0,1)(1,1)"},
      {"negative coordinates", {{{-1, -1}, {1, -1}, {-1, 1}}}, 1, "(-1,-1)(0,-1)(-1,0)"},
      // A negative width mirrors every corner through the origin.
      {"negative width", {{{1, 1}, {-1, 1}, {1, -1}}}, -1, "(-1,-1)(0,-1)(-1,0)"},
      {"corners on halves round up", {{{-0.5, -0.5}, {1.5, -0.5}, {-0.5, 1.5}}}, 1, "(0,0)"},
      // The centres (3.5, 0.5), (2.5, 1.5), ... lie on the long edge: its crossings round up, to the right.
      {"crossings on halves round up", {{{0, 0}, {4, 0}, {0, 4}}}, 1,
       "(0,0)(1,0)(2,0)(3,0)(0,1)(1,1)(2,1)(0,2)(1,2)(0,3)"},
      {"the corners listed the other way", {{{0, 4}, {4, 0}, {0, 0}}}, 1,
       "(0,0)(1,0)(2,0)(3,0)(0,1)(1,1)(2,1)(0,2)(1,2)(0,3)"},
      {"below one cell", {{{0.1, 0.1}, {0.4, 0.1}, {0.1, 0.4}}}, 1, ""},
      {"degenerate", {{{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {5, 0}, {3, 0}}}, 1, ""},
      {"width 0 puts every corner at the origin", {{{0, 0}, {2, 0}, {2, 2}}}, 0, ""},
      {"a width below DBL_EPSILON too", {{{0, 0}, {2, 0}, {2, 2}}}, 1e-17, ""},
      {"corners at the grid's limit", {{{4503599627370496.0 - 2, 0}, {4503599627370496.0, 0}, {4503599627370496.0, 2}}},
       1, "(4503599627370495,0)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mName);
    EXPECT_EQ (cells_text (compute_rasterize (triangles_of (c.mTriangles), width (c.mWidth))), c.mCells);
  }
}

TEST (FloorPolygons, OverlappingPolygonsListTheirCommonCellsTwice) {
  // Each polygon is clipped and listed by itself and nothing removes duplicates here: the squares
  // share the cells (1,0) and (1,1), so the list has eight entries for six different cells.
  const EASY_TRIANGLES triangles =
      compute_triangulate (polygons_of ({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 0}, {3, 0}, {3, 2}, {1, 2}}}));
  EXPECT_EQ (cells_text (compute_rasterize (triangles, width (1))), "(1,0)(0,0)(0,1)(1,1)(2,0)(1,0)(1,1)(2,1)");
}

TEST (FloorPolygons, RasterisationRefusals) {
  const EASY_TRIANGLES square = triangles_of ({{{0, 0}, {2, 0}, {2, 2}}});
  EXPECT_FAILS ("ret >= _ARG1 (0)", compute_rasterize (square, width (NaN)));
  // With no triangle at all the NaN width is still refused, so the width is checked before any
  // triangle is looked at.
  EXPECT_FAILS ("ret >= _ARG1 (0)", compute_rasterize (EASY_TRIANGLES (), width (NaN)));
  // The limit of 2^52 cells is itself allowed, as the test above shows, and applies after the
  // division by the width: 2^51 + 1 at width 0.5 becomes 2^52 + 2 and is refused. In the row that
  // reaches the cell limit, the centre line at height 0.5 halves the base of 4294967294, which
  // gives 2147483647 cells.
  const struct {
    const char *mName;
    std::vector<std::vector<XY>> mTriangles;
    double mWidth;
    const char *mCondition;
  } cases[] = {
      // The first triangle is fine; nothing is made before the last is checked.
      {"a corner past the limit", {{{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {4503599627370497.0, 0}, {0, 1}}}, 1,
       "corner_is_on_the_grid"},
      {"past it only in cells", {{{0, 0}, {2251799813685249.0, 0}, {0, 1}}}, 0.5, "corner_is_on_the_grid"},
      {"far below", {{{0, -1e300}, {1, 0}, {0, 1}}}, 1, "corner_is_on_the_grid"},
      {"an infinite corner", {{{0, 0}, {INF, 0}, {0, 1}}}, 1, "corner_is_on_the_grid"},
      {"an infinite corner at width 0", {{{0, 0}, {1, 0}, {0, -INF}}}, 0, "corner_is_on_the_grid"},
      {"a NaN corner", {{{NaN, 0}, {1, 0}, {0, 1}}}, 1, "corner_is_on_the_grid"},
      // One row of 2^31 - 1 cells, refused before any is made.
      {"a row reaching the cell limit", {{{0, 0}, {4294967294.0, 0}, {0, 1}}}, 1, "cell_count < CELL_COUNT_LIMIT"},
      {"a longer row", {{{0, 0}, {1e15, 0}, {0, 1}}}, 1, "cell_count < CELL_COUNT_LIMIT"},
      // A sliver that covers no cell in 2^40 rows.
      {"a tall sliver", {{{0, -1099511627776.0}, {0, 0}, {0, 1099511627776.0}}}, 1, "row_span_is_on_the_grid"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mName);
    EXPECT_FAILS (c.mCondition, compute_rasterize (triangles_of (c.mTriangles), width (c.mWidth)));
  }
}

}  // namespace
