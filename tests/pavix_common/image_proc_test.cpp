// The image procedures: saving with the writer's parameters, rescaling and inpainting against the library.

#include "pavix_common/image_proc.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::AnyRef;
using Kovo::ARGC;
using Kovo::Image;
using Kovo::LENGTH;
using Kovo::String;
using Pavix::ImageProc;
using BGR = Kovo::Array<unsigned char, ARGC<3>>;
using BGRA = Kovo::Array<unsigned char, ARGC<4>>;
using PAIR = Kovo::Array<LENGTH, ARGC<2>>;
using PARAMS = std::vector<int>;

// A folder of its own for the files of one test, removed at its end.
class ImageProcTest : public kovo_test::TempFolderTest {
 protected:
  kovo_test::HeapBalance mBalance;
};

// A smooth picture, which compresses.
cv::Mat gradient (const int &width, const int &height) {
  cv::Mat ret (height, width, CV_8UC3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      ret.at<cv::Vec3b> (y, x) = cv::Vec3b (static_cast<unsigned char> (3 * x), static_cast<unsigned char> (5 * y),
                                            static_cast<unsigned char> (x + y));
  return ret;
}

// Pseudo-random bytes, the same on every run.
cv::Mat noise (const int &width, const int &height, const int &type, unsigned seed) {
  cv::Mat ret (height, width, type);
  for (int y = 0; y < height; y++) {
    unsigned char *const row = ret.ptr<unsigned char> (y);
    for (int i = 0; i < width * ret.channels (); i++) {
      seed = seed * 1103515245u + 12345u;
      row[i] = static_cast<unsigned char> (seed >> 16);
    }
  }
  return ret;
}

// Channel c of a pixel; a grey pixel has one.
template <class T>
auto &channel (T &pixel, const int &c) {
  if constexpr (sizeof (T) == 1)
    return pixel;
  else
    return pixel[c];
}

// The image's pixels into a matrix of its own, and a matrix's into a new image.
template <class T>
cv::Mat matrix_of (const Image<T> &image) {
  const int channels = int (sizeof (T));
  const PAIR size = image.width ();
  cv::Mat ret (static_cast<int> (size[1]), static_cast<int> (size[0]), CV_MAKETYPE (CV_8U, channels));
  for (const auto i : image.range ())
    for (int c = 0; c < channels; c++)
      ret.ptr<unsigned char> (int (i[1]))[i[0] * channels + c] = channel (image[i], c);
  return ret;
}

template <class T>
void load_matrix (Image<T> &image, const cv::Mat &matrix) {
  const int channels = int (sizeof (T));
  ASSERT_EQ (matrix.type (), CV_MAKETYPE (CV_8U, channels));
  image.load_data (PAIR {matrix.cols, matrix.rows});
  for (const auto i : image.range ())
    for (int c = 0; c < channels; c++)
      channel (image[i], c) = matrix.ptr<unsigned char> (int (i[1]))[i[0] * channels + c];
}

::testing::AssertionResult same_matrix (const cv::Mat &got, const cv::Mat &expect) {
  if (got.size () != expect.size () || got.type () != expect.type ())
    return ::testing::AssertionFailure () << "size or type differs: " << got.cols << " x " << got.rows << " against "
                                          << expect.cols << " x " << expect.rows;
  for (int y = 0; y < got.rows; y++)
    for (int i = 0; i < got.cols * got.channels (); i++)
      if (got.ptr<unsigned char> (y)[i] != expect.ptr<unsigned char> (y)[i])
        return ::testing::AssertionFailure () << "byte " << i << " of row " << y << ": "
                                              << int (got.ptr<unsigned char> (y)[i]) << " against "
                                              << int (expect.ptr<unsigned char> (y)[i]);
  return ::testing::AssertionSuccess ();
}

PARAMS parameters_of (const AnyRef<void> &option) {
  return static_cast<const AnyRef<PARAMS> &> (option).to ();
}

// ---- writer parameters ----

TEST_F (ImageProcTest, WriterParametersByEnding) {
  struct Case {
    const char *path;
    LENGTH quality;
    PARAMS expect;
  };
  const Case cases[] = {
      {"a/b/face.jpg", 95, {1, 95}},
      {".jpg", 7, {1, 7}},
      {"face.jpg", -20, {1, -20}},
      {"face.jpg", 1000, {1, 1000}},
      // The low 32 bits of the quality.
      {"face.jpg", (LENGTH (1) << 32) + 7, {1, 7}},
      {"tile.png", 95, {16, 9}},
      {"tile.png", 100, {16, 9}},
      {"tile.png", 1000, {16, 9}},
      {"tile.png", 45, {16, 4}},
      {"tile.png", 49, {16, 4}},
      {"tile.png", 5, {16, 0}},
      {"tile.png", -15, {16, 0}},
      {"tile.png", (LENGTH (1) << 32) + 45, {16, 4}},
      {".png", 30, {16, 3}},
  };
  for (const Case &test_case : cases) {
    SCOPED_TRACE (std::string (test_case.path) + " " + std::to_string (test_case.quality));
    const AnyRef<void> option =
        Pavix::Private::static_image_compress (String<char> (test_case.path), test_case.quality);
    EXPECT_EQ (parameters_of (option), test_case.expect);
  }
  for (const char *path : {"face.JPG", "face.jpeg", "face.bmp", "face.tif", "jpg", "face.jpg ", "face.Png", ""}) {
    SCOPED_TRACE (path);
    EXPECT_FAILS ("false", Pavix::Private::static_image_compress (String<char> (path), 90));
  }
  EXPECT_FAILS ("false", Pavix::Private::static_image_compress (String<char> (), 90));
  // Only the text up to its end counts, not the room after it.
  String<char> roomy (LENGTH (32));
  roomy += String<char> ("x.png");
  EXPECT_EQ (parameters_of (Pavix::Private::static_image_compress (roomy, 20)), (PARAMS {16, 2}));
}

// ---- save ----

// The file holds exactly the library's encoding with the parameters the ending selects.
TEST_F (ImageProcTest, SaveWritesTheLibrarysEncoding) {
  Image<BGR> colour;
  load_matrix (colour, gradient (40, 24));
  Image<BGRA> alpha;
  load_matrix (alpha, noise (17, 9, CV_8UC4, 2));
  struct Case {
    const char *name;
    LENGTH quality;
    bool four;
    const char *ending;
    PARAMS params;
  };
  const Case cases[] = {
      {"q95.jpg", 95, false, ".jpg", {1, 95}},  {"q10.jpg", 10, false, ".jpg", {1, 10}},
      {"c9.png", 100, false, ".png", {16, 9}},  {"c0.png", 0, false, ".png", {16, 0}},
      {"a9.png", 100, true, ".png", {16, 9}},   {"a2.png", 25, true, ".png", {16, 2}},
      {"a50.jpg", 50, true, ".jpg", {1, 50}},
  };
  for (const Case &test_case : cases) {
    SCOPED_TRACE (test_case.name);
    std::vector<unsigned char> expect;
    if (test_case.four) {
      ImageProc::compute_image_save (alpha, file (test_case.name), test_case.quality);
      ASSERT_TRUE (cv::imencode (test_case.ending, matrix_of (alpha), expect, test_case.params));
    } else {
      ImageProc::compute_image_save (colour, file (test_case.name), test_case.quality);
      ASSERT_TRUE (cv::imencode (test_case.ending, matrix_of (colour), expect, test_case.params));
    }
    EXPECT_EQ (bytes_of (test_case.name), std::string (expect.begin (), expect.end ()));
  }
  // PNG comes back exactly, alpha included; the saved images keep their pixels.
  EXPECT_TRUE (same_matrix (cv::imread (path ("a9.png"), cv::IMREAD_UNCHANGED), noise (17, 9, CV_8UC4, 2)));
  EXPECT_TRUE (same_matrix (cv::imread (path ("c0.png"), cv::IMREAD_UNCHANGED), gradient (40, 24)));
  EXPECT_TRUE (same_matrix (matrix_of (colour), gradient (40, 24)));
  EXPECT_GT (bytes_of ("q95.jpg").size (), bytes_of ("q10.jpg").size ());
  EXPECT_GT (bytes_of ("c0.png").size (), bytes_of ("c9.png").size ());
  EXPECT_EQ (names (), (std::vector<std::string> {"a2.png", "a50.jpg", "a9.png", "c0.png", "c9.png", "q10.jpg",
                                                  "q95.jpg"}));
}

// An ending that is not written fails before anything is written; a failed write is "r4x"
// and leaves an earlier file as it was; a save replaces a file whole.
TEST_F (ImageProcTest, SaveFailures) {
  Image<BGRA> alpha;
  load_matrix (alpha, noise (6, 5, CV_8UC4, 3));
  EXPECT_FAILS ("false", ImageProc::compute_image_save (alpha, file ("cover.tif"), 100));
  EXPECT_FAILS ("false", ImageProc::compute_image_save (alpha, file ("cover.PNG"), 100));
  EXPECT_FAILS ("r4x", ImageProc::compute_image_save (alpha, file ("missing/cover.png"), 100));
  EXPECT_TRUE (names ().empty ());
  ImageProc::compute_image_save (alpha, file ("cover.png"), 90);
  const std::string before = bytes_of ("cover.png");
  Image<BGRA> empty;
  EXPECT_FAILS ("r4x", ImageProc::compute_image_save (empty, file ("cover.png"), 90));
  EXPECT_EQ (bytes_of ("cover.png"), before);
  Image<BGRA> other;
  load_matrix (other, noise (3, 2, CV_8UC4, 4));
  ImageProc::compute_image_save (other, file ("cover.png"), 90);
  EXPECT_TRUE (same_matrix (cv::imread (path ("cover.png"), cv::IMREAD_UNCHANGED), noise (3, 2, CV_8UC4, 4)));
  EXPECT_EQ (names (), (std::vector<std::string> {"cover.png"}));
}

// A parameter list that cannot be made writes nothing.
TEST_F (ImageProcTest, SaveRollsBackWhenTheParametersCannotBeMade) {
  Image<BGR> colour;
  load_matrix (colour, noise (4, 4, CV_8UC3, 5));
  const String<char> target = file ("face.jpg");
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", ImageProc::compute_image_save (colour, target, 90));
  }
  EXPECT_TRUE (names ().empty ());
}

