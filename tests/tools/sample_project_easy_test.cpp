// The sample-project generator's mesh and floor plan: the option file's
// numbers and polygons, the grid they make over the room, and the mesh read
// back as a free-space process reads it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/obj_reader.h"
#include "pavix_common/rayint_bvhtree.h"
#include "tests/support/files.h"
#include "tests/support/json_document.h"
#include "tests/support/text.h"
#include "tools/sample_project/room.h"

namespace {

using kovo_test::json_key;
using kovo_test::parse_file;

using Kovo::ARGC;
using Kovo::JsonParser;
using Kovo::LENGTH;
using Pavix::SampleProject::Room;
namespace fs = std::filesystem;

// The generator's default room, 8 x 6 x 3.
const Room ROOM (8, 6, 3);

double number (const JsonParser &node, const char *name) {
  const JsonParser child = node.child (json_key (name));
  EXPECT_TRUE (child.exist ()) << name;
  return child.value (std::nan (""));
}

// A small project (the panoramas as small as they go); the status of the run.
int generate (const fs::path &folder, const std::string &options) {
  const std::string command = std::string (PAVIX_SAMPLE_PROJECT_PATH) + " " + folder.string () +
                              " --points 100 --panorama-width 2 --depthmap-width 2 " + options + " >/dev/null 2>&1";
  const int status = std::system (command.c_str ());
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// A polygon's corners on the floor, as room (x, y): the file's first and third coordinates.
using Polygon = std::vector<std::array<double, 2>>;

struct Plan {
  double mCameraHeight;
  double mGroundHeight;
  double mVoxelWidth;
  std::vector<Polygon> mPolygons;
  // Every corner's second coordinate.
  std::vector<double> mHeights;
};

Plan read_plan (const fs::path &path) {
  const JsonParser root = parse_file (path);
  Plan ret {number (root, "camera_height"), number (root, "ground_height"), number (root, "voxel_width"), {}, {}};
  for (const JsonParser &polygon : root.child (json_key ("polygon")).child_array ()) {
    ret.mPolygons.emplace_back ();
    for (const JsonParser &corner : polygon.child (json_key ("triangle")).child_array ()) {
      const JsonParser position = corner.child (json_key ("position"));
      ret.mPolygons.back ().push_back ({number (position, "x"), number (position, "z")});
      ret.mHeights.push_back (number (position, "y"));
    }
  }
  return ret;
}

// Even-odd: the generator keeps every cell centre off the polygons' sides.
bool inside (const Polygon &polygon, const double &x, const double &y) {
  bool ret = false;
  for (std::size_t k = 0, l = polygon.size () - 1; k < polygon.size (); l = k++) {
    const auto &a = polygon[k];
    const auto &b = polygon[l];
    if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
      ret = !ret;
  }
  return ret;
}

using Cell = std::pair<long long, long long>;

// The cells (i, j) whose centre lies in the polygon.
std::vector<Cell> cells_of (const Polygon &polygon, const double &width) {
  double low[2] = {1e9, 1e9}, high[2] = {-1e9, -1e9};
  for (const auto &corner : polygon)
    for (int a = 0; a < 2; a++) {
      low[a] = std::min (low[a], corner[a]);
      high[a] = std::max (high[a], corner[a]);
    }
  std::vector<Cell> ret;
  for (long long j = (long long) std::floor (low[1] / width) - 1; j <= (long long) std::ceil (high[1] / width); j++)
    for (long long i = (long long) std::floor (low[0] / width) - 1; i <= (long long) std::ceil (high[0] / width); i++)
      if (inside (polygon, (double (i) + 0.5) * width, (double (j) + 0.5) * width))
        ret.emplace_back (i, j);
  return ret;
}

const Cell STEPS[8] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

class SampleProjectEasyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite () {
    sFolder = new kovo_test::TempFolder ("pavix-sample-easy-");
    sStatus = generate (*sFolder / "room", "");
  }

  static void TearDownTestSuite () {
    delete sFolder;
    sFolder = nullptr;
  }

  void SetUp () override { ASSERT_EQ (sStatus, 0); }

  static fs::path file (const std::string &name) { return *sFolder / "room" / name; }

  static inline kovo_test::TempFolder *sFolder = nullptr;
  static inline int sStatus = -1;
};

// The heights lie where the room's shapes tell: the grid's lower points under
// the box's top, its upper points over it and under the door's lintel; the
// mesh named is there; three polygons on the floor, the first an L (six
// corners, one of them turning the other way).
TEST_F (SampleProjectEasyTest, OptionFileNamesTheMeshAndDrawsThreeFloorPolygons) {
  const JsonParser root = parse_file (file ("extras/option.json"));
  const Plan plan = read_plan (file ("extras/option.json"));
  EXPECT_GT (plan.mGroundHeight, Room::OFFSET);
  EXPECT_LT (plan.mGroundHeight, Room::OFFSET + Room::BOX_HEIGHT);
  EXPECT_GT (plan.mCameraHeight, Room::OFFSET + Room::BOX_HEIGHT);
  EXPECT_LT (plan.mCameraHeight, Room::OFFSET + Room::DOOR_HEIGHT);
  EXPECT_GT (plan.mVoxelWidth, 0);
  EXPECT_LT (plan.mVoxelWidth, Room::DOOR_WIDTH / 4);
  EXPECT_GT (number (root, "distance_limit"), 0);
  const std::string mesh = kovo_test::text_of (root.child (json_key ("obj_file")).value ());
  EXPECT_TRUE (fs::is_regular_file (file ("extras/" + mesh))) << mesh;
  EXPECT_EQ (mesh.find (".."), std::string::npos);
  ASSERT_EQ (plan.mPolygons.size (), 3u);
  for (const double &height : plan.mHeights)
    EXPECT_NEAR (height, Room::OFFSET, 1e-12);
  const Polygon &l = plan.mPolygons[0];
  ASSERT_EQ (l.size (), 6u);
  int left_turns = 0;
  int right_turns = 0;
  for (std::size_t k = 0; k < l.size (); k++) {
    const auto &a = l[k];
    const auto &b = l[(k + 1) % l.size ()];
    const auto &c = l[(k + 2) % l.size ()];
    const double turn = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
    (turn > 0 ? left_turns : right_turns)++;
  }
  EXPECT_EQ (std::min (left_turns, right_turns), 1);
}

// The grid that the plan makes, its points linked where the room lets the
// segments between them through at both heights: the largest group spans
// both halves of the room (through the door), holds the overlapping
// polygon's cells, and leaves out the points inside the box and the inner
// wall; the polygon beyond the outer wall neighbours the L across it and is
// a group apart; the L and the diamond share cells.
TEST_F (SampleProjectEasyTest, PolygonsShowTheRoomsStructure) {
  const Plan plan = read_plan (file ("extras/option.json"));
  ASSERT_EQ (plan.mPolygons.size (), 3u);
  const double w = plan.mVoxelWidth;
  const auto point = [&] (const Cell &cell, const double &height) {
    return std::array<double, 3> {double (cell.first) * w, double (cell.second) * w, height};
  };
  std::vector<std::vector<Cell>> polygon_cells;
  std::map<Cell, std::size_t> node;
  for (const Polygon &polygon : plan.mPolygons) {
    polygon_cells.push_back (cells_of (polygon, w));
    ASSERT_FALSE (polygon_cells.back ().empty ());
    for (const Cell &cell : polygon_cells.back ())
      node.emplace (cell, node.size ());
  }
  // The L's and the diamond's points lie in the room.
  for (const std::size_t p : {0, 2})
    for (const Cell &cell : polygon_cells[p]) {
      const auto at = point (cell, 0);
      EXPECT_TRUE (at[0] > Room::OFFSET && at[0] < Room::OFFSET + ROOM.width () && at[1] > Room::OFFSET &&
                   at[1] < Room::OFFSET + ROOM.depth ())
          << p << ": " << at[0] << ", " << at[1];
    }
  std::vector<std::size_t> lead (node.size ());
  std::iota (lead.begin (), lead.end (), 0);
  const auto find = [&] (std::size_t n) {
    while (lead[n] != n)
      n = lead[n] = lead[lead[n]];
    return n;
  };
  const auto sees = [&] (const std::array<double, 3> &a, const std::array<double, 3> &b) {
    const double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    return ROOM.sees (p, q);
  };
  for (const auto &[cell, n] : node)
    for (const Cell &step : STEPS) {
      const auto other = node.find ({cell.first + step.first, cell.second + step.second});
      if (other != node.end () && sees (point (cell, plan.mGroundHeight), point (other->first, plan.mGroundHeight)) &&
          sees (point (cell, plan.mCameraHeight), point (other->first, plan.mCameraHeight)))
        lead[find (n)] = find (other->second);
    }
  std::map<std::size_t, std::size_t> sizes;
  for (const auto &entry : node)
    sizes[find (entry.second)]++;
  const std::size_t main = std::max_element (sizes.begin (), sizes.end (), [] (const auto &a, const auto &b) {
                             return a.second < b.second;
                           })->first;
  const auto in_main = [&] (const Cell &cell) { return find (node.at (cell)) == main; };

  bool halves[2] = {false, false};
  LENGTH solid = 0;
  for (const Cell &cell : polygon_cells[0]) {
    const auto at = point (cell, plan.mGroundHeight);
    const double p[3] = {at[0], at[1], at[2]};
    if (ROOM.solid (p)) {
      EXPECT_FALSE (in_main (cell)) << cell.first << ", " << cell.second;
      solid++;
    } else if (in_main (cell)) {
      halves[at[0] > ROOM.wall_x ()] = true;
    }
  }
  EXPECT_TRUE (halves[0] && halves[1]);
  EXPECT_GT (solid, 0);

  bool across = false;
  const std::size_t outside = find (node.at (polygon_cells[1].front ()));
  EXPECT_NE (outside, main);
  for (const Cell &cell : polygon_cells[1]) {
    EXPECT_GT (double (cell.first) * w, Room::OFFSET + ROOM.width ());
    EXPECT_EQ (find (node.at (cell)), outside);
    for (const Cell &step : STEPS)
      across = across || std::binary_search (polygon_cells[0].begin (), polygon_cells[0].end (),
                                             Cell {cell.first + step.first, cell.second + step.second},
                                             [] (const Cell &a, const Cell &b) {
                                               return std::make_pair (a.second, a.first) <
                                                      std::make_pair (b.second, b.first);
                                             });
  }
  EXPECT_TRUE (across);
  EXPECT_LT (sizes[outside], sizes[main]);

  LENGTH shared = 0;
  for (const Cell &cell : polygon_cells[2]) {
    EXPECT_TRUE (in_main (cell)) << cell.first << ", " << cell.second;
    shared += std::count (polygon_cells[0].begin (), polygon_cells[0].end (), cell);
  }
  EXPECT_GT (shared, 0);
  EXPECT_LT (shared, LENGTH (polygon_cells[2].size ()));
}

struct Mesh {
  // In the room's frame.
  Pavix::RayintBvhtree::VERTEX mVertices;
  Pavix::RayintBvhtree::FACE mTriangles;
  // The file's coordinates, axis by axis.
  double mLow[3] = {1e9, 1e9, 1e9};
  double mHigh[3] = {-1e9, -1e9, -1e9};
};

// The OBJ as the common library's reader gives it, every face a triangle.
Mesh read_mesh (const fs::path &path) {
  Pavix::ObjReader::Attrib_t attrib;
  Kovo::Array<Pavix::ObjReader::Material_t, ARGC<-2>> materials;
  Kovo::Array<Pavix::ObjReader::Shape_t, ARGC<-2>> shapes;
  {
    kovo_test::StdoutCapture quiet;
    Pavix::ObjReader::LoadObj (Kovo::String<char> (path.c_str ()), Kovo::String<char> (path.parent_path ().c_str ()),
                               attrib, materials, shapes, true);
  }
  Mesh ret;
  ret.mVertices = Pavix::RayintBvhtree::VERTEX (attrib.mVertices.length ());
  for (LENGTH i = 0; i < attrib.mVertices.length (); i++) {
    const Kovo::Vector<double> &v = attrib.mVertices[i];
    ret.mVertices[i] = Kovo::Vector<double> (v[0], v[2], v[1], 1);
    for (int a = 0; a < 3; a++) {
      ret.mLow[a] = std::min (ret.mLow[a], v[a]);
      ret.mHigh[a] = std::max (ret.mHigh[a], v[a]);
    }
  }
  LENGTH count = 0;
  for (const auto &shape : shapes)
    count += shape.mMesh.mFaceVertexCounts.length ();
  ret.mTriangles = Pavix::RayintBvhtree::FACE (count);
  LENGTH t = 0;
  for (const auto &shape : shapes)
    for (LENGTH f = 0; f < shape.mMesh.mFaceVertexCounts.length (); f++, t++) {
      EXPECT_EQ (shape.mMesh.mFaceVertexCounts[f], 3);
      for (LENGTH k = 0; k < 3; k++)
        ret.mTriangles[t][k] = shape.mMesh.mIndices[3 * f + k].mVertexIndex;
    }
  return ret;
}

// Per subdivision count: 2 N^2 triangles per face of the room, every index
// naming a vertex, the vertices spanning the room's box with its height on
// the second axis, and the triangles covering exactly the faces' area.
TEST_F (SampleProjectEasyTest, MeshCutsEveryFaceIntoTwoTrianglesPerRectangle) {
  double face_area = 0;
  for (const auto &face : ROOM.faces ())
    face_area += Room::area (face);
  for (const LENGTH subdivisions : {1, 2}) {
    SCOPED_TRACE (subdivisions);
    fs::path project = *sFolder / "room";
    if (subdivisions != 1) {
      project = *sFolder / ("subdivided" + std::to_string (subdivisions));
      ASSERT_EQ (generate (project, "--mesh-subdivisions " + std::to_string (subdivisions)), 0);
    }
    const Mesh mesh = read_mesh (project / "extras/room.obj");
    ASSERT_EQ (mesh.mTriangles.length (), 2 * subdivisions * subdivisions * LENGTH (ROOM.faces ().size ()));
    const double EXTENT[3] = {ROOM.width (), ROOM.height (), ROOM.depth ()};
    // The reader keeps single precision.
    for (int a = 0; a < 3; a++) {
      EXPECT_FLOAT_EQ (float (mesh.mLow[a]), float (Room::OFFSET)) << a;
      EXPECT_FLOAT_EQ (float (mesh.mHigh[a]), float (Room::OFFSET + EXTENT[a])) << a;
    }
    double area = 0;
    for (const auto &triangle : mesh.mTriangles) {
      for (LENGTH k = 0; k < 3; k++)
        ASSERT_TRUE (triangle[k] >= 0 && triangle[k] < mesh.mVertices.length ()) << triangle[k];
      const Kovo::Vector<double> &p = mesh.mVertices[triangle[0]];
      const Kovo::Vector<double> &q = mesh.mVertices[triangle[1]];
      const Kovo::Vector<double> &r = mesh.mVertices[triangle[2]];
      const double e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      const double f[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
      area += 0.5 * std::sqrt (std::pow (e[1] * f[2] - e[2] * f[1], 2) + std::pow (e[2] * f[0] - e[0] * f[2], 2) +
                               std::pow (e[0] * f[1] - e[1] * f[0], 2));
    }
    EXPECT_NEAR (area, face_area, face_area * 1e-6);
  }
}

// Every segment that a free-space grid over the plan tests, between
// neighbouring cell points at either height, meets the mesh exactly where it
// meets the room's faces; some do and some do not.
TEST_F (SampleProjectEasyTest, MeshBlocksWhatTheRoomBlocks) {
  const Plan plan = read_plan (file ("extras/option.json"));
  const Mesh mesh = read_mesh (file ("extras/room.obj"));
  const Pavix::RayintBvhtree tree (mesh.mVertices, mesh.mTriangles);
  std::vector<Cell> cells;
  for (const Polygon &polygon : plan.mPolygons)
    for (const Cell &cell : cells_of (polygon, plan.mVoxelWidth))
      cells.push_back (cell);
  std::sort (cells.begin (), cells.end ());
  cells.erase (std::unique (cells.begin (), cells.end ()), cells.end ());
  const double w = plan.mVoxelWidth;
  LENGTH blocked = 0;
  LENGTH free = 0;
  for (const Cell &cell : cells)
    for (const Cell &step : STEPS) {
      const Cell other {cell.first + step.first, cell.second + step.second};
      if (!std::binary_search (cells.begin (), cells.end (), other))
        continue;
      for (const double &height : {plan.mGroundHeight, plan.mCameraHeight}) {
        const double p[3] = {double (cell.first) * w, double (cell.second) * w, height};
        const double q[3] = {double (other.first) * w, double (other.second) * w, height};
        const double length = std::hypot (q[0] - p[0], q[1] - p[1]);
        const Kovo::Vector<double> direction ((q[0] - p[0]) / length, (q[1] - p[1]) / length, 0, 0);
        Pavix::RayintBvhtree::HIT hit;
        const bool hits = tree.intersect ({Kovo::Vector<double> (p[0], p[1], p[2], 1), direction, 0, length}, hit);
        ASSERT_EQ (hits, !ROOM.sees (p, q))
            << p[0] << ", " << p[1] << " to " << q[0] << ", " << q[1] << " at " << height;
        (hits ? blocked : free)++;
      }
    }
  EXPECT_GT (blocked, 0);
  EXPECT_GT (free, blocked);
}

}  // namespace
