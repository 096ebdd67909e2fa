// Image: its backend and native access, construction that rolls back, loading with conversion and saving.

#include "kovo/image/image.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::AnyRef;
using Kovo::ARGC;
using Kovo::Array;
using Kovo::Buffer;
using Kovo::Image;
using Kovo::LENGTH;
using Kovo::String;
using BGR = Array<unsigned char, ARGC<3>>;
using BGRA = Array<unsigned char, ARGC<4>>;
using PAIR = Array<LENGTH, ARGC<2>>;
using PARAMS = std::vector<int>;

// A pixel of T from B, G, R and A; grey keeps B.
template <class T>
T pixel (const int &b, const int &g, const int &r, const int &a) {
  if constexpr (std::is_same_v<T, unsigned char>)
    return static_cast<unsigned char> (b);
  else if constexpr (std::is_same_v<T, BGR>)
    return BGR {static_cast<unsigned char> (b), static_cast<unsigned char> (g), static_cast<unsigned char> (r)};
  else
    return BGRA {static_cast<unsigned char> (b), static_cast<unsigned char> (g), static_cast<unsigned char> (r),
                 static_cast<unsigned char> (a)};
}

template <class T>
std::vector<int> channels_of (const T &value) {
  if constexpr (std::is_same_v<T, unsigned char>)
    return {int (value)};
  else {
    std::vector<int> ret;
    for (LENGTH i = 0; i < value.size (); i++)
      ret.push_back (int (value[i]));
    return ret;
  }
}

// Every pixel of the image against the matrix's element at the same place, within tolerance.
template <class T>
::testing::AssertionResult same_pixels (const Image<T> &image, const cv::Mat &expect, const int &tolerance) {
  if (image.width () != PAIR {expect.cols, expect.rows})
    return ::testing::AssertionFailure () << "size differs";
  const int cn = expect.channels ();
  for (LENGTH y = 0; y < expect.rows; y++) {
    for (LENGTH x = 0; x < expect.cols; x++) {
      const std::vector<int> got = channels_of (image.get (x, y));
      if (LENGTH (got.size ()) != cn)
        return ::testing::AssertionFailure () << "channel count differs";
      for (int c = 0; c < cn; c++) {
        const int want = expect.ptr<unsigned char> (int (y))[x * cn + c];
        if (std::abs (got[c] - want) > tolerance)
          return ::testing::AssertionFailure ()
                 << "pixel (" << x << ", " << y << ") channel " << c << ": " << got[c] << " against " << want;
      }
    }
  }
  return ::testing::AssertionSuccess ();
}

AnyRef<void> option_of (const PARAMS &params) {
  return AnyRef<PARAMS>::make (params);
}

// A folder of its own for the files of one test, removed at its end.
class ImageTest : public kovo_test::TempFolderTest {
 protected:
  void write_bytes (const std::string &name, const std::string &bytes) const {
    FILE *const f = std::fopen (path (name).c_str (), "wb");
    ASSERT_NE (f, nullptr);
    ASSERT_EQ (std::fwrite (bytes.data (), 1, bytes.size (), f), bytes.size ());
    std::fclose (f);
  }

  kovo_test::HeapBalance mBalance;
};

// Distinct values in every pixel and channel: 4 x 3 grey, BGR and BGRA test pictures.
cv::Mat picture (const int &channels) {
  cv::Mat ret (3, 4, CV_MAKETYPE (CV_8U, channels));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < channels; c++)
        ret.ptr<unsigned char> (y)[x * channels + c] = static_cast<unsigned char> (20 * y + 5 * x + 60 * c + 1);
  return ret;
}

template <class T>
class ImagePixelTest : public ImageTest {};

using PixelTypes = ::testing::Types<unsigned char, BGR, BGRA>;
TYPED_TEST_SUITE (ImagePixelTest, PixelTypes);