// ---- rescale ----

// In place, bilinear: exactly the library's resize of the same pixels.
TEST_F (ImageProcTest, RescaleMatchesTheLibrary) {
  struct Case {
    int cx, cy, tx, ty;
  };
  const Case cases[] = {{4, 2, 8, 4}, {7, 5, 3, 2}, {10, 10, 10, 3}, {5, 6, 1, 1}, {1, 1, 6, 4}, {33, 17, 64, 9}};
  for (const Case &test_case : cases) {
    SCOPED_TRACE (std::to_string (test_case.cx) + "x" + std::to_string (test_case.cy) + " to " +
                  std::to_string (test_case.tx) + "x" + std::to_string (test_case.ty));
    const cv::Mat source = noise (test_case.cx, test_case.cy, CV_8UC3, unsigned (test_case.cx * 100 + test_case.cy));
    Image<BGR> image;
    load_matrix (image, source);
    ImageProc::compute_image_rescale (image, test_case.tx, test_case.ty);
    EXPECT_EQ (image.width (), (PAIR {test_case.tx, test_case.ty}));
    EXPECT_EQ (image.layout ().mCW, test_case.tx);
    cv::Mat expect;
    cv::resize (source, expect, cv::Size (test_case.tx, test_case.ty), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE (same_matrix (matrix_of (image), expect));
  }
}

TEST_F (ImageProcTest, RescaleToTheSameSizeKeepsPixels) {
  const cv::Mat source = noise (13, 7, CV_8UC3, 6);
  Image<BGR> image;
  load_matrix (image, source);
  ImageProc::compute_image_rescale (image, 13, 7);
  EXPECT_EQ (image.width (), (PAIR {13, 7}));
  EXPECT_TRUE (same_matrix (matrix_of (image), source));
}

// Every size check fails before the library is called, and the image keeps its pixels.
TEST_F (ImageProcTest, RescaleChecks) {
  const cv::Mat source = noise (3, 2, CV_8UC3, 7);
  Image<BGR> image;
  load_matrix (image, source);
  struct Case {
    LENGTH cx, cy;
    const char *condition;
  };
  const Case cases[] = {
      {-1, 4, "cx_ >= 0"},
      {4, -1, "cy_ >= 0"},
      {26755, 26755, "r1x < VALUE_INTMAX"},
      {715827883, 1, "r1x < VALUE_INTMAX"},
      {LENGTH (1) << 62, 4, "r1x < VALUE_INTMAX"},
      {0, 4, "cx_ * cy_ > 0"},
      {4, 0, "cx_ * cy_ > 0"},
      {0, 0, "cx_ * cy_ > 0"},
      {LENGTH (1) << 62, 0, "cx_ * cy_ > 0"},
  };
  for (const Case &test_case : cases) {
    SCOPED_TRACE (std::to_string (test_case.cx) + " x " + std::to_string (test_case.cy));
    EXPECT_FAILS (test_case.condition, ImageProc::compute_image_rescale (image, test_case.cx, test_case.cy));
    EXPECT_TRUE (same_matrix (matrix_of (image), source));
  }
  // An image without pixels cannot be resampled: the library refuses it and nothing leaves but the check.
  Image<BGR> fresh;
  EXPECT_FAILS ("r2x", ImageProc::compute_image_rescale (fresh, 2, 2));
  EXPECT_EQ (fresh.width (), (PAIR {0, 0}));
}

// Into a target at its own size: the library's resize of the source; the source stays.
TEST_F (ImageProcTest, RescaleIntoTarget) {
  const cv::Mat source = noise (20, 12, CV_8UC4, 8);
  Image<BGRA> cover;
  load_matrix (cover, source);
  const Image<BGRA> &view = cover;
  for (const PAIR size : {PAIR {10, 6}, PAIR {5, 3}, PAIR {40, 25}, PAIR {20, 12}, PAIR {1, 1}}) {
    SCOPED_TRACE (std::to_string (size[0]) + "x" + std::to_string (size[1]));
    Image<BGRA> level;
    level.load_data (size);
    ImageProc::compute_image_rescale (level, view);
    EXPECT_EQ (level.width (), size);
    EXPECT_EQ (level.layout ().mCW, size[0]);
    cv::Mat expect;
    cv::resize (source, expect, cv::Size (int (size[0]), int (size[1])), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE (same_matrix (matrix_of (level), expect));
    EXPECT_TRUE (same_matrix (matrix_of (cover), source));
  }
  // An image into itself keeps its pixels.
  ImageProc::compute_image_rescale (cover, view);
  EXPECT_TRUE (same_matrix (matrix_of (cover), source));
  Image<BGRA> fresh;
  EXPECT_FAILS ("cx_ * cy_ > 0", ImageProc::compute_image_rescale (fresh, view));
  Image<BGRA> target;
  target.load_data (PAIR {2, 2});
  EXPECT_FAILS ("r2x[0] * r2x[1] > 0", ImageProc::compute_image_rescale (target, fresh));
  EXPECT_EQ (target.width (), (PAIR {2, 2}));
}

// A kept target (Kovo::Image::keep_storage) takes the library's pixels as a
// new one does, on the memory it holds while the size stays; in place too.
TEST_F (ImageProcTest, RescaleIntoAKeptTarget) {
  Image<BGR> kept;
  kept.keep_storage ();
  const BGR *pixels = nullptr;
  for (const auto &[cx, cy, seed] : {std::make_tuple (9, 5, 1u), std::make_tuple (9, 5, 2u), std::make_tuple (4, 3, 3u),
                                     std::make_tuple (9, 5, 4u), std::make_tuple (9, 5, 5u)}) {
    SCOPED_TRACE (seed);
    const cv::Mat picture = noise (16, 8, CV_8UC3, seed);
    Image<BGR> source;
    load_matrix (source, picture);
    ImageProc::compute_image_rescale (kept, source, cx, cy);
    cv::Mat expect;
    cv::resize (picture, expect, cv::Size (cx, cy), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE (same_matrix (matrix_of (kept), expect));
    EXPECT_TRUE (same_matrix (matrix_of (source), picture));
    if (seed == 2u || seed == 5u) {
      EXPECT_EQ (kept.layout ().mAddress, pixels);
    }
    pixels = kept.layout ().mAddress;
  }
  const cv::Mat before = matrix_of (kept);
  ImageProc::compute_image_rescale (kept, 18, 10);
  cv::Mat expect;
  cv::resize (before, expect, cv::Size (18, 10), 0, 0, cv::INTER_LINEAR);
  EXPECT_TRUE (same_matrix (matrix_of (kept), expect));
}

// ---- inpaint ----

// OpenCV's reflection about the edge pixel without repeating it.
int reflect101 (int p, const int &len) {
  if (len == 1)
    return 0;
  while (p < 0 || p >= len)
    p = p < 0 ? -p : 2 * len - 2 - p;
  return p;
}

// The repair written out directly: mosaic of 11 x 11 cells of their top-left
// colour, the rounded mean of an 11 x 11 window, copied where the mask is set.
cv::Mat direct_inpaint (const cv::Mat &image, const cv::Mat &mask) {
  cv::Mat mosaic (image.size (), CV_8UC3);
  for (int y = 0; y < image.rows; y++)
    for (int x = 0; x < image.cols; x++)
      mosaic.at<cv::Vec3b> (y, x) = image.at<cv::Vec3b> (y - y % 11, x - x % 11);
  cv::Mat ret = image.clone ();
  for (int y = 0; y < image.rows; y++)
    for (int x = 0; x < image.cols; x++) {
      if (mask.at<unsigned char> (y, x) == 0)
        continue;
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int dy = -5; dy <= 5; dy++)
          for (int dx = -5; dx <= 5; dx++)
            sum += mosaic.at<cv::Vec3b> (reflect101 (y + dy, image.rows), reflect101 (x + dx, image.cols))[c];
        ret.at<cv::Vec3b> (y, x)[c] = static_cast<unsigned char> ((sum + 60) / 121);
      }
    }
  return ret;
}

TEST_F (ImageProcTest, InpaintMatchesTheDirectComputation) {
  struct Case {
    int cx, cy;
    int mask;  // 0: none, 1: every pixel, 2: scattered, 3: a rectangle
  };
  const Case cases[] = {{30, 25, 2}, {30, 25, 1}, {30, 25, 0}, {23, 12, 3}, {12, 11, 1},
                        {4, 3, 1},   {1, 1, 1},   {1, 7, 1},   {11, 1, 2}, {45, 34, 3}};
  for (const Case &test_case : cases) {
    SCOPED_TRACE (std::to_string (test_case.cx) + "x" + std::to_string (test_case.cy) + " mask " +
                  std::to_string (test_case.mask));
    const cv::Mat source = noise (test_case.cx, test_case.cy, CV_8UC3, unsigned (test_case.cx * 31 + test_case.cy));
    cv::Mat marks (test_case.cy, test_case.cx, CV_8UC1, cv::Scalar (test_case.mask == 1 ? 255 : 0));
    if (test_case.mask == 2)
      marks = noise (test_case.cx, test_case.cy, CV_8UC1, 9) > 128;
    if (test_case.mask == 3)
      marks (cv::Rect (test_case.cx / 4, test_case.cy / 3, test_case.cx / 2, test_case.cy / 2)).setTo (1);
    Image<BGR> image;
    load_matrix (image, source);
    Image<unsigned char> mask;
    load_matrix (mask, marks);
    ImageProc::compute_image_inpaint (image, mask);
    EXPECT_TRUE (same_matrix (matrix_of (image), direct_inpaint (source, marks)));
    EXPECT_TRUE (same_matrix (matrix_of (mask), marks));
    // Pixels outside the mask never change.
    cv::Mat outside;
    source.copyTo (outside, marks == 0);
    cv::Mat kept;
    matrix_of (image).copyTo (kept, marks == 0);
    EXPECT_TRUE (same_matrix (kept, outside));
  }
}

// A region of a 100 x 100 picture: only it changes; a picture of one colour never changes.
TEST_F (ImageProcTest, InpaintChangesOnlyTheMaskedRegion) {
  const cv::Mat source = noise (100, 100, CV_8UC3, 10);
  cv::Mat marks (100, 100, CV_8UC1, cv::Scalar (0));
  marks (cv::Rect (20, 30, 40, 25)).setTo (255);
  Image<BGR> image;
  load_matrix (image, source);
  Image<unsigned char> mask;
  load_matrix (mask, marks);
  ImageProc::compute_image_inpaint (image, mask);
  const cv::Mat got = matrix_of (image);
  LENGTH changed = 0;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 100; x++) {
      const bool same = got.at<cv::Vec3b> (y, x) == source.at<cv::Vec3b> (y, x);
      if (marks.at<unsigned char> (y, x) == 0)
        EXPECT_TRUE (same) << x << ", " << y;
      else if (!same)
        changed++;
    }
  EXPECT_GT (changed, 900);
  EXPECT_TRUE (same_matrix (got, direct_inpaint (source, marks)));

  Image<BGR> flat;
  load_matrix (flat, cv::Mat (37, 29, CV_8UC3, cv::Scalar (12, 200, 77)));
  Image<unsigned char> all;
  load_matrix (all, cv::Mat (37, 29, CV_8UC1, cv::Scalar (255)));
  ImageProc::compute_image_inpaint (flat, all);
  EXPECT_TRUE (same_matrix (matrix_of (flat), cv::Mat (37, 29, CV_8UC3, cv::Scalar (12, 200, 77))));
}

