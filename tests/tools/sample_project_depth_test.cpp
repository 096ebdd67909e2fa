// The sample-project generator's depth maps and cached cube faces: their sizes and formats, what they show
// from each pose, their default and refused sizes, and the same bytes from the same arguments.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/image/image.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/skybox/cube_face_geometry.h"
#include "tests/support/files.h"
#include "tests/support/json_document.h"
#include "tests/support/program_run.h"
#include "tests/support/text.h"
#include "tools/sample_project/room.h"

namespace {

using kovo_test::at;
using kovo_test::parse_file;

using Kovo::ARGC;
using Kovo::JsonParser;
using Kovo::LENGTH;
namespace fs = std::filesystem;
using BGR = Kovo::Array<unsigned char, ARGC<3>>;

constexpr LENGTH DEPTH_WIDTH = 256;
constexpr LENGTH FACE_SIDE = 32;
using Pavix::SampleProject::Room;
const int SKY[3] = {Room::SKY.mB, Room::SKY.mG, Room::SKY.mR};
const int FLOOR_COLOURS[2][3] = {{90, 40, 20}, {200, 200, 200}};
const std::vector<std::string> SMALL_PROJECT = {"--points", "100", "--panorama-width", "64"};
const std::vector<std::string> WITH_FACES = {"--depthmap-width", std::to_string (DEPTH_WIDTH), "--skybox-faces",
                                             std::to_string (FACE_SIDE)};

kovo_test::RESULT generate (const fs::path &folder, std::vector<std::string> arguments) {
  arguments.insert (arguments.begin (), folder.string ());
  return kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, arguments);
}

std::vector<std::string> joined (std::vector<std::string> first, const std::vector<std::string> &second) {
  first.insert (first.end (), second.begin (), second.end ());
  return first;
}

struct Camera {
  std::string mUuid;
  double mPosition[3];
  double mFloor;
  // The quaternion's z and w: every standpoint is turned about the vertical only.
  double mTurn[2];
};

std::vector<Camera> read_cameras (const fs::path &project) {
  const JsonParser table = parse_file (project / "caches/panorama.json");
  std::vector<Camera> ret;
  for (const JsonParser &s : at (table, {"sweepLocations"}).child_array ())
    ret.push_back (Camera {kovo_test::text_of (at (s, {"uuid"}).value ()),
                           {at (s, {"pose", "translation", "x"}).value (0.0),
                            at (s, {"pose", "translation", "y"}).value (0.0),
                            at (s, {"pose", "translation", "z"}).value (0.0)},
                           at (s, {"puck", "z"}).value (0.0),
                           {at (s, {"pose", "rotation", "z"}).value (0.0),
                            at (s, {"pose", "rotation", "w"}).value (0.0)}});
  return ret;
}

// The camera-frame direction through the face's texture coordinates (a, b), as the processes map it.
Kovo::Vector<double> face_direction (const Kovo::Matrix<double> &face, const double &a, const double &b) {
  return face * Kovo::Vector<double> (a, b, 0, 1);
}

Kovo::Vector<double> pixel_direction (const Kovo::Matrix<double> &face, const LENGTH &x, const LENGTH &y) {
  const auto texture = Pavix::ConsistencyProc::compute_pixel_to_uv (x, y, {FACE_SIDE, FACE_SIDE});
  return face_direction (face, texture[0], texture[1]);
}

// The face of the given faces whose centre looks along +z (up) or -z; -1 when none does.
int face_looking (const Pavix::SkyboxProcess::Private::FACE_MATRICES &faces, const double &z) {
  for (int f = 0; f < 6; f++)
    if (face_direction (faces[f], 0.5, 0.5)[2] * z > 0.99)
      return f;
  return -1;
}

// The floor's checker square that the camera sees along the camera-frame
// direction view (turned by the pose about the vertical): whether it is grey,
// and whether the point lies near enough to the square's border for the
// pictures to blend the two colours there.
struct FloorSquare {
  bool mGrey;
  bool mNearBorder;
};

FloorSquare floor_square (const Camera &camera, const Kovo::Vector<double> &view) {
  const double s = 2 / (camera.mTurn[0] * camera.mTurn[0] + camera.mTurn[1] * camera.mTurn[1]);
  const double cosine = 1 - s * camera.mTurn[0] * camera.mTurn[0];
  const double sine = s * camera.mTurn[0] * camera.mTurn[1];
  const double t = (camera.mFloor - camera.mPosition[2]) / view[2];
  const double squares[2] = {
      (camera.mPosition[0] + t * (cosine * view[0] - sine * view[1]) - Room::OFFSET) / Room::CHECKER,
      (camera.mPosition[1] + t * (sine * view[0] + cosine * view[1]) - Room::OFFSET) / Room::CHECKER};
  const auto near_border = [] (const double &at) { return std::fabs (at - std::round (at)) < 0.25; };
  return {(((long long) (std::floor (squares[0])) + (long long) (std::floor (squares[1]))) & 1) == 0,
          near_border (squares[0]) || near_border (squares[1])};
}

