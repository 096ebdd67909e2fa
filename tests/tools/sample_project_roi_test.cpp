// The sample-project generator's inputs of the panorama repair: the region
// list extras/image-ROI.json, the panoramas it names in extras/images/ and
// the process's switch in caches/split_data.json.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "tests/support/files.h"
#include "tests/support/json_document.h"
#include "tests/support/text.h"

namespace {

using kovo_test::at;
using kovo_test::parse_file;

using Kovo::ARGC;
using Kovo::JsonParser;
using Kovo::LENGTH;
namespace fs = std::filesystem;

using BGR = Kovo::Array<unsigned char, ARGC<3>>;

constexpr LENGTH DEFAULT_WIDTH = 2048;

// A scalar member written as a plain non-negative integer, as the process
// reads its rectangles; -1 for anything else (missing, a fraction, a sign).
std::int64_t integer (const JsonParser &node) {
  if (!node.exist () || !node.string_type ())
    return -1;
  const std::string text = kovo_test::text_of (node.value ());
  if (text.empty () || text.find_first_not_of ("0123456789") != std::string::npos)
    return -1;
  return node.value (std::int64_t (-1));
}

struct Rectangle {
  std::int64_t mX;
  std::int64_t mY;
  std::int64_t mWidth;
  std::int64_t mHeight;
};

struct Item {
  std::string mPanoId;
  std::int64_t mResolution[2];
  std::vector<Rectangle> mRectangles;
};

// A generated project at one panorama width: its standpoints' uuids, the
// items of its region list and the size of each panorama in extras/images/.
struct Project {
  kovo_test::TempFolder mFolder {"pavix-sample-roi-"};
  int mStatus = -1;
  std::vector<std::string> mUuids;
  std::vector<Item> mItems;
  std::vector<std::pair<LENGTH, LENGTH>> mSizes;