// A zero image: every pixel 0, continuous rows, and access bounded by width and height.
TYPED_TEST (ImagePixelTest, ZeroImage) {
  Image<TypeParam> image;
  image.load_data (PAIR {3, 2});
  EXPECT_EQ (image.width (), (PAIR {3, 2}));
  const auto range = image.range ();
  EXPECT_EQ (range.width (), 3);
  EXPECT_EQ (range.height (), 2);
  EXPECT_EQ (range.size (), 6);
  const auto layout = image.layout ();
  EXPECT_EQ (layout.mCW, 3);
  EXPECT_EQ (layout.mCK, 0);
  for (const auto i : range)
    EXPECT_EQ (image[i], (pixel<TypeParam> (0, 0, 0, 0)));
  EXPECT_FAILS ("x >= 0 && x < mCX", image.get (3, 0));
  EXPECT_FAILS ("x >= 0 && x < mCX", image.get (-1, 0));
  EXPECT_FAILS ("y >= 0 && y < mCY", image.get (0, -1));
  EXPECT_FAILS ("y >= 0 && y < mCY", image.get (0, 2));
  EXPECT_FAILS ("y >= 0 && y < mCY", (image[{2, 2}]));
  image.get (2, 1) = pixel<TypeParam> (9, 8, 7, 6);
  EXPECT_EQ (&image.get (2, 1), layout.mAddress + 5);
  const Image<TypeParam> &view = image;
  EXPECT_EQ (view.get (2, 1), (pixel<TypeParam> (9, 8, 7, 6)));
  EXPECT_EQ (view[1][2], (pixel<TypeParam> (9, 8, 7, 6)));
  EXPECT_FAILS ("x >= 0 && x < mCX", view[1][3]);
  EXPECT_FAILS ("y >= 0 && y < mCY", view[2][0]);
  EXPECT_FAILS ("x >= 0 && x < mCX", view.get (3, 0));
}

TYPED_TEST (ImagePixelTest, FillSetsEveryPixel) {
  Image<TypeParam> image;
  image.load_data (PAIR {4, 3});
  const TypeParam value = pixel<TypeParam> (1, 2, 3, 4);
  image.fill (value);
  cv::Mat &matrix = image.native ().to ();
  const std::vector<int> channels = channels_of (value);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < matrix.channels (); c++)
        EXPECT_EQ (matrix.ptr<unsigned char> (y)[x * matrix.channels () + c], channels[c]);
}

// The size checks of the handle, then the backend's byte count.
TYPED_TEST (ImagePixelTest, ZeroImageChecks) {
  Image<TypeParam> image;
  EXPECT_FAILS ("cx_ * cy_ > 0", image.load_data (PAIR {0, 5}));
  EXPECT_FAILS ("cx_ * cy_ > 0", image.load_data (PAIR {5, 0}));
  EXPECT_FAILS ("cx_ >= 0 && cx_ < VAR32_MAX", image.load_data (PAIR {2147483647, 1}));
  EXPECT_FAILS ("cx_ >= 0 && cx_ < VAR32_MAX", image.load_data (PAIR {-1, 1}));
  EXPECT_FAILS ("cy_ >= 0 && cy_ < VAR32_MAX", image.load_data (PAIR {1, 2147483647}));
  EXPECT_FAILS ("cy_ >= 0 && cy_ < VAR32_MAX", image.load_data (PAIR {1, -3}));
  EXPECT_EQ (image.width (), (PAIR {0, 0}));
}

TEST_F (ImageTest, ZeroImageByteCount) {
  Image<unsigned char> grey;
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR32_MAX", grey.load_data (PAIR {2147483646, 2}));
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR32_MAX", grey.load_data (PAIR {46341, 46341}));
  Image<BGR> colour;
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR32_MAX", colour.load_data (PAIR {26755, 26755}));
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR32_MAX", colour.load_data (PAIR {715827883, 1}));
  Image<BGRA> alpha;
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR64_MAX", alpha.load_data (PAIR {2147483646, 2147483646}));
  // The backend's slot refuses negative sides on its own.
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR32_MAX", colour.mThis.to ().load_data (-1, -1));
  EXPECT_FAILS ("r1x >= 0 && r1x < VAR64_MAX", alpha.mThis.to ().load_data (-2, 3));
  // A side of 0 reaches the library and gives no matrix.
  EXPECT_FAILS ("!rax.empty ()", alpha.mThis.to ().load_data (0, 3));
#if !defined(__SANITIZE_ADDRESS__)
  // 2^63 - 8 bytes pass the count; the library cannot allocate them.
  EXPECT_FAILS ("!rax.empty ()", alpha.load_data (PAIR {2147483646, 1073741825}));
#endif
  EXPECT_EQ (alpha.width (), (PAIR {0, 0}));
}

