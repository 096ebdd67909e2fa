// The region list of the ImageROI18 process and the masks painted from it:
// how "extras/image-ROI.json" reads (leniently, the ids checked), and which
// rectangles the painter accepts and which pixels it marks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/image_roi/region_masks.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::ImageROI18Process::Private;

const char WIDTH_CHECK[] = "i.mWidth[0] >= 0";
const char HEIGHT_CHECK[] = "i.mWidth[1] >= 0";
const char X_CHECK[] = "i.mXOffSet >= 0 && i.mXOffSet <= width[0] - i.mWidth[0]";
const char Y_CHECK[] = "i.mYOffSet >= 0 && i.mYOffSet <= width[1] - i.mWidth[1]";
const char NAME_CHECK[] = "ConsistencyProc::is_path_name (mImageROIData[i].mPanoId)";
const char TWICE_CHECK[] = "ids.find (mImageROIData[i].mPanoId) == Kovo::VAR_NONE";

struct RECT {
  __int64 mX;
  __int64 mY;
  __int64 mWidth;
  __int64 mHeight;
};

NDS_mImageROIRect record_of (const RECT &r) {
  NDS_mImageROIRect ret;
  ret.mXOffSet = r.mX;
  ret.mYOffSet = r.mY;
  ret.mWidth[0] = r.mWidth;
  ret.mWidth[1] = r.mHeight;
  return ret;
}

// A list of items, each with its rectangles.
IMAGE_ROI_DATA list_of (const std::vector<std::vector<RECT>> &items) {
  IMAGE_ROI_DATA ret (LENGTH (items.size ()));
  for (LENGTH i = 0; i < ret.size (); i++) {
    const std::vector<RECT> &rects = items[std::size_t (i)];
    ret[i].mPanoId = Kovo::String<char> (std::to_string (i).c_str ());
    ret[i].mRect = Kovo::Array<NDS_mImageROIRect, ARGC<-2>> (LENGTH (rects.size ()));
    for (LENGTH k = 0; k < ret[i].mRect.size (); k++)
      ret[i].mRect[k] = record_of (rects[std::size_t (k)]);
  }
  return ret;
}

// The mask as rows of '#' (255) and '.' (0); '?' for any other value.
std::vector<std::string> rows_of (const Kovo::Image<unsigned char> &mask) {
  std::vector<std::string> ret;
  for (LENGTH y = 0; y < mask.cy (); y++) {
    std::string row;
    for (LENGTH x = 0; x < mask.cx (); x++)
      row.push_back (mask.get (x, y) == 255 ? '#' : mask.get (x, y) == 0 ? '.' : '?');
    ret.push_back (row);
  }
  return ret;
}

// The rows of a W x H mask with the given rectangles set, drawn here pixel by pixel.
std::vector<std::string> drawn (const LENGTH &width, const LENGTH &height, const std::vector<RECT> &rects) {
  std::vector<std::string> ret (std::size_t (height), std::string (std::size_t (width), '.'));
  for (const RECT &r : rects)
    for (__int64 y = r.mY; y < r.mY + r.mHeight; y++)
      for (__int64 x = r.mX; x < r.mX + r.mWidth; x++)
        ret[std::size_t (y)][std::size_t (x)] = '#';
  return ret;
}