template <class PIXEL>
void load (Kovo::Image<PIXEL> &image, const fs::path &path) {
  image.load_data_file (Kovo::String<char> (path.c_str ()));
}

std::string face_name (const Camera &camera, const LENGTH &face) {
  return "caches/skybox/" + camera.mUuid + "_skybox" + std::to_string (face) + ".jpg";
}

std::string depth_map_name (const Camera &camera) { return "caches/depthmap_web/" + camera.mUuid + ".png"; }

bool near_colour (const BGR &pixel, const int (&colour)[3], const int &tolerance) {
  for (int k = 0; k < 3; k++)
    if (std::abs (int (pixel[k]) - colour[k]) > tolerance)
      return false;
  return true;
}

// One project with depth maps and faces of small sizes, shared by the suite.
class SampleProjectDepthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite () {
    sFolder = new kovo_test::TempFolder ("pavix-depth-");
    sStatus = generate (project (), joined (SMALL_PROJECT, WITH_FACES)).mStatus;
  }

  static void TearDownTestSuite () {
    delete sFolder;
    sFolder = nullptr;
  }

  void SetUp () override { ASSERT_EQ (sStatus, 0); }

  static fs::path project () { return *sFolder / "room"; }

  static inline kovo_test::TempFolder *sFolder = nullptr;
  static inline int sStatus = -1;
};

// A one-channel 16-bit PNG of D x D/2 holding millimetres: rays up leave the
// open room (0), rays straight down meet the floor at the camera's height,
// and the first standpoint, not turned, looks along -y at the wall y = 0.
TEST_F (SampleProjectDepthTest, DepthMapsHoldMillimetresAlongThePanoramaRays) {
  const std::vector<Camera> cameras = read_cameras (project ());
  ASSERT_FALSE (cameras.empty ());
  for (const Camera &camera : cameras) {
    const fs::path path = project () / depth_map_name (camera);
    SCOPED_TRACE (path.string ());
    const std::string bytes = kovo_test::read_file (path);
    ASSERT_GT (bytes.size (), 26u);
    // The header's bit depth and colour type: 16 bits of grey.
    EXPECT_EQ (int (bytes[24]), 16);
    EXPECT_EQ (int (bytes[25]), 0);
    Kovo::Image<unsigned short> depths;
    load (depths, path);
    ASSERT_EQ (depths.cx (), DEPTH_WIDTH);
    ASSERT_EQ (depths.cy (), DEPTH_WIDTH / 2);
    const double height = (camera.mPosition[2] - camera.mFloor) * 1000;
    for (LENGTH x = 0; x < DEPTH_WIDTH; x++) {
      ASSERT_EQ (depths.get (x, 0), 0) << x;
      ASSERT_NEAR (depths.get (x, DEPTH_WIDTH / 2 - 1), height, 1) << x;
    }
  }
  Kovo::Image<unsigned short> first;
  load (first, project () / depth_map_name (cameras[0]));
  EXPECT_NEAR (first.get (DEPTH_WIDTH / 2, DEPTH_WIDTH / 4), (cameras[0].mPosition[1] - Room::OFFSET) * 1000, 1);
}

// Six S x S faces per standpoint. The face whose centre looks up shows the
// sky; the one looking down shows the floor's checker as the pose places it
// under the camera, pixels by a line of the checker left out.
TEST_F (SampleProjectDepthTest, SkyboxFacesAreCastFromTheRoom) {
  const std::vector<Camera> cameras = read_cameras (project ());
  std::set<std::string> expected;
  for (const Camera &camera : cameras)
    for (LENGTH f = 0; f < 6; f++)
      expected.insert (fs::path (face_name (camera, f)).filename ().string ());
  std::set<std::string> written;
  for (const auto &entry : fs::directory_iterator (project () / "caches/skybox"))
    written.insert (entry.path ().filename ().string ());
  EXPECT_EQ (written, expected);

  const auto faces = Pavix::SkyboxProcess::Private::compute_face_matrices ();
  const int up = face_looking (faces, 1);
  const int down = face_looking (faces, -1);
  ASSERT_GE (up, 0);
  ASSERT_GE (down, 0);
  for (const Camera &camera : cameras) {
    SCOPED_TRACE (camera.mUuid);
    Kovo::Image<BGR> sky;
    load (sky, project () / face_name (camera, up));
    Kovo::Image<BGR> floor;
    load (floor, project () / face_name (camera, down));
    ASSERT_EQ (sky.width (), (Kovo::Array<LENGTH, ARGC<2>> {FACE_SIDE, FACE_SIDE}));
    ASSERT_EQ (floor.width (), sky.width ());
    int checked = 0;
    // The middle quarter: about 0.35 m around the camera's foot on the floor, clear of the box and the walls.
    for (LENGTH y = FACE_SIDE * 3 / 8; y < FACE_SIDE * 5 / 8; y++)
      for (LENGTH x = FACE_SIDE * 3 / 8; x < FACE_SIDE * 5 / 8; x++) {
        ASSERT_TRUE (near_colour (sky.get (x, y), SKY, 24)) << x << ", " << y;
        const FloorSquare square = floor_square (camera, pixel_direction (faces[down], x, y));
        if (square.mNearBorder)
          continue;
        EXPECT_TRUE (near_colour (floor.get (x, y), FLOOR_COLOURS[square.mGrey], 40)) << x << ", " << y;
        checked++;
      }
    EXPECT_GE (checked, 4);
  }
}