// A fresh backend reports no pixels; its matrix is handed out as cv::Mat, const or not.
TEST_F (ImageTest, FreshBackend) {
  Image<BGR> image;
  const auto layout = image.mThis.to ().layout ();
  EXPECT_EQ (layout.mAddress, nullptr);
  EXPECT_EQ (layout.mCX, 0);
  EXPECT_EQ (layout.mCY, 0);
  EXPECT_EQ (layout.mCW, 0);
  EXPECT_EQ (layout.mCK, 0);
  EXPECT_FAILS ("x >= 0 && x < mCX", image.get (0, 0));
  const Image<BGR> &view = image;
  const Kovo::Reference r1 = view.mThis.to ().native ();
  const Kovo::Reference r2 = image.mThis.to ().native ();
  EXPECT_EQ (r1.mConst, 1);
  EXPECT_EQ (r2.mConst, 0);
  EXPECT_EQ (r1.mPointer, r2.mPointer);
  EXPECT_EQ (r2.mTypeABI.mSize, LENGTH (sizeof (cv::Mat)));
  EXPECT_EQ (r2.mTypeABI.mAlign, 8);
  EXPECT_TRUE (static_cast<cv::Mat *> (r2.mPointer)->empty ());
}

// A failed construction leaves no heap block behind.
TEST_F (ImageTest, ConstructionRollsBack) {
  for (LENGTH n = 1; n <= 4; n++) {
    SCOPED_TRACE (n);
    kovo_test::HeapFault fault (n);
    EXPECT_FAILS ("r1x != nullptr", Image<BGR> ());
  }
}

// Images are not copied: arrays of them are made at their length and filled in place.
TEST_F (ImageTest, ArraysOfImages) {
  Buffer<Image<BGR>, ARGC<-2>> faces (6);
  for (LENGTH i = 0; i < faces.size (); i++) {
    faces[i].load_data (PAIR {i + 1, 2});
    faces[i].fill (BGR {static_cast<unsigned char> (i), 0, 0});
  }
  Buffer<Image<BGR>, ARGC<-2>> moved = std::move (faces);
  EXPECT_EQ (moved[5].width (), (PAIR {6, 2}));
  EXPECT_EQ (moved[5].get (5, 1), (BGR {5, 0, 0}));
  Buffer<Image<unsigned char>, ARGC<6>> masks;
  masks[2].load_data (PAIR {3, 3});
  EXPECT_EQ (masks[2].get (2, 2), 0);
}

// Native access: the view is stale while the proxy lives and matches the matrix once it ends.
TEST_F (ImageTest, NativeAccessRefreshesView) {
  Image<BGR> image;
  image.load_data (PAIR {4, 2});
  {
    const auto proxy = image.native ();
    cv::Mat &matrix = proxy.to ();
    EXPECT_EQ (matrix.cols, 4);
    matrix = cv::Mat (3, 5, CV_8UC3, cv::Scalar (1, 2, 3));
    matrix.at<cv::Vec3b> (2, 4) = cv::Vec3b (7, 8, 9);
    EXPECT_EQ (image.width (), (PAIR {4, 2}));
  }
  EXPECT_EQ (image.width (), (PAIR {5, 3}));
  EXPECT_EQ (image.layout ().mCW, 5);
  EXPECT_EQ (image.get (0, 0), (BGR {1, 2, 3}));
  EXPECT_EQ (image.get (4, 2), (BGR {7, 8, 9}));
  EXPECT_FAILS ("x >= 0 && x < mCX", image.get (5, 0));

  // The library resizes the matrix in place.
  {
    const auto proxy = image.native ();
    cv::resize (proxy.to (), proxy.to (), cv::Size (10, 6), 0, 0, cv::INTER_LINEAR);
  }
  EXPECT_EQ (image.width (), (PAIR {10, 6}));
  EXPECT_EQ (image.layout ().mCW, 10);
  EXPECT_EQ (image.get (0, 0), (BGR {1, 2, 3}));

  // A proxy moved from has nothing left to reach.
  auto first = image.native ();
  const auto second = std::move (first);
  EXPECT_FAILS ("mKeep.exist ()", first.to ());
  EXPECT_EQ (second.to ().cols, 10);
}

// A matrix that is a window of a larger one: the stride is the larger one's row.
TEST_F (ImageTest, NativeWindowKeepsStride) {
  Image<unsigned char> image;
  image.load_data (PAIR {1, 1});
  const cv::Mat whole = picture (1);
  {
    const auto proxy = image.native ();
    proxy.to () = whole (cv::Rect (1, 1, 2, 2));
  }
  EXPECT_EQ (image.width (), (PAIR {2, 2}));
  EXPECT_EQ (image.layout ().mCW, 4);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++)
      EXPECT_EQ (image.get (x, y), whole.at<unsigned char> (y + 1, x + 1));
}