TEST (RegionMasksTest, PainterMarksRectanglesWhollyInsideAndRefusesTheRest) {
  const LENGTH W = 20;
  const LENGTH H = 10;
  const struct {
    const char *mName;
    std::vector<RECT> mRects;
    const char *mCondition;  // nullptr: painted
  } CASES[] = {
      {"no rectangle", {}, nullptr},
      {"the whole mask", {{0, 0, W, H}}, nullptr},
      {"touching the right and bottom edges", {{17, 6, 3, 4}}, nullptr},
      {"one column past the right edge", {{18, 6, 3, 4}}, X_CHECK},
      {"one row past the bottom edge", {{17, 7, 3, 4}}, Y_CHECK},
      {"wider than the mask", {{0, 0, W + 1, 1}}, X_CHECK},
      {"left of the mask", {{-1, 0, 1, 1}}, X_CHECK},
      {"above the mask", {{0, -1, 1, 1}}, Y_CHECK},
      {"a single pixel", {{5, 7, 1, 1}}, nullptr},
      {"zero width", {{3, 3, 0, 5}}, nullptr},
      {"zero height at the far corner", {{W, H, 0, 0}}, nullptr},
      {"negative width", {{5, 5, -1, 2}}, WIDTH_CHECK},
      {"negative height", {{5, 5, 2, -1}}, HEIGHT_CHECK},
      // A negative width would otherwise let the offset pass its own check.
      {"negative width at the right edge", {{W, 0, -2, 1}}, WIDTH_CHECK},
      {"overlapping", {{2, 1, 6, 4}, {5, 3, 6, 5}, {2, 1, 6, 4}}, nullptr},
      // The first failed check of the first bad rectangle decides the text.
      {"a good one, then two bad ones", {{0, 0, 2, 2}, {0, 9, 1, 2}, {0, 0, -1, -1}}, Y_CHECK},
      {"both sizes negative", {{-5, -5, -1, -1}}, WIDTH_CHECK},
      {"both offsets out", {{W, H, 1, 1}}, X_CHECK},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    const IMAGE_ROI_DATA data = list_of ({c.mRects});
    Kovo::Image<unsigned char> mask;
    if (c.mCondition != nullptr) {
      EXPECT_FAILS (c.mCondition, paint_mask (data, 0, IMAGE_SIZE {W, H}, mask));
      continue;
    }
    paint_mask (data, 0, IMAGE_SIZE {W, H}, mask);
    ASSERT_EQ (mask.cx (), W);
    ASSERT_EQ (mask.cy (), H);
    EXPECT_EQ (rows_of (mask), drawn (W, H, c.mRects));
  }
}

// The painter of a list paints the item it is given, into a fresh mask of
// the size it is given: what an earlier call left is gone.
TEST (RegionMasksTest, PainterPaintsTheItemItIsGivenIntoAFreshMask) {
  const IMAGE_ROI_DATA data = list_of ({{{0, 0, 4, 4}}, {{1, 2, 3, 1}}, {}});
  const MASK_PAINTER painter = make_mask_painter (data);
  Kovo::Image<unsigned char> mask;
  painter.invoke (0, IMAGE_SIZE {6, 5}, mask);
  EXPECT_EQ (rows_of (mask), drawn (6, 5, {{0, 0, 4, 4}}));
  painter.invoke (1, IMAGE_SIZE {7, 3}, mask);
  EXPECT_EQ (rows_of (mask), drawn (7, 3, {{1, 2, 3, 1}}));
  painter.invoke (2, IMAGE_SIZE {7, 3}, mask);
  EXPECT_EQ (rows_of (mask), drawn (7, 3, {}));
  // The size of the item's panorama decides the checks, not its resolution.
  EXPECT_FAILS (X_CHECK, painter.invoke (0, IMAGE_SIZE {3, 5}, mask));
}

class RegionListTest : public ::testing::Test {
 protected:
  static IMAGE_ROI_DATA read (const std::string &text) {
    const Kovo::JsonParser document (Kovo::Buffer<unsigned char, ARGC<-4>> (
        Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), LENGTH (text.size ())));
    return compute_read_region_list (document);
  }
};

TEST_F (RegionListTest, ABatchThatIsNoArrayHasNoItems) {
  for (const char *text : {"{}", "{\"batch\": null}", "{\"batch\": []}", "{\"batch\": {\"panoId\": \"a\"}}",
                           "{\"batch\": \"a\"}", "[{\"batch\": [{\"panoId\": \"a\"}]}]",
                           "{\"Batch\": [{\"panoId\": \"a\"}]}"}) {
    EXPECT_EQ (read (text).size (), 0) << text;
  }
}