  fs::path file (const std::string &name) const { return mFolder / "p" / name; }
};

const Project &project (const LENGTH &width) {
  static std::map<LENGTH, std::unique_ptr<Project>> projects;
  std::unique_ptr<Project> &ret = projects[width];
  if (ret)
    return *ret;
  ret = std::make_unique<Project> ();
  const std::string command = std::string (PAVIX_SAMPLE_PROJECT_PATH) + " " + ret->file ("").string () +
                              " --points 100 --panorama-width " + std::to_string (width) + " 2>/dev/null >/dev/null";
  const int status = std::system (command.c_str ());
  ret->mStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
  if (ret->mStatus != 0)
    return *ret;
  for (const JsonParser &location : at (parse_file (ret->file ("caches/skybox.json")), {"sweepLocations"}).child_array ())
    ret->mUuids.push_back (kovo_test::text_of (at (location, {"uuid"}).value ()));
  for (const JsonParser &item : at (parse_file (ret->file ("extras/image-ROI.json")), {"batch"}).child_array ()) {
    const JsonParser id = at (item, {"panoId"});
    Item read {id.exist () && id.string_type () ? kovo_test::text_of (id.value ()) : "",
               {integer (at (item, {"resolution", "x"})), integer (at (item, {"resolution", "y"}))},
               {}};
    for (const JsonParser &r : at (item, {"rect"}).child_array ())
      read.mRectangles.push_back (
          {integer (at (r, {"x"})), integer (at (r, {"y"})), integer (at (r, {"width"})), integer (at (r, {"height"}))});
    ret->mItems.push_back (read);
    Kovo::Image<BGR> image;
    image.load_data_file (Kovo::String<char> (ret->file ("extras/images/" + read.mPanoId + ".jpg").c_str ()));
    ret->mSizes.emplace_back (image.cx (), image.cy ());
  }
  return *ret;
}

// How much of all its panoramas together the region list covers, each pixel
// counted once per panorama (and none outside it).
double covered_fraction (const Project &p) {
  LENGTH covered = 0;
  LENGTH total = 0;
  for (std::size_t i = 0; i < p.mItems.size (); i++) {
    const auto [width, height] = p.mSizes[i];
    std::vector<bool> mask (std::size_t (width * height), false);
    for (const Rectangle &r : p.mItems[i].mRectangles)
      for (std::int64_t y = std::max (r.mY, std::int64_t (0)); y < std::min (r.mY + r.mHeight, height); y++)
        for (std::int64_t x = std::max (r.mX, std::int64_t (0)); x < std::min (r.mX + r.mWidth, width); x++)
          mask[std::size_t (y * width + x)] = true;
    for (const bool pixel : mask)
      covered += pixel ? 1 : 0;
    total += width * height;
  }
  return double (covered) / double (total);
}

class SampleProjectRoiTest : public ::testing::TestWithParam<LENGTH> {};

// One item per standpoint, in order, naming a panorama of extras/images/
// that is the very file of caches/images/ and whose decoded size is the
// item's resolution; every rectangle has integer members, is not empty and
// lies wholly inside that decoded picture, down to the smallest width.
TEST_P (SampleProjectRoiTest, RectanglesLieInsideTheirPanoramas) {
  const Project &p = project (GetParam ());
  ASSERT_EQ (p.mStatus, 0);
  ASSERT_EQ (p.mItems.size (), p.mUuids.size ());
  ASSERT_FALSE (p.mItems.empty ());
  for (std::size_t i = 0; i < p.mItems.size (); i++) {
    const Item &item = p.mItems[i];
    SCOPED_TRACE (item.mPanoId);
    EXPECT_EQ (item.mPanoId, p.mUuids[i]);
    const std::string jpeg = kovo_test::read_file (p.file ("extras/images/" + item.mPanoId + ".jpg"));
    EXPECT_FALSE (jpeg.empty ());
    EXPECT_TRUE (jpeg == kovo_test::read_file (p.file ("caches/images/" + item.mPanoId + ".jpg")));
    const auto [width, height] = p.mSizes[i];
    EXPECT_EQ (width, GetParam ());
    EXPECT_EQ (height, GetParam () / 2);
    EXPECT_EQ (item.mResolution[0], width);
    EXPECT_EQ (item.mResolution[1], height);
    for (const Rectangle &r : item.mRectangles) {
      SCOPED_TRACE (std::to_string (r.mX) + "," + std::to_string (r.mY) + " " + std::to_string (r.mWidth) + "x" +
                    std::to_string (r.mHeight));
      EXPECT_GE (r.mX, 0);
      EXPECT_GE (r.mY, 0);
      EXPECT_GE (r.mWidth, 1);
      EXPECT_GE (r.mHeight, 1);
      EXPECT_LE (r.mX + r.mWidth, width);
      EXPECT_LE (r.mY + r.mHeight, height);
    }
  }
}

INSTANTIATE_TEST_SUITE_P (Widths, SampleProjectRoiTest, ::testing::Values (DEFAULT_WIDTH, LENGTH (512), LENGTH (2)));

// The borders of its panorama that a rectangle touches.
enum Border { LEFT = 1, RIGHT = 2, TOP = 4, BOTTOM = 8 };

int borders (const Rectangle &r, const std::pair<LENGTH, LENGTH> &size) {
  return (r.mX == 0 ? LEFT : 0) | (r.mX + r.mWidth == size.first ? RIGHT : 0) | (r.mY == 0 ? TOP : 0) |
         (r.mY + r.mHeight == size.second ? BOTTOM : 0);
}

// The cases a repair has to get right at the picture's borders, each on the
// default panorama: a rectangle in each corner, one on each edge away from
// the corners, a single pixel, the nadir strip (the bottom rows across the
// full width) on exactly one panorama, and one panorama with nothing to
// repair.
TEST (SampleProjectRoi, EdgeCornerPixelNadirAndEmptyCasesArePresent) {
  const Project &p = project (DEFAULT_WIDTH);
  ASSERT_EQ (p.mStatus, 0);
  const std::pair<const char *, int> PLACES[] = {
      {"top-left corner", LEFT | TOP}, {"top-right corner", RIGHT | TOP}, {"bottom-left corner", LEFT | BOTTOM},
      {"bottom-right corner", RIGHT | BOTTOM}, {"left edge", LEFT}, {"right edge", RIGHT}, {"top edge", TOP},
      {"bottom edge", BOTTOM}};
  for (const auto &[name, touched] : PLACES) {
    bool found = false;
    for (std::size_t i = 0; i < p.mItems.size (); i++)
      for (const Rectangle &r : p.mItems[i].mRectangles)
        found = found || borders (r, p.mSizes[i]) == touched;
    EXPECT_TRUE (found) << name;
  }
  bool pixel = false;
  LENGTH nadirs = 0;
  LENGTH empty = 0;
  for (std::size_t i = 0; i < p.mItems.size (); i++) {
    bool nadir = false;
    for (const Rectangle &r : p.mItems[i].mRectangles) {
      pixel = pixel || (r.mWidth == 1 && r.mHeight == 1);
      nadir = nadir || (borders (r, p.mSizes[i]) == (LEFT | RIGHT | BOTTOM) && r.mY > p.mSizes[i].second / 2);
    }
    nadirs += nadir ? 1 : 0;
    empty += p.mItems[i].mRectangles.empty () ? 1 : 0;
  }
  EXPECT_TRUE (pixel);
  EXPECT_EQ (nadirs, 1);
  EXPECT_EQ (empty, 1);
}

// The rectangles grow with the panorama: a quarter of the width covers the
// same share of the pictures (up to the single pixel, which stays one).
TEST (SampleProjectRoi, RectanglesScaleWithThePanoramaWidth) {
  const Project &large = project (DEFAULT_WIDTH);
  const Project &small = project (512);
  ASSERT_EQ (large.mStatus, 0);
  ASSERT_EQ (small.mStatus, 0);
  const double share = covered_fraction (large);
  EXPECT_GT (share, 0.01);
  EXPECT_NEAR (covered_fraction (small), share, 1e-4);
}

// The process is switched on by an object member, beside the members of the
// other processes.
TEST (SampleProjectRoi, SplitDataEnablesTheRepair) {
  const Project &p = project (512);
  ASSERT_EQ (p.mStatus, 0);
  const JsonParser split_data = parse_file (p.file ("caches/split_data.json"));
  EXPECT_TRUE (at (split_data, {"ImageROI18Process"}).object_type ());
  EXPECT_TRUE (at (split_data, {"SkyboxProcess"}).object_type ());
  EXPECT_TRUE (at (split_data, {"FinalFreeSpaceProcess"}).object_type ());
  EXPECT_FALSE (at (split_data, {"FinalFreeSpaceProcess", "mUseExtraFinalFreeSpace"}).value (true));
}

}  // namespace