// Sizes must agree in both directions; nothing changes when they do not. Images
// without pixels have nothing to repair.
TEST_F (ImageProcTest, InpaintChecks) {
  const cv::Mat source = noise (12, 8, CV_8UC3, 11);
  Image<BGR> image;
  load_matrix (image, source);
  for (const PAIR size : {PAIR {11, 8}, PAIR {12, 9}, PAIR {8, 12}}) {
    Image<unsigned char> mask;
    mask.load_data (size);
    mask.fill (255);
    EXPECT_FAILS ("image.width () == mask.width ()", ImageProc::compute_image_inpaint (image, mask));
  }
  Image<unsigned char> none;
  EXPECT_FAILS ("image.width () == mask.width ()", ImageProc::compute_image_inpaint (image, none));
  EXPECT_TRUE (same_matrix (matrix_of (image), source));
  Image<BGR> fresh;
  ImageProc::compute_image_inpaint (fresh, none);
  EXPECT_EQ (fresh.width (), (PAIR {0, 0}));
}

// A working copy that cannot be made leaves the image as it was, and no heap block behind.
TEST_F (ImageProcTest, InpaintRollsBack) {
  const cv::Mat source = noise (15, 14, CV_8UC3, 12);
  Image<BGR> image;
  load_matrix (image, source);
  Image<unsigned char> mask;
  load_matrix (mask, cv::Mat (14, 15, CV_8UC1, cv::Scalar (255)));
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", ImageProc::compute_image_inpaint (image, mask));
  }
  EXPECT_TRUE (same_matrix (matrix_of (image), source));
  EXPECT_EQ (image.width (), (PAIR {15, 14}));
}