// Every member is read by the scalar reader: a string's text counts as a
// number, a fraction, a word, an array or an object as the default.
TEST_F (RegionListTest, MembersReadLenientlyAndInFileOrder) {
  const IMAGE_ROI_DATA data = read (
      "{\"batch\": ["
      "{\"panoId\": \"first\", \"resolution\": {\"x\": 64, \"y\": \"32\"}, \"other\": 1,"
      " \"rect\": [{\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4},"
      "            {\"x\": \"12\", \"y\": 10.5, \"width\": \"ten\", \"height\": -1},"
      "            7, {\"x\": [1], \"y\": {\"v\": 1}, \"width\": null, \"height\": 1e2}]},"
      "{\"panoId\": 17},"
      "{\"panoId\": \"third\", \"resolution\": [64, 32], \"rect\": {\"x\": 1}},"
      "{\"panoId\": -2.5, \"rect\": null}]}");
  ASSERT_EQ (data.size (), 4);
  EXPECT_EQ (kovo_test::text_of (data[0].mPanoId), "first");
  EXPECT_EQ (data[0].mResolution[0], 64);
  EXPECT_EQ (data[0].mResolution[1], 32);
  ASSERT_EQ (data[0].mRect.size (), 4);
  const RECT expected[] = {{1, 2, 3, 4}, {12, 0, 0, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (LENGTH k = 0; k < 4; k++) {
    SCOPED_TRACE (k);
    const NDS_mImageROIRect &r = data[0].mRect[k];
    EXPECT_EQ (r.mXOffSet, expected[k].mX);
    EXPECT_EQ (r.mYOffSet, expected[k].mY);
    EXPECT_EQ (r.mWidth[0], expected[k].mWidth);
    EXPECT_EQ (r.mWidth[1], expected[k].mHeight);
  }
  // A number's text is the id, unchanged.
  EXPECT_EQ (kovo_test::text_of (data[1].mPanoId), "17");
  EXPECT_EQ (kovo_test::text_of (data[3].mPanoId), "-2.5");
  for (LENGTH i = 1; i < 4; i++) {
    SCOPED_TRACE (i);
    EXPECT_EQ (data[i].mResolution[0], 0);
    EXPECT_EQ (data[i].mResolution[1], 0);
    EXPECT_EQ (data[i].mRect.size (), 0);
  }
  EXPECT_EQ (kovo_test::text_of (data[2].mPanoId), "third");
}

// An id names an input and an output file of its own: one that could leave
// its folder, is empty (also the default of an item that is no object), or
// repeats an earlier one, refuses the whole list.
TEST_F (RegionListTest, IdsThatAreNoFileNameOrRepeatAreRefused) {
  const struct {
    const char *mBatch;
    const char *mCondition;
  } CASES[] = {
      {"{\"panoId\": \"../a\"}", NAME_CHECK},
      {"{\"panoId\": \"..\"}", NAME_CHECK},
      {"{\"panoId\": \"a/b\"}", NAME_CHECK},
      {"{\"panoId\": \"a\\\\b\"}", NAME_CHECK},
      {"{\"panoId\": \"\"}", NAME_CHECK},
      {"{\"panoId\": \"a\\tb\"}", NAME_CHECK},
      {"{\"panoId\": null}", NAME_CHECK},
      {"{\"rect\": []}", NAME_CHECK},
      {"\"a\"", NAME_CHECK},
      {"{\"panoId\": \"a\"}, 5", NAME_CHECK},
      {"{\"panoId\": \"a\"}, {\"panoId\": \"b\"}, {\"panoId\": \"a\"}", TWICE_CHECK},
      {"{\"panoId\": 12}, {\"panoId\": \"12\"}", TWICE_CHECK},
  };
  for (const auto &c : CASES)
    EXPECT_FAILS (c.mCondition, read (std::string ("{\"batch\": [") + c.mBatch + "]}")) << c.mBatch;
  // Ids that differ only in case, or by a dot, are different files.
  const IMAGE_ROI_DATA data = read ("{\"batch\": [{\"panoId\": \"a\"}, {\"panoId\": \"A\"}, {\"panoId\": \"a.\"}]}");
  EXPECT_EQ (data.size (), 3);
}

}  // namespace