// A matrix the image cannot address shows no pixels, until native access puts one back.
TEST_F (ImageTest, NativeMatrixTheImageCannotAddressShowsNoPixels) {
  Image<BGRA> image;
  image.load_data (PAIR {2, 2});
  const int sizes[] = {2, 2, 2};
  cv::Mat others[] = {cv::Mat (3, 2, CV_8UC1, cv::Scalar (5)), cv::Mat (3, sizes, CV_8UC4, cv::Scalar::all (1)),
                      cv::Mat (2, 2, CV_8UC4)};
  others[2].data = nullptr;
  for (const cv::Mat &other : others) {
    {
      const auto proxy = image.native ();
      proxy.to () = other;
    }
    EXPECT_EQ (image.width (), (PAIR {0, 0}));
    EXPECT_EQ (image.layout ().mAddress, nullptr);
    EXPECT_FAILS ("x >= 0 && x < mCX", image.get (0, 0));
  }
  {
    const auto proxy = image.native ();
    proxy.to () = cv::Mat (1, 3, CV_8UC4, cv::Scalar (1, 2, 3, 4));
  }
  EXPECT_EQ (image.get (2, 0), (BGRA {1, 2, 3, 4}));
}

struct LoadCase {
  int mChannels;
  const char *mName;
};

// Every input kind into every pixel type, against the library's own conversion of the picture.
TYPED_TEST (ImagePixelTest, LoadConvertsEveryInputKind) {
  const int target = sizeof (TypeParam);
  const LoadCase cases[] = {{1, "grey.png"}, {3, "bgr.png"}, {4, "bgra.png"}};
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mName);
    const cv::Mat source = picture (c.mChannels);
    ASSERT_TRUE (cv::imwrite (this->path (c.mName), source));
    cv::Mat expect = source;
    if (c.mChannels == 1 && target == 3)
      cv::cvtColor (source, expect, cv::COLOR_GRAY2BGR);
    if (c.mChannels == 1 && target == 4)
      cv::cvtColor (source, expect, cv::COLOR_GRAY2BGRA);
    if (c.mChannels == 3 && target == 1)
      cv::cvtColor (source, expect, cv::COLOR_BGR2GRAY);
    if (c.mChannels == 3 && target == 4)
      cv::cvtColor (source, expect, cv::COLOR_BGR2BGRA);
    if (c.mChannels == 4 && target == 1)
      cv::cvtColor (source, expect, cv::COLOR_BGRA2GRAY);
    if (c.mChannels == 4 && target == 3)
      cv::cvtColor (source, expect, cv::COLOR_BGRA2BGR);
    Image<TypeParam> image;
    image.load_data_file (this->file (c.mName));
    EXPECT_TRUE (same_pixels (image, expect, 0));
    EXPECT_EQ (image.layout ().mCW, 4);
  }
}

// The conversions by their results: grey spreads to every colour channel, alpha becomes 255 or goes.
TEST_F (ImageTest, LoadConversionResults) {
  cv::Mat grey (1, 2, CV_8UC1);
  grey.at<unsigned char> (0, 0) = 17;
  grey.at<unsigned char> (0, 1) = 200;
  ASSERT_TRUE (cv::imwrite (path ("grey.png"), grey));
  cv::Mat bgra (1, 1, CV_8UC4, cv::Scalar (10, 20, 30, 40));
  ASSERT_TRUE (cv::imwrite (path ("bgra.png"), bgra));
  cv::Mat bgr (1, 1, CV_8UC3, cv::Scalar (10, 20, 30));
  ASSERT_TRUE (cv::imwrite (path ("bgr.png"), bgr));

  Image<BGR> colour;
  colour.load_data_file (file ("grey.png"));
  EXPECT_EQ (colour.get (1, 0), (BGR {200, 200, 200}));
  colour.load_data_file (file ("bgra.png"));
  EXPECT_EQ (colour.get (0, 0), (BGR {10, 20, 30}));
  Image<BGRA> alpha;
  alpha.load_data_file (file ("grey.png"));
  EXPECT_EQ (alpha.get (0, 0), (BGRA {17, 17, 17, 255}));
  alpha.load_data_file (file ("bgr.png"));
  EXPECT_EQ (alpha.get (0, 0), (BGRA {10, 20, 30, 255}));
  alpha.load_data_file (file ("bgra.png"));
  EXPECT_EQ (alpha.get (0, 0), (BGRA {10, 20, 30, 40}));
}