// The repair as a whole-image computation with the library: the mosaic of
// the whole image, its 11 x 11 box blur with mirrored borders, copied where
// the mask is set. The repair of the marked pixels alone must give its bytes.
cv::Mat blurred_inpaint (const cv::Mat &image, const cv::Mat &mask) {
  cv::Mat mosaic (image.size (), CV_8UC3);
  for (int y = 0; y < image.rows; y++)
    for (int x = 0; x < image.cols; x++)
      mosaic.at<cv::Vec3b> (y, x) = image.at<cv::Vec3b> (y - y % 11, x - x % 11);
  cv::Mat blurred;
  cv::blur (mosaic, blurred, cv::Size (11, 11), cv::Point (-1, -1), cv::BORDER_REFLECT_101);
  cv::Mat ret = image.clone ();
  blurred.copyTo (ret, mask);
  return ret;
}

// The image after the repair of the given marks.
cv::Mat repaired (const cv::Mat &source, const cv::Mat &marks) {
  Image<BGR> image;
  load_matrix (image, source);
  Image<unsigned char> mask;
  load_matrix (mask, marks);
  ImageProc::compute_image_inpaint (image, mask);
  return matrix_of (image);
}

// Every size from 1 x 1 to 45 x 34, the mirrored borders repeating on the
// smallest: every pixel marked, marks of every byte value scattered, one
// rectangle, one pixel.
TEST_F (ImageProcTest, InpaintMatchesTheWholeImageBlurAtEverySize) {
  for (int cy = 1; cy <= 34; cy++)
    for (int cx = 1; cx <= 45; cx++) {
      const cv::Mat source = noise (cx, cy, CV_8UC3, unsigned (cx * 64 + cy));
      cv::Mat rectangle (cy, cx, CV_8UC1, cv::Scalar (0));
      rectangle (cv::Rect (cx / 3, cy / 4, (cx + 1) / 2, (cy + 2) / 3)).setTo (7);
      cv::Mat single (cy, cx, CV_8UC1, cv::Scalar (0));
      single.at<unsigned char> ((cy * 2) / 3, (cx * 3) / 4) = 1;
      const cv::Mat masks[] = {cv::Mat (cy, cx, CV_8UC1, cv::Scalar (255)),
                               noise (cx, cy, CV_8UC1, unsigned (cx + cy * 100)), rectangle, single};
      for (const cv::Mat &marks : masks) {
        const ::testing::AssertionResult same = same_matrix (repaired (source, marks), blurred_inpaint (source, marks));
        if (!same) {
          ADD_FAILURE () << cx << " x " << cy << " mask " << (&marks - masks) << ": " << same.message ();
          return;
        }
      }
    }
}