// Face pixels show what the standpoint's panorama shows along the same
// direction, but for the blur of both pictures at the edges between surfaces:
// the faces are turned by the pose and laid out as the processes sample them.
TEST_F (SampleProjectDepthTest, SkyboxFacesShowWhatThePanoramaShows) {
  const auto faces = Pavix::SkyboxProcess::Private::compute_face_matrices ();
  const Pavix::ConsistencyProc::INDEX PANORAMA_SIZE {2048, 1024};
  for (const Camera &camera : read_cameras (project ())) {
    Kovo::Image<BGR> panorama;
    load (panorama, project () / "caches/reimages" / (camera.mUuid + ".jpg"));
    for (LENGTH f = 0; f < 6; f++) {
      Kovo::Image<BGR> face;
      load (face, project () / face_name (camera, f));
      LENGTH matching = 0;
      for (LENGTH y = 0; y < FACE_SIDE; y++)
        for (LENGTH x = 0; x < FACE_SIDE; x++) {
          const Kovo::Vector<double> view = pixel_direction (faces[f], x, y);
          const auto uv = Pavix::ConsistencyProc::compute_direction_to_uv ({view[0], view[1], view[2]});
          const auto at = Pavix::ConsistencyProc::compute_uv_to_pixel_index (uv[0], uv[1], PANORAMA_SIZE);
          const BGR &seen = panorama.get (at[0], at[1]);
          const int colour[3] = {int (seen[0]), int (seen[1]), int (seen[2])};
          matching += near_colour (face.get (x, y), colour, 40) ? 1 : 0;
        }
      // About nine in ten match; a face left unturned or laid out otherwise matches far fewer.
      EXPECT_GE (matching, FACE_SIDE * FACE_SIDE * 4 / 5) << camera.mUuid << " face " << f;
    }
  }
}

// Without the options: depth maps of the processes' half width, and no faces.
// With the same options twice: the same bytes.
TEST_F (SampleProjectDepthTest, DefaultsAndRepeatedRuns) {
  const kovo_test::TempFolder folder ("pavix-depth-");
  ASSERT_EQ (generate (folder / "default", SMALL_PROJECT).mStatus, 0);
  ASSERT_EQ (generate (folder / "again", joined (SMALL_PROJECT, WITH_FACES)).mStatus, 0);
  EXPECT_FALSE (fs::exists (folder / "default/caches/skybox"));
  for (const Camera &camera : read_cameras (project ())) {
    Kovo::Image<unsigned short> depths;
    load (depths, folder / "default" / depth_map_name (camera));
    EXPECT_EQ (depths.cx (), 1024);
    EXPECT_EQ (depths.cy (), 512);
    std::vector<std::string> names = {depth_map_name (camera)};
    for (LENGTH f = 0; f < 6; f++)
      names.push_back (face_name (camera, f));
    for (const std::string &name : names)
      EXPECT_TRUE (kovo_test::read_file (project () / name) == kovo_test::read_file (folder / "again" / name))
          << name;
  }
}

TEST (SampleProjectDepth, RefusesBadSizesWithTheUsage) {
  const kovo_test::TempFolder folder ("pavix-depth-");
  struct Case {
    const char *mOption;
    const char *mValue;
  };
  const Case CASES[] = {{"--depthmap-width", "255"},  {"--depthmap-width", "0"}, {"--depthmap-width", "16386"},
                        {"--depthmap-width", "wide"}, {"--skybox-faces", "31"},  {"--skybox-faces", "0"},
                        {"--skybox-faces", "8194"},   {"--skybox-faces", "1e9"}, {"--skybox-faces", "many"}};
  for (const Case &bad : CASES) {
    const kovo_test::RESULT result = generate (folder / "p", {"--points", "100", bad.mOption, bad.mValue});
    EXPECT_EQ (result.mStatus, 2) << bad.mOption << " " << bad.mValue;
    EXPECT_NE (result.mErr.find (std::string (bad.mOption) + " takes an even size"), std::string::npos) << result.mErr;
    EXPECT_NE (result.mErr.find ("usage: pavix_sample_project <folder>"), std::string::npos) << result.mErr;
  }
  EXPECT_FALSE (fs::exists (folder / "p"));
}

}  // namespace