// Values of 16-bit files are clipped to 255, not scaled.
TYPED_TEST (ImagePixelTest, SixteenBitFileIsClipped) {
  cv::Mat deep (1, 3, CV_16UC1);
  deep.at<unsigned short> (0, 0) = 100;
  deep.at<unsigned short> (0, 1) = 255;
  deep.at<unsigned short> (0, 2) = 1000;
  ASSERT_TRUE (cv::imwrite (this->path ("deep.png"), deep));
  Image<TypeParam> image;
  image.load_data_file (this->file ("deep.png"));
  EXPECT_EQ (image.get (0, 0), (pixel<TypeParam> (100, 100, 100, 255)));
  EXPECT_EQ (image.get (1, 0), (pixel<TypeParam> (255, 255, 255, 255)));
  EXPECT_EQ (image.get (2, 0), (pixel<TypeParam> (255, 255, 255, 255)));

  cv::Mat colour (1, 1, CV_16UC3, cv::Scalar (50, 300, 70000 % 65536));
  ASSERT_TRUE (cv::imwrite (this->path ("deep3.png"), colour));
  image.load_data_file (this->file ("deep3.png"));
  cv::Mat expect;
  if (sizeof (TypeParam) == 1)
    cv::cvtColor (colour, expect, cv::COLOR_BGR2GRAY);
  else if (sizeof (TypeParam) == 4)
    cv::cvtColor (colour, expect, cv::COLOR_BGR2BGRA);
  else
    expect = colour;
  expect.convertTo (expect, CV_MAKETYPE (CV_8U, int (sizeof (TypeParam))));
  EXPECT_TRUE (same_pixels (image, expect, 0));
}

// A signed 16-bit grey file: the library has no colour conversion of that
// depth, which fails the conversion step; as grey it only changes depth.
TEST_F (ImageTest, ConversionTheLibraryRefusesFails) {
  cv::Mat deep (1, 2, CV_16SC1);
  deep.at<short> (0, 0) = -5;
  deep.at<short> (0, 1) = 300;
  ASSERT_TRUE (cv::imwrite (path ("signed.tiff"), deep));
  Image<BGR> colour;
  colour.load_data (PAIR {1, 1});
  EXPECT_FAILS ("r2x", colour.load_data_file (file ("signed.tiff")));
  EXPECT_EQ (colour.width (), (PAIR {1, 1}));
  Image<unsigned char> grey;
  grey.load_data_file (file ("signed.tiff"));
  EXPECT_EQ (grey.get (0, 0), 0);
  EXPECT_EQ (grey.get (1, 0), 255);
}

// A file that the library reads with two channels fits no pixel type; the image keeps its pixels.
TYPED_TEST (ImagePixelTest, TwoChannelFileFails) {
  std::string bytes = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
  bytes += std::string ("\x10\x20\x30\x40", 4);
  this->write_bytes ("two.pam", bytes);
  Image<TypeParam> image;
  image.load_data (PAIR {3, 1});
  image.fill (pixel<TypeParam> (5, 6, 7, 8));
  EXPECT_FAILS ("false", image.load_data_file (this->file ("two.pam")));
  EXPECT_EQ (image.width (), (PAIR {3, 1}));
  EXPECT_EQ (image.get (2, 0), (pixel<TypeParam> (5, 6, 7, 8)));
  Buffer<unsigned char, ARGC<-2>> data (LENGTH (bytes.size ()));
  for (LENGTH i = 0; i < data.size (); i++)
    data[i] = static_cast<unsigned char> (bytes[std::size_t (i)]);
  EXPECT_FAILS ("false", image.mThis.to ().load_data (data));
}

