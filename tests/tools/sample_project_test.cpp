// The sample-project generator: the project it writes, its poses, panoramas and point cloud, and refused arguments.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/stream/number_text.h"
#include "pavix_common/database_lite.h"
#include "tests/support/files.h"
#include "tests/support/json_document.h"
#include "tests/support/text.h"

namespace {

using kovo_test::at;
using kovo_test::parse_file;

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::JsonParser;
using Kovo::LENGTH;
namespace fs = std::filesystem;

// The record of final.bin as the processes read it.
struct PointRecord {
  // Position of the assigned standpoint in sweepLocations, counted from 0. It is not the
  // standpoint's "id", which the generator sets to 100, 107, 114 and 121.
  std::int64_t mPanoramaIndex;
  float mPosition[3];
  float mNormal[3];
};
// 8 + 12 + 12 bytes leave no padding, so the struct can be laid straight over the stored bytes.
// The file size check below counts on 1048576 / 32 = 32768 records per store chunk.
static_assert (sizeof (PointRecord) == 32 && alignof (PointRecord) == 8);

using BGR = Kovo::Array<unsigned char, ARGC<3>>;

constexpr LENGTH POINT_COUNT = 20000;
constexpr LENGTH CHUNK_BYTES = 1048576;
// Low corner of the room on all three axes; the tests take the default room to span 0.013 to
// 8.013, 6.013 and 3.013. It has to move together with Room::OFFSET.
constexpr double ROOM_OFFSET = 0.013;
// Has to equal the generator's GRID, or the cell border check measures against the wrong lines.
constexpr double GRID_CELL = 0.36;

// A number as the framework reads it, checked to write back as the very
// text it was read from: the generator worked with the value that every
// reader gets.
double exact (const JsonParser &node) {
  EXPECT_TRUE (node.exist ());
  const std::string text = kovo_test::text_of (node.value ());
  // NaN as the fallback fails ordered comparisons, so a number that is not there cannot pass a
  // caller's range check.
  const double ret = node.value (std::nan (""));
  char digits[64] = {};
  // The writer fills the buffer from its end: begin goes in as one past the last character and
  // comes back as the index of the first, so the text is digits[begin] up to digits[63]. The 13 in
  // the call must match the generator's PRECISION, or the texts differ.
  LENGTH begin = 64;
  Kovo::NumberText<char>::compute_write_number (ret, 13, Kovo::Buffer<char, ARGC<-5>> (ARGVP0, reinterpret_cast<char (*)[]> (&digits), 64), begin);
  EXPECT_EQ (std::string (&digits[begin], std::size_t (64 - begin)), text);
  return ret;
}

// The arguments pass through the shell unquoted: spaces separate them and quotes are taken off,
// which the bad-argument cases make use of. Gives the exit code, or -1 when there was no normal
// exit, so a check for 0 fails then too.
int run (const std::string &arguments) {
  const int status = std::system ((std::string (PAVIX_SAMPLE_PROJECT_PATH) + " " + arguments + " 2>/dev/null >/dev/null").c_str ());
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

struct Camera {
  double mPosition[3];
  // The quaternion's z and w: every standpoint is turned about the vertical only.
  double mRotation[2];
  // Names the standpoint's picture files, which is how a camera is matched with its panorama.
  std::string mUuid;
};

// Keeps the order of sweepLocations, because PointRecord::mPanoramaIndex is used as an index into
// the result.
std::vector<Camera> read_cameras (const fs::path &path) {
  std::vector<Camera> ret;
  for (const JsonParser &s : at (parse_file (path), {"sweepLocations"}).child_array ())
    ret.push_back (Camera {{at (s, {"pose", "translation", "x"}).value (0.0), at (s, {"pose", "translation", "y"}).value (0.0),
                            at (s, {"pose", "translation", "z"}).value (0.0)},
                           {at (s, {"pose", "rotation", "z"}).value (0.0), at (s, {"pose", "rotation", "w"}).value (0.0)},
                           kovo_test::text_of (at (s, {"uuid"}).value ())});
  return ret;
}

// One generated project of the default room, shared by the suite.
class SampleProjectTest : public ::testing::Test {
 protected:
  // Generates once for all tests of the suite, since rendering the panoramas is the slow part. The
  // status is kept here and checked in SetUp, before each test.
  static void SetUpTestSuite () {
    sFolder = new kovo_test::TempFolder ("pavix-sample-");
    sStatus = run ((*sFolder / "room").string () + " --points " + std::to_string (POINT_COUNT));
  }

  static void TearDownTestSuite () {
    delete sFolder;
    sFolder = nullptr;
  }

  // A fatal failure here keeps the test body from running, so a failed generation is reported as
  // such and not as a row of unreadable files.
  void SetUp () override { ASSERT_EQ (sStatus, 0); }

  static fs::path file (const std::string &name) { return *sFolder / "room" / name; }

  static inline kovo_test::TempFolder *sFolder = nullptr;
  // Starts as a failure, so the tests cannot pass unless the generator has run and returned 0.
  static inline int sStatus = -1;
};

TEST_F (SampleProjectTest, SplitDataEnablesTheProcessWithoutExtras) {
  const JsonParser split_data = parse_file (file ("caches/split_data.json"));
  EXPECT_TRUE (at (split_data, {"FinalFreeSpaceProcess"}).exist ());
  // The fallback is the opposite of the expected value, so a missing field fails as well.
  EXPECT_FALSE (at (split_data, {"FinalFreeSpaceProcess", "mUseExtraFinalFreeSpace"}).value (true));
  EXPECT_FALSE (fs::exists (file ("extras/info.json")));
  EXPECT_FALSE (fs::exists (file ("extras/final_freespace.png")));
}

// The Skybox process reads the same standpoints, a main-device one first and
// one of another device after it, and its panoramas are the ones FinalFreeSpace
// reads, at the same default width.
TEST_F (SampleProjectTest, SkyboxInputsFollowTheStandpoints) {
  EXPECT_EQ (kovo_test::text_of (at (parse_file (file ("data.json")), {"skybox_type"}).value ()), "SKYBOX_V7");
  EXPECT_TRUE (at (parse_file (file ("caches/split_data.json")), {"SkyboxProcess"}).exist ());
  const auto standpoints = at (parse_file (file ("caches/panorama.json")), {"sweepLocations"}).child_array ();
  const auto locations = at (parse_file (file ("caches/skybox.json")), {"sweepLocations"}).child_array ();
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ (locations.size (), standpoints.size ());
  ASSERT_GE (locations.size (), 2);
  EXPECT_EQ (at (locations[0], {"subdevice"}).value (__int64 (-1)), 0);
  EXPECT_EQ (at (locations[1], {"subdevice"}).value (__int64 (-1)), 1);
  for (LENGTH i = 0; i < locations.size (); i++) {
    const std::string uuid = kovo_test::text_of (at (locations[i], {"uuid"}).value ());
    EXPECT_EQ (uuid, kovo_test::text_of (at (standpoints[i], {"uuid"}).value ()));
    // The two fallbacks differ, so a field missing from both files gives -1 against -2 and does
    // not count as equal.
    for (const char *number : {"group", "subgroup", "device", "subdevice"})
      EXPECT_EQ (at (locations[i], {number}).value (__int64 (-1)), at (standpoints[i], {number}).value (__int64 (-2)))
          << number;
    // At the default width save_rendering encodes the same pixels twice, so even the JPEG bytes
    // must agree. With another --panorama-width the pictures are rendered separately and this
    // would not hold.
    EXPECT_TRUE (kovo_test::read_file (file ("caches/images/" + uuid + ".jpg")) ==
                 kovo_test::read_file (file ("caches/reimages/" + uuid + ".jpg")));
  }
}

TEST (SampleProject, SkyboxTypeAndPanoramaWidthAsAsked) {
  const kovo_test::TempFolder folder ("pavix-sample-");
  ASSERT_EQ (run ((folder / "p").string () + " --points 100 --skybox-type SKYBOX_V1 --panorama-width 256"), 0);
  EXPECT_EQ (kovo_test::text_of (at (parse_file (folder / "p" / "data.json"), {"skybox_type"}).value ()), "SKYBOX_V1");
  for (const JsonParser &location :
       at (parse_file (folder / "p" / "caches/skybox.json"), {"sweepLocations"}).child_array ()) {
    const std::string uuid = kovo_test::text_of (at (location, {"uuid"}).value ());
    Kovo::Image<BGR> image;
    image.load_data_file (Kovo::String<char> ((folder / "p" / "caches/images" / (uuid + ".jpg")).c_str ()));
    // --panorama-width sets the size in caches/images alone, with the height always half of it:
    // 256 gives 128. The panoramas in caches/reimages stay at 2048, as checked below.
    EXPECT_EQ (image.cx (), 256);
    EXPECT_EQ (image.cy (), 128);
    Kovo::Image<BGR> reimage;
    reimage.load_data_file (Kovo::String<char> ((folder / "p" / "caches/reimages" / (uuid + ".jpg")).c_str ()));
    EXPECT_EQ (reimage.cx (), 2048);
  }
}

TEST_F (SampleProjectTest, StandpointsArePosedInsideTheRoomAndOffTheGrid) {
  const JsonParser table = parse_file (file ("caches/panorama.json"));
  const auto standpoints = at (table, {"sweepLocations"}).child_array ();
  ASSERT_GE (standpoints.size (), 3);
  ASSERT_LE (standpoints.size (), 5);
  std::set<std::int64_t> ids;
  std::set<std::string> names;
  // All ids are gathered before the main loop, because an early standpoint's visibles may name a
  // later one.
  for (LENGTH i = 0; i < standpoints.size (); i++)
    ids.insert (at (standpoints[i], {"id"}).value (std::int64_t (-1)));
  EXPECT_EQ (LENGTH (ids.size ()), standpoints.size ());
  for (LENGTH i = 0; i < standpoints.size (); i++) {
    SCOPED_TRACE (i);
    const JsonParser &s = standpoints[i];
    const std::string uuid = kovo_test::text_of (at (s, {"uuid"}).value ());
    // 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ (uuid.size (), 36u);
    names.insert (uuid);
    for (const char *k : {"group", "subgroup", "device", "subdevice"})
      EXPECT_GE (at (s, {k}).value (std::int64_t (-1)), 0) << k;
    double q = 0;
    for (const char *k : {"x", "y", "z", "w"}) {
      const double component = exact (at (s, {"pose", "rotation", k}));
      q += component * component;
    }
    // Not exactly 1: sine and cosine are each rounded to 13 digits when written, and the generator
    // does not normalise them afterwards.
    EXPECT_NEAR (q, 1, 1e-9);
    const double ROOM_SIZE[3] = {8, 6, 3};
    const char *const AXES[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; a++) {
      const double position = exact (at (s, {"pose", "translation", AXES[a]}));
      EXPECT_GT (position, ROOM_OFFSET + 0.4);
      EXPECT_LT (position, ROOM_OFFSET + ROOM_SIZE[a] - 0.4);
      // Cell borders of the free-space grid lie at (k + 0.5) cells.
      if (a < 2) {
        // Whole values of cells are borders and halves are cell centres. The first standpoint's x:
        // 0.3 * 8 = 2.4 snaps to 7 * 0.36 = 2.52, plus the offset 2.533; 2.533 / 0.36 + 0.5 is
        // about 7.536, which is 0.464 from the nearest border. Without the margin, rounding could
        // put a standpoint into either of two cells.
        const double cells = position / GRID_CELL + 0.5;
        EXPECT_GT (std::fabs (cells - std::round (cells)), 0.02) << position;
      }
      // The puck is the camera's foot point: x and y are copies of the camera's written values and
      // so compare exactly, while z is the floor's height.
      const double puck = exact (at (s, {"puck", AXES[a]}));
      if (a < 2)
        EXPECT_EQ (puck, position);
      else
        EXPECT_NEAR (puck, ROOM_OFFSET, 1e-12);
    }
    // Visibles name other standpoints only.
    const auto visibles = at (s, {"visibles"}).child_array ();
    EXPECT_GE (visibles.size (), 1);
    for (LENGTH j = 0; j < visibles.size (); j++) {
      // Visibles hold ids, not positions in the list, so they are looked up in the id set.
      const std::int64_t visible = visibles[j].value (std::int64_t (-1));
      EXPECT_TRUE (ids.count (visible) == 1) << visible;
      EXPECT_NE (visible, at (s, {"id"}).value (std::int64_t (-1)));
    }
  }
  EXPECT_EQ (LENGTH (names.size ()), standpoints.size ());
}

// Each panorama is 2048 x 1024 in three channels and looks the way its pose
// says: the first standpoint is not turned, so its centre (-y) shows the
// blue wall at y = 0, u = 0.25 (+x) the magenta side of the inner wall and
// u = 0.75 (-x) the red wall at x = 0; the top row is sky, the bottom floor.
TEST_F (SampleProjectTest, PanoramasAreRenderedFromTheirPoses) {
  const auto standpoints = at (parse_file (file ("caches/panorama.json")), {"sweepLocations"}).child_array ();
  for (LENGTH i = 0; i < standpoints.size (); i++) {
    const std::string name = "caches/reimages/" + kovo_test::text_of (at (standpoints[i], {"uuid"}).value ()) + ".jpg";
    SCOPED_TRACE (name);
    Kovo::Image<BGR> image;
    image.load_data_file (Kovo::String<char> (file (name).c_str ()));
    EXPECT_EQ (image.width ()[0], 2048);
    EXPECT_EQ (image.width ()[1], 1024);
    // The sample colours below hold for the first standpoint's position and its unturned pose; for
    // the others the size is checked and no more.
    if (i != 0)
      continue;
    struct Sample {
      LENGTH mX;
      LENGTH mY;
      // Blue, green, red, in the channel order of BGR. The comparison allows 24 levels for what
      // JPEG changes.
      int mColour[3];
    };
    // Column 1024 of 2048 is u = 0.5, 512 is 0.25 and 1536 is 0.75; row 512 of 1024 looks level.
    // Row 2 looks almost straight up, where the column hardly matters.
    const Sample SAMPLES[] = {
        {1024, 512, {220, 60, 40}}, {512, 512, {200, 40, 200}}, {1536, 512, {40, 40, 220}}, {100, 2, {235, 206, 135}}};
    for (const Sample &s : SAMPLES)
      for (int k = 0; k < 3; k++)
        EXPECT_NEAR (int (image.get (s.mX, s.mY)[k]), s.mColour[k], 24) << s.mX << "," << s.mY << " channel " << k;
    // The last row looks almost straight down, at the floor beneath the camera. Which checker
    // square lies there depends on the standpoint's place, so either floor colour is accepted.
    const BGR &bottom = image.get (1024, 1023);
    const bool grey =
        std::abs (bottom[0] - 200) < 24 && std::abs (bottom[1] - 200) < 24 && std::abs (bottom[2] - 200) < 24;
    const bool blue =
        std::abs (bottom[0] - 90) < 24 && std::abs (bottom[1] - 40) < 24 && std::abs (bottom[2] - 20) < 24;
    EXPECT_TRUE (grey || blue);
  }
}

// The chunk table covers the records in order; the store holds exactly that
// many, in whole chunks; every point lies on the room, inside its chunk's
// bounds, with a unit normal, and belongs to a standpoint.
TEST_F (SampleProjectTest, PointCloudMatchesTheChunkTable) {
  const auto chunks = at (parse_file (file ("caches/reconstruction/chunk.json")), {"chunk"}).child_array ();
  ASSERT_GT (chunks.size (), 1);
  LENGTH total = 0;
  for (LENGTH i = 0; i < chunks.size (); i++) {
    const LENGTH begin = at (chunks[i], {"begin"}).value (std::int64_t (-1));
    const LENGTH length = at (chunks[i], {"length"}).value (std::int64_t (-1));
    // Each range must start where the one before it ended, so the table has neither gaps nor
    // overlaps.
    EXPECT_EQ (begin, total);
    EXPECT_GT (length, 0);
    EXPECT_EQ (at (chunks[i], {"end"}).value (std::int64_t (-1)), begin + length);
    EXPECT_FALSE (kovo_test::text_of (at (chunks[i], {"node"}).value ()).empty ());
    total += length;
  }
  EXPECT_EQ (total, POINT_COUNT);

  const std::vector<Camera> cameras = read_cameras (file ("caches/panorama.json"));

  const std::string path = file ("caches/reconstruction/final.bin").string ();
  // One header chunk and the record chunks, rounded up: (20000 + 32767) / 32768 = 1, so the file
  // has 2 * 1048576 bytes, although the records themselves take 640000.
  EXPECT_EQ (LENGTH (fs::file_size (path)), CHUNK_BYTES * (1 + (POINT_COUNT + 32767) / 32768));
  Pavix::DatabaseLite<PointRecord> store {Kovo::String<char> (path.c_str ())};
  store.link (true, false);
  ASSERT_EQ (store.length (), total);
  std::set<std::int64_t> used;
  LENGTH chunk = 0;
  for (LENGTH i = 0; i < total; i++) {
    // i rises and the ranges follow one another, so the chunk index moves forward and never back.
    // It is a loop and not a single step so that it would also pass over an empty range.
    while (i >= at (chunks[chunk], {"end"}).value (std::int64_t (0)))
      chunk++;
    const PointRecord p = store.get (i);
    const char *const AXES[3] = {"x", "y", "z"};
    const double ROOM_SIZE[3] = {8, 6, 3};
    double n = 0;
    for (int a = 0; a < 3; a++) {
      // The stored coordinate is a float. Near 8 m its rounding error is up to about 5e-7, hence
      // the slack of 1e-6 against the room. The chunk's bounds were taken from these same floats,
      // so there 1e-9 covers the rounding of their text.
      const double coordinate = p.mPosition[a];
      ASSERT_GE (coordinate, ROOM_OFFSET - 1e-6) << i;
      ASSERT_LE (coordinate, ROOM_OFFSET + ROOM_SIZE[a] + 1e-6) << i;
      const std::string lo = std::string ("min_") + AXES[a];
      const std::string hi = std::string ("max_") + AXES[a];
      ASSERT_GE (coordinate, at (chunks[chunk], {"bound", lo.c_str ()}).value (0.0) - 1e-9) << i;
      ASSERT_LE (coordinate, at (chunks[chunk], {"bound", hi.c_str ()}).value (0.0) + 1e-9) << i;
      n += double (p.mNormal[a]) * double (p.mNormal[a]);
    }
    // Exact equality works because a face lies across one axis: its normal has one component of 1
    // or -1 and two zeros.
    ASSERT_EQ (n, 1) << i;
    ASSERT_GE (p.mPanoramaIndex, 0);
    ASSERT_LT (p.mPanoramaIndex, std::int64_t (cameras.size ()));
    used.insert (p.mPanoramaIndex);
  }
  // Every standpoint must have been given at least one point.
  EXPECT_EQ (used.size (), cameras.size ());
}

// What the cover colouring relies on: a floor point, looked up in the
// panorama it is assigned to (camera frame by the inverse pose, then u, v),
// shows the floor's checker colour at that point, so the standpoint sees it
// and the pose, the panorama convention and the picture agree.
TEST_F (SampleProjectTest, FloorPointsShowTheirFloorInTheirPanorama) {
  const std::vector<Camera> cameras = read_cameras (file ("caches/panorama.json"));
  // Held by pointer, so that growing the vector moves pointers and not the pictures.
  std::vector<std::unique_ptr<Kovo::Image<BGR>>> images;
  for (const Camera &c : cameras) {
    images.push_back (std::make_unique<Kovo::Image<BGR>> ());
    images.back ()->load_data_file (Kovo::String<char> (file ("caches/reimages/" + c.mUuid + ".jpg").c_str ()));
  }
  Pavix::DatabaseLite<PointRecord> store {Kovo::String<char> (file ("caches/reconstruction/final.bin").c_str ())};
  store.link (true, false);
  constexpr double PI = 3.14159265358979323846;
  constexpr double CHECKER_SQUARE = 0.6;
  LENGTH checked = 0;
  LENGTH sharp = 0;
  for (LENGTH i = 0; i < store.length (); i++) {
    const PointRecord p = store.get (i);
    // The height is tested as well as the normal, because an upward face above the floor has the
    // same normal but not the checker.
    if (p.mNormal[2] != 1 || std::fabs (p.mPosition[2] - ROOM_OFFSET) > 1e-6)
      continue;
    // Away from the checker's lines, where the picture blends two colours.
    const double gx = (p.mPosition[0] - ROOM_OFFSET) / CHECKER_SQUARE;
    const double gy = (p.mPosition[1] - ROOM_OFFSET) / CHECKER_SQUARE;
    if (std::fabs (gx - std::round (gx)) < 0.05 || std::fabs (gy - std::round (gy)) < 0.05)
      continue;
    // Squares whose column and row add up to an even number are grey. For x = 1.0, y = 0.5: gx =
    // 1.645 and gy = 0.812 give 1 + 0 = 1, which is odd, so the dark colour is expected.
    const bool grey = ((std::int64_t (std::floor (gx)) + std::int64_t (std::floor (gy))) & 1) == 0;
    const Camera &c = cameras[std::size_t (p.mPanoramaIndex)];
    // Dividing by the squared length makes up for a quaternion that its text has left slightly off
    // unit length. With z = sin (h) and w = cos (h), cs is cos (2h) and sn is sin (2h); the
    // standpoint turned by 90 degrees has z = w = 0.7071, so cs = 0 and sn = 1.
    const double s = 2 / (c.mRotation[0] * c.mRotation[0] + c.mRotation[1] * c.mRotation[1]);
    const double cs = 1 - s * c.mRotation[0] * c.mRotation[0];
    const double sn = s * c.mRotation[0] * c.mRotation[1];
    const double wx = p.mPosition[0] - c.mPosition[0], wy = p.mPosition[1] - c.mPosition[1], wz = p.mPosition[2] - c.mPosition[2];
    // The transposed rotation about z.
    const double lx = cs * wx + sn * wy, ly = -sn * wx + cs * wy;
    const double n = std::sqrt (lx * lx + ly * ly + wz * wz);
    // The inverse of the generator's cast_view, where phi = (0.5 - u) * 2 * PI and the view is
    // (sin phi, -cos phi) on x and y. Looking along -y gives phi = 0 and u = 0.5; along +x gives
    // phi = PI / 2 and u = 0.25. v runs from 0 straight up to 1 straight down.
    const double u = 0.5 - std::atan2 (lx / n, -ly / n) / (2 * PI);
    const double v = std::acos (wz / n) / PI;
    // u and v can come out as exactly 1, which would be one pixel past the end: 2048 is held to
    // 2047 and 1024 to 1023.
    const LENGTH px = std::min (LENGTH (u * 2048), LENGTH (2047));
    const LENGTH py = std::min (LENGTH (v * 1024), LENGTH (1023));
    // Where the floor meets a wall the picture blends the two over a few
    // pixels, so the colour must show within two pixels, and at the very
    // pixel for nearly every point.
    const int FLOOR_COLOURS[2][3] = {{90, 40, 20}, {200, 200, 200}};
    // Columns wrap around, because the left and right edges of a panorama meet: x = -2 becomes
    // 2046. Rows end at the poles and are clamped. Adding 2048 first keeps the remainder from
    // being negative.
    const auto matches = [&] (const LENGTH &x, const LENGTH &y) {
      const BGR &k = images[std::size_t (p.mPanoramaIndex)]->get ((x + 2048) % 2048, std::clamp (y, LENGTH (0), LENGTH (1023)));
      for (int a = 0; a < 3; a++)
        if (std::abs (int (k[a]) - FLOOR_COLOURS[grey][a]) > 40)
          return false;
      return true;
    };
    bool near = false;
    for (LENGTH dy = -2; dy <= 2; dy++)
      for (LENGTH dx = -2; dx <= 2; dx++)
        near = near || matches (px + dx, py + dy);
    ASSERT_TRUE (near) << "point " << i << " at " << p.mPosition[0] << ", " << p.mPosition[1];
    sharp += matches (px, py) ? 1 : 0;
    checked++;
  }
  // Guards the exact mapping: a shift of one or two pixels would still pass the search around each
  // point, but would lower this share.
  EXPECT_GT (sharp, checked * 97 / 100);
  // Keeps the test from passing on next to no points: more than 2000 of the 20000 must have got
  // through the filters above.
  EXPECT_GT (checked, POINT_COUNT / 10);
}

// The second run differs in its folder alone, so this also shows that the folder's name does not
// get into these files.
TEST_F (SampleProjectTest, SameArgumentsWriteTheSameProject) {
  const kovo_test::TempFolder folder ("pavix-sample-");
  ASSERT_EQ (run ((folder / "again").string () + " --points " + std::to_string (POINT_COUNT)), 0);
  for (const char *f : {"data.json", "caches/split_data.json", "caches/panorama.json", "caches/skybox.json",
                        "caches/reconstruction/chunk.json", "caches/reconstruction/final.bin", "extras/option.json",
                        "extras/room.obj", "extras/image-ROI.json"})
    EXPECT_TRUE (kovo_test::read_file (file (f)) == kovo_test::read_file (folder / "again" / f)) << f;
  // The panoramas handed to the repair, encoded alike.
  for (const Camera &c : read_cameras (file ("caches/panorama.json"))) {
    // This file is a byte copy of the one in caches/images, so the comparison covers that picture
    // too.
    const std::string f = "extras/images/" + c.mUuid + ".jpg";
    EXPECT_TRUE (kovo_test::read_file (file (f)) == kovo_test::read_file (folder / "again" / f)) << f;
  }
}

TEST (SampleProject, ExtrasAreCopiedAndSwitchedOn) {
  const kovo_test::TempFolder folder ("pavix-sample-");
  fs::create_directories (folder / "cover");
  const std::string INFO_JSON = "{\"resolution\": {\"width\": 768, \"height\": 512}}";
  // The length is given because the literal is a run of raw bytes: 8 of them, the PNG signature.
  // What follows is no picture, so the test passes only if the file is copied without being
  // decoded.
  const std::string PNG_BYTES = std::string ("\x89PNG\r\n\x1a\n", 8) + "not really";
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the generator reads it.
  std::ofstream (folder / "cover" / "info.json", std::ios::binary) << INFO_JSON;
  std::ofstream (folder / "cover" / "final_freespace.png", std::ios::binary) << PNG_BYTES;
  // Also tries a room close to the smallest allowed, which is 3 x 3 x 2.4.
  ASSERT_EQ (run ((folder / "p").string () + " --points 100 --room 4 3.5 2.5 --extras " + (folder / "cover").string ()),
             0);
  EXPECT_TRUE (at (parse_file (folder / "p" / "caches/split_data.json"), {"FinalFreeSpaceProcess", "mUseExtraFinalFreeSpace"}).value (false));
  EXPECT_EQ (kovo_test::read_file (folder / "p" / "extras/info.json"), INFO_JSON);
  EXPECT_EQ (kovo_test::read_file (folder / "p" / "extras/final_freespace.png"), PNG_BYTES);
  Pavix::DatabaseLite<PointRecord> store {
      Kovo::String<char> ((folder / "p" / "caches/reconstruction/final.bin").c_str ())};
  store.link (true, false);
  // The store's only record chunk is padded with zeros after 3200 bytes, so 100 has to come from
  // the count in the header, not from the file's size.
  EXPECT_EQ (store.length (), 100);
}

TEST (SampleProject, RefusesBadArguments) {
  const kovo_test::TempFolder folder ("pavix-sample-");
  const std::string f = (folder / "p").string ();
  // Most cases break one rule of the parser: 10000001 is one above the limit, 255 is odd, 32768 is
  // even but above 16384, and "--room 8 6" lacks its third value. The missing cover folder gets
  // through the parser, so its refusal must come from copying the extras. The single quotes are
  // for the shell, which hands on a"b.
  for (const std::string &a : {std::string (""), f + " --points 0", f + " --points 2.5", f + " --points 10000001",
                               f + " --room 2 6 3", f + " --room 8 6", f + " --bogus", f + " --extras " + (folder / "none").string (),
                               f + " --panorama-width 255", f + " --panorama-width 0", f + " --panorama-width 32768",
                               f + " --skybox-type 'a\"b'", f + " --skybox-type", f + " --mesh-subdivisions 0",
                               f + " --mesh-subdivisions 1.5", f + " --mesh-subdivisions 257", f + " --mesh-subdivisions"})
    EXPECT_NE (run (a), 0) << a;
  // generate copies the extras before it saves the points, so a refusal in either place must leave
  // no point file.
  EXPECT_FALSE (fs::exists (folder / "p" / "caches/reconstruction/final.bin"));
}

}  // namespace