// Rectangles on a 57 x 46 picture (cells cut by both borders): at each
// corner and edge; two whose windows meet the same cell corners, one of them
// holding a corner that rows of the other, below it, still read; a column
// and a row through the whole picture; the pixels on cell corners.
TEST_F (ImageProcTest, InpaintRectanglesAtCornersAndEdges) {
  struct Case {
    const char *name;
    std::vector<cv::Rect> rectangles;
  };
  const Case cases[] = {
      {"top left", {cv::Rect (0, 0, 9, 7)}},
      {"top right", {cv::Rect (45, 0, 12, 13)}},
      {"bottom left", {cv::Rect (0, 39, 6, 7)}},
      {"bottom right", {cv::Rect (50, 40, 7, 6)}},
      {"top edge", {cv::Rect (20, 0, 15, 3)}},
      {"bottom edge", {cv::Rect (17, 44, 20, 2)}},
      {"left edge", {cv::Rect (0, 12, 4, 20)}},
      {"right edge", {cv::Rect (53, 10, 4, 25)}},
      {"meeting at a corner", {cv::Rect (14, 14, 8, 8), cv::Rect (22, 22, 8, 8)}},
      {"corner written above its readers", {cv::Rect (22, 22, 8, 2), cv::Rect (14, 24, 8, 9)}},
      {"side by side in the same cells", {cv::Rect (3, 5, 10, 12), cv::Rect (16, 8, 10, 12)}},
      {"column and row", {cv::Rect (30, 0, 3, 46), cv::Rect (0, 20, 57, 2)}},
  };
  const cv::Mat source = noise (57, 46, CV_8UC3, 21);
  for (const Case &test_case : cases) {
    SCOPED_TRACE (test_case.name);
    cv::Mat marks (46, 57, CV_8UC1, cv::Scalar (0));
    for (const cv::Rect &r : test_case.rectangles)
      marks (r).setTo (255);
    EXPECT_TRUE (same_matrix (repaired (source, marks), blurred_inpaint (source, marks)));
  }
  cv::Mat corners (46, 57, CV_8UC1, cv::Scalar (0));
  for (int y = 0; y < 46; y += 11)
    for (int x = 0; x < 57; x += 11)
      corners.at<unsigned char> (y, x) = 1;
  EXPECT_TRUE (same_matrix (repaired (source, corners), blurred_inpaint (source, corners)));
}