// A file that is missing, corrupt or not named fails the empty-matrix test; nothing changes.
TYPED_TEST (ImagePixelTest, UnreadableFileKeepsPixels) {
  this->write_bytes ("corrupt.png", std::string ("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR garbage", 24));
  this->write_bytes ("noise.png", "not an image at all");
  Image<TypeParam> image;
  image.load_data (PAIR {2, 2});
  image.fill (pixel<TypeParam> (3, 4, 5, 6));
  const TypeParam *const pixels = image.layout ().mAddress;
  EXPECT_FAILS ("!rax.empty ()", image.load_data_file (this->file ("missing.png")));
  EXPECT_FAILS ("!rax.empty ()", image.load_data_file (this->file ("corrupt.png")));
  EXPECT_FAILS ("!rax.empty ()", image.load_data_file (this->file ("noise.png")));
  EXPECT_FAILS ("!rax.empty ()", image.load_data_file (String<char> (LENGTH (8))));
  EXPECT_FAILS ("mString.size () > 0", image.load_data_file (String<char> ()));
  EXPECT_EQ (image.layout ().mAddress, pixels);
  EXPECT_EQ (image.width (), (PAIR {2, 2}));
  EXPECT_EQ (image.get (1, 1), (pixel<TypeParam> (3, 4, 5, 6)));
}

// Files are read through the file layer, so a named pipe fails at once
// instead of blocking the library's open; each failure names the file and why.
TYPED_TEST (ImagePixelTest, FailedLoadsNameTheFile) {
  this->write_bytes ("noise.png", "not an image at all");
  ASSERT_TRUE (kovo_test::make_fifo (this->path ("pipe.png")));
  std::filesystem::create_directories (this->path ("folder.png"));
  const struct {
    const char *mName;
    const char *mReason;
  } CASES[] = {
      {"missing.png", "No such file or directory"},
      {"pipe.png", "Not a regular file"},
      {"folder.png", "Not a regular file"},
      {"noise.png", "Cannot decode the file"},
  };
  Image<TypeParam> image;
  for (const auto &c : CASES)
    EXPECT_FAILS_NAMING ("!rax.empty ()", this->path (c.mName), c.mReason, image.load_data_file (this->file (c.mName)));
}

// Loading into an image that has pixels replaces them.
TEST_F (ImageTest, LoadReplacesPixels) {
  ASSERT_TRUE (cv::imwrite (path ("bgr.png"), picture (3)));
  Image<BGR> image;
  image.load_data (PAIR {7, 9});
  image.load_data_file (file ("bgr.png"));
  EXPECT_TRUE (same_pixels (image, picture (3), 0));
  image.load_data (PAIR {2, 1});
  EXPECT_EQ (image.width (), (PAIR {2, 1}));
  EXPECT_EQ (image.get (1, 0), (BGR {0, 0, 0}));
}

// PNG files come back exactly, with or without parameters; the parameters reach the writer.
TYPED_TEST (ImagePixelTest, SaveAndReloadPng) {
  const int channels = int (sizeof (TypeParam));
  Image<TypeParam> image;
  ASSERT_TRUE (cv::imwrite (this->path ("source.png"), picture (channels)));
  image.load_data_file (this->file ("source.png"));
  const TypeParam *const pixels = image.layout ().mAddress;
  image.save_data_file (this->file ("plain.png"), AnyRef<void> ());
  EXPECT_EQ (image.layout ().mAddress, pixels);
  image.save_data_file (this->file ("stored.png"), option_of ({cv::IMWRITE_PNG_COMPRESSION, 0}));
  image.save_data_file (this->file ("packed.png"), option_of ({cv::IMWRITE_PNG_COMPRESSION, 9}));
  for (const char *name : {"plain.png", "stored.png", "packed.png"}) {
    SCOPED_TRACE (name);
    Image<TypeParam> again;
    again.load_data_file (this->file (name));
    EXPECT_TRUE (same_pixels (again, picture (channels), 0));
    EXPECT_TRUE (same_pixels (again, cv::imread (this->path (name), cv::IMREAD_UNCHANGED), 0));
  }
  EXPECT_GT (std::filesystem::file_size (this->path ("stored.png")),
             std::filesystem::file_size (this->path ("packed.png")));
}

