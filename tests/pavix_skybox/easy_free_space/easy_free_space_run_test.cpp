// `pavix EasyFreeSpace` on a generated sample project, as a user runs it:
// both files have their format, the CSV's links name each other from both
// ends, and the kept grid follows the room: the door links its two halves,
// and nothing inside the box, the inner wall or beyond the outer walls is
// kept.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/text_lines.h"
#include "tools/sample_project/room.h"
#include "tools/sample_project/room_mesh.h"

namespace {

using Pavix::SampleProject::Room;

// The generator's default room, 8 x 6 x 3, and its floor plan's numbers.
const Room ROOM (8, 6, 3);
const Pavix::SampleProject::FloorPlan PLAN =
    Pavix::SampleProject::floor_plan (ROOM, [] (const double &metres) { return metres; });

using kovo_test::crlf_lines;

// A CSV row: the point in the file frame (second axis up), the weight and
// the neighbours' row numbers by slot, -1 for none.
struct ROW {
  double mPoint[3];
  double mWeight;
  long mNeighbor[8];
};

// Twelve fields, each followed by one blank; false for any other text.
bool read_row (const std::string &line, ROW &row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < line.size ()) {
    const std::size_t end = line.find (' ', start);
    if (end == std::string::npos || end == start)
      return false;
    fields.push_back (line.substr (start, end - start));
    start = end + 1;
  }
  if (fields.size () != 12)
    return false;
  for (std::size_t i = 0; i < 12; i++) {
    std::size_t used = 0;
    try {
      if (i < 4)
        (i < 3 ? row.mPoint[i] : row.mWeight) = std::stod (fields[i], &used);
      else
        row.mNeighbor[i - 4] = std::stol (fields[i], &used);
    } catch (const std::exception &) {
      return false;
    }
    if (used != fields[i].size ())
      return false;
  }
  return true;
}

// The step (di, dj) of each slot and the slot that points back.
const int STEP[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
const int OPPOSITE[8] = {1, 0, 3, 2, 6, 7, 4, 5};

class EasyFreeSpaceRunTest : public kovo_test::TempFolderTest {};

TEST_F (EasyFreeSpaceRunTest, TheSampleProjectRuns) {
  // The process reads the mesh and the floor plan only: small panoramas will do.
  const std::vector<std::string> small = {"--points", "100", "--panorama-width", "2", "--depthmap-width", "2"};
  std::vector<std::string> args = {path ("sample")};
  args.insert (args.end (), small.begin (), small.end ());
  const kovo_test::RESULT generated = kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, args);
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"EasyFreeSpace", path ("sample")});
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
  EXPECT_EQ (host.mErr, "");
  EXPECT_NE (host.mOut.find ("all done"), std::string::npos) << host.mOut;

  const std::vector<std::string> lines = crlf_lines (bytes_of ("sample/results/laserData/final_freespace.csv"));
  ASSERT_GT (lines.size (), 100u) << "the room has a walkable floor";
  const long row_count = long (lines.size ());
  std::vector<ROW> rows (lines.size ());
  for (std::size_t i = 0; i < lines.size (); i++)
    ASSERT_TRUE (read_row (lines[i], rows[i])) << lines[i];

  // Links: a row number, named back from the other end in the opposite
  // slot, one cell width away in the slot's direction.
  const double width = PLAN.mVoxelWidth;
  long link_ends = 0;
  for (long a = 0; a < row_count; a++)
    for (int s = 0; s < 8; s++) {
      const long b = rows[a].mNeighbor[s];
      if (b == -1)
        continue;
      link_ends++;
      ASSERT_TRUE (b >= 1 && b <= row_count) << lines[a];
      EXPECT_EQ (rows[b - 1].mNeighbor[OPPOSITE[s]], a + 1) << lines[a] << " / " << lines[b - 1];
      EXPECT_NEAR (rows[b - 1].mPoint[0] - rows[a].mPoint[0], STEP[s][0] * width, 1e-3) << lines[a];
      EXPECT_NEAR (rows[b - 1].mPoint[2] - rows[a].mPoint[2], STEP[s][1] * width, 1e-3) << lines[a];
    }

  // Kept points, as room points (x, y, z), z up: on the floor plan's ground
  // height, none where the room is solid or outside its outer walls, and
  // some on each side of the inner wall.
  bool sides[2] = {false, false};
  for (const ROW &row : rows) {
    const double point[3] = {row.mPoint[0], row.mPoint[2], row.mPoint[1]};
    EXPECT_NEAR (point[2], PLAN.mGroundHeight, 1e-5);
    EXPECT_EQ (row.mWeight, 0);
    EXPECT_FALSE (ROOM.solid (point)) << point[0] << ", " << point[1];
    EXPECT_TRUE (point[0] > Room::OFFSET && point[0] < Room::OFFSET + ROOM.width () && point[1] > Room::OFFSET &&
                 point[1] < Room::OFFSET + ROOM.depth ())
        << point[0] << ", " << point[1];
    sides[point[0] > ROOM.wall_x ()] = true;
  }
  EXPECT_TRUE (sides[0] && sides[1]) << "the door links both halves";

  // The OBJ: every node a vertex, kept or not (the band beyond the outer
  // wall and the cells drawn twice are not kept), and every link from both
  // ends, as the CSV's rows hold them.
  long vertices = 0;
  long links = 0;
  bool beyond = false;
  for (const std::string &line : crlf_lines (bytes_of ("sample/caches/reconstruction/final_freespace.obj"))) {
    double v[3];
    long a = 0;
    long b = 0;
    if (std::sscanf (line.c_str (), "v %lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
      vertices++;
      beyond = beyond || v[0] > Room::OFFSET + ROOM.width ();
    } else if (std::sscanf (line.c_str (), "l %ld %ld", &a, &b) == 2) {
      links++;
    } else {
      EXPECT_EQ (line, "");
    }
  }
  EXPECT_GT (vertices, row_count);
  EXPECT_TRUE (beyond) << "the band beyond the outer wall is written as vertices";
  EXPECT_EQ (links, link_ends);
}

}  // namespace