// No mark: nothing changes and no heap block is taken, so a heap that refuses
// every block does not matter.
TEST_F (ImageProcTest, InpaintWithoutMarksTakesNothing) {
  const cv::Mat source = noise (40, 30, CV_8UC3, 22);
  Image<BGR> image;
  load_matrix (image, source);
  Image<unsigned char> mask;
  load_matrix (mask, cv::Mat (30, 40, CV_8UC1, cv::Scalar (0)));
  {
    kovo_test::HeapFault fault (1);
    ImageProc::compute_image_inpaint (image, mask);
  }
  EXPECT_TRUE (same_matrix (matrix_of (image), source));
}

// A panorama reduced to 2000 x 1000: the strip of the nadir along the whole
// bottom, a few rectangles, one across a cell boundary in both directions.
TEST_F (ImageProcTest, InpaintPanoramaWithANadirStrip) {
  const cv::Mat source = noise (2000, 1000, CV_8UC3, 23);
  cv::Mat marks (1000, 2000, CV_8UC1, cv::Scalar (0));
  marks (cv::Rect (0, 880, 2000, 120)).setTo (255);
  marks (cv::Rect (100, 300, 250, 90)).setTo (255);
  marks (cv::Rect (1205, 43, 31, 27)).setTo (255);
  marks (cv::Rect (1990, 500, 10, 60)).setTo (255);
  EXPECT_TRUE (same_matrix (repaired (source, marks), blurred_inpaint (source, marks)));
}