// JPEG comes back within 2 of what was saved, and decodes as the library decodes it.
TEST_F (ImageTest, SaveAndReloadJpeg) {
  cv::Mat smooth (64, 96, CV_8UC3);
  for (int y = 0; y < smooth.rows; y++)
    for (int x = 0; x < smooth.cols; x++)
      smooth.at<cv::Vec3b> (y, x) = cv::Vec3b (static_cast<unsigned char> (40 + x / 8),
                                                static_cast<unsigned char> (60 + y / 8), 128);
  Image<BGR> image;
  image.load_data (PAIR {96, 64});
  for (const auto i : image.range ()) {
    const cv::Vec3b v = smooth.at<cv::Vec3b> (int (i[1]), int (i[0]));
    image[i] = BGR {v[0], v[1], v[2]};
  }
  image.save_data_file (file ("smooth.jpg"), option_of ({cv::IMWRITE_JPEG_QUALITY, 100}));
  Image<BGR> again;
  again.load_data_file (file ("smooth.jpg"));
  EXPECT_TRUE (same_pixels (again, smooth, 2));
  EXPECT_TRUE (same_pixels (again, cv::imread (path ("smooth.jpg"), cv::IMREAD_UNCHANGED), 0));
  // A grey JPEG read as colour has three equal channels; as BGRA also alpha 255.
  ASSERT_TRUE (cv::imwrite (path ("grey.jpg"), cv::Mat (8, 8, CV_8UC1, cv::Scalar (90))));
  again.load_data_file (file ("grey.jpg"));
  const BGR grey = again.get (3, 3);
  EXPECT_EQ (grey[0], grey[1]);
  EXPECT_EQ (grey[1], grey[2]);
  EXPECT_NEAR (int (grey[0]), 90, 2);
  Image<BGRA> alpha;
  alpha.load_data_file (file ("grey.jpg"));
  EXPECT_EQ (alpha.get (3, 3)[3], 255);
}

// A write the library refuses or cannot do fails "r4x", as does an empty image; nothing is written.
TEST_F (ImageTest, SaveFailures) {
  Image<BGR> image;
  EXPECT_FAILS_NAMING ("r4x", path ("empty.png"), "Cannot encode the file's format",
                       image.save_data_file (file ("empty.png"), AnyRef<void> ()));
  image.load_data (PAIR {2, 2});
  EXPECT_FAILS_NAMING ("r4x", path ("no/such/folder.png"), "No such file or directory",
                       image.save_data_file (file ("no/such/folder.png"), AnyRef<void> ()));
  EXPECT_FAILS_NAMING ("r4x", path ("picture.xyz"), "Cannot encode the file's format",
                       image.save_data_file (file ("picture.xyz"), AnyRef<void> ()));
  EXPECT_FAILS ("r4x", image.save_data_file (String<char> (LENGTH (4)), AnyRef<void> ()));
  // An option that holds anything but an integer list fails the reference check.
  EXPECT_FAILS ("r1x", image.save_data_file (file ("picture.png"), AnyRef<double>::make (1.0)));
  EXPECT_FALSE (std::filesystem::exists (path ("picture.png")));
  EXPECT_FALSE (std::filesystem::exists (path ("empty.png")));
  EXPECT_EQ (image.width (), (PAIR {2, 2}));
}

// The in-memory slots: BMP bytes out, and any image bytes back in.
TEST_F (ImageTest, EncodeAndDecodeInMemory) {
  Image<BGR> image;
  ASSERT_TRUE (cv::imwrite (path ("bgr.png"), picture (3)));
  image.load_data_file (file ("bgr.png"));
  Buffer<unsigned char, ARGC<-2>> bytes;
  image.mThis.to ().save_data (bytes, AnyRef<void> ());
  ASSERT_GT (bytes.size (), 2);
  EXPECT_EQ (bytes[0], 'B');
  EXPECT_EQ (bytes[1], 'M');
  Image<BGR> again;
  again.mThis.to ().load_data (bytes);
  again.update_layout ();
  EXPECT_TRUE (same_pixels (again, picture (3), 0));

  // PNG bytes decode with their channels, then convert.
  std::vector<unsigned char> png;
  ASSERT_TRUE (cv::imencode (".png", picture (1), png));
  Buffer<unsigned char, ARGC<-2>> data (LENGTH (png.size ()));
  for (LENGTH i = 0; i < data.size (); i++)
    data[i] = png[std::size_t (i)];
  Image<BGR> colour;
  colour.mThis.to ().load_data (data);
  colour.update_layout ();
  cv::Mat expect;
  cv::cvtColor (picture (1), expect, cv::COLOR_GRAY2BGR);
  EXPECT_TRUE (same_pixels (colour, expect, 0));

  Buffer<unsigned char, ARGC<-2>> junk (LENGTH (5));
  EXPECT_FAILS ("!rax.empty ()", colour.mThis.to ().load_data (junk));
  EXPECT_FAILS ("!rax.empty ()", colour.mThis.to ().load_data (Buffer<unsigned char, ARGC<-2>> ()));
  EXPECT_TRUE (same_pixels (colour, expect, 0));
  Image<unsigned char> empty;
  EXPECT_FAILS ("r3x", empty.mThis.to ().save_data (bytes, AnyRef<void> ()));
  EXPECT_GT (bytes.size (), 2);
}

}  // namespace

namespace {

// A BGR picture of cols x rows, its values shifted by seed.
cv::Mat picture_of (const int &cols, const int &rows, const int &seed) {
  cv::Mat ret (rows, cols, CV_8UC3);
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < cols; x++)
      for (int c = 0; c < 3; c++)
        ret.ptr<unsigned char> (y)[x * 3 + c] = static_cast<unsigned char> (seed + 7 * y + 3 * x + 50 * c);
  return ret;
}

// An image that keeps its storage loads, clears and saves as any other does,
// on the memory it already holds while the size stays: files of one size in
// turn, a zero image of that size, files of other sizes, the bytes it saves.
TEST_F (ImageTest, KeptStorageGivesTheSamePixelsOnTheMemoryItHolds) {
  for (const auto &[name, cols, rows, seed] :
       {std::make_tuple ("a.png", 40, 30, 1), std::make_tuple ("b.png", 40, 30, 9), std::make_tuple ("c.png", 17, 5, 4),
        std::make_tuple ("d.jpg", 40, 30, 2)})
    ASSERT_TRUE (cv::imwrite (path (name), picture_of (cols, rows, seed)));
  Image<BGR> kept;
  kept.keep_storage ();
  EXPECT_TRUE (kept.keeps_storage ());
  kept.load_data_file (file ("a.png"));
  EXPECT_TRUE (same_pixels (kept, picture_of (40, 30, 1), 0));
  const BGR *const pixels = kept.layout ().mAddress;
  kept.load_data_file (file ("b.png"));
  EXPECT_TRUE (same_pixels (kept, picture_of (40, 30, 9), 0));
  EXPECT_EQ (kept.layout ().mAddress, pixels);
  kept.load_data (PAIR {40, 30});
  EXPECT_EQ (kept.layout ().mAddress, pixels);
  EXPECT_TRUE (same_pixels (kept, cv::Mat::zeros (30, 40, CV_8UC3), 0));
  for (const char *name : {"c.png", "d.jpg", "a.png"}) {
    SCOPED_TRACE (name);
    Image<BGR> fresh;
    fresh.load_data_file (file (name));
    kept.load_data_file (file (name));
    EXPECT_TRUE (same_pixels (kept, cv::imread (path (name), cv::IMREAD_UNCHANGED), 0));
    fresh.save_data_file (file ("fresh.jpg"), option_of ({cv::IMWRITE_JPEG_QUALITY, 80}));
    kept.save_data_file (file ("kept.jpg"), option_of ({cv::IMWRITE_JPEG_QUALITY, 80}));
    EXPECT_EQ (kovo_test::read_file (path ("kept.jpg")), kovo_test::read_file (path ("fresh.jpg")));
  }
  kept.load_data (PAIR {3, 2});
  EXPECT_EQ (kept.width (), (PAIR {3, 2}));
  EXPECT_EQ (kept.get (2, 1), (BGR {0, 0, 0}));
}

// A kept image gives its pixels up before it loads: a failed load leaves it
// without any, and its view shows none.
TEST_F (ImageTest, KeptStorageLeavesNoPixelsAfterAFailedLoad) {
  write_bytes ("noise.png", "not an image at all");
  Image<BGR> kept;
  kept.keep_storage ();
  kept.load_data (PAIR {2, 2});
  EXPECT_FAILS ("!rax.empty ()", kept.load_data_file (file ("missing.png")));
  EXPECT_EQ (kept.width (), (PAIR {0, 0}));
  EXPECT_EQ (kept.layout ().mAddress, nullptr);
  kept.load_data (PAIR {2, 2});
  EXPECT_FAILS ("!rax.empty ()", kept.load_data_file (file ("noise.png")));
  EXPECT_EQ (kept.width (), (PAIR {0, 0}));
  ASSERT_TRUE (cv::imwrite (path ("a.png"), picture_of (4, 3, 5)));
  kept.load_data_file (file ("a.png"));
  EXPECT_TRUE (same_pixels (kept, picture_of (4, 3, 5), 0));
}

}  // namespace