// ---- threads ----

// Worker jobs each on their own images, as the processes run them: rescale,
// repair and save at once on several threads give each job its own result.
TEST_F (ImageProcTest, JobsOnSeveralThreads) {
  constexpr int JOB_COUNT = 4;
  std::vector<std::thread> threads;
  std::vector<int> done (JOB_COUNT, 0);
  for (int j = 0; j < JOB_COUNT; j++)
    threads.emplace_back ([this, j, &done] () {
      Image<BGR> image;
      load_matrix (image, noise (24 + j, 20, CV_8UC3, unsigned (100 + j)));
      ImageProc::compute_image_rescale (image, 33, 22);
      Image<unsigned char> mask;
      load_matrix (mask, noise (33, 22, CV_8UC1, unsigned (200 + j)) > 100);
      ImageProc::compute_image_inpaint (image, mask);
      ImageProc::compute_image_save (image, file ("job" + std::to_string (j) + ".png"), 30);
      done[std::size_t (j)] = 1;
    });
  for (std::thread &t : threads)
    t.join ();
  for (int j = 0; j < JOB_COUNT; j++) {
    SCOPED_TRACE (j);
    ASSERT_EQ (done[std::size_t (j)], 1);
    cv::Mat expect;
    cv::resize (noise (24 + j, 20, CV_8UC3, unsigned (100 + j)), expect, cv::Size (33, 22), 0, 0, cv::INTER_LINEAR);
    expect = direct_inpaint (expect, noise (33, 22, CV_8UC1, unsigned (200 + j)) > 100);
    EXPECT_TRUE (same_matrix (cv::imread (path ("job" + std::to_string (j) + ".png"), cv::IMREAD_UNCHANGED), expect));
  }
}

}  // namespace
