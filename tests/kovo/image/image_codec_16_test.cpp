// Images of 16-bit grey: exact PNG round trips, refused and unreadable files, and the codec in memory.

#include "kovo/image/image.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::AnyRef;
using Kovo::ARGC;
using Kovo::Buffer;
using Kovo::Image;
using Kovo::LENGTH;
using Kovo::String;
using DEPTH = Image<unsigned short>;
using PAIR = Kovo::Array<LENGTH, ARGC<2>>;
using PARAMS = std::vector<int>;

constexpr char DEPTH_TYPE_FAILURE[] = "rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3))";

// A folder of its own for the files of one test, removed at its end.
class DepthImageTest : public kovo_test::TempFolderTest {
 protected:
  kovo_test::HeapBalance mBalance;
};

// 5 x 3 depth values over the whole 16-bit range, the 8-bit edge included.
cv::Mat depth_picture () {
  static const unsigned short values[] = {0, 1, 254, 255, 256, 1000, 4095, 4096, 30000, 32767, 32768, 40000, 65534, 65535, 777};
  cv::Mat ret (3, 5, CV_16UC1);
  for (int i = 0; i < 15; i++)
    ret.at<unsigned short> (i / 5, i % 5) = values[i];
  return ret;
}

::testing::AssertionResult same_depths (const DEPTH &image, const cv::Mat &expect) {
  if (expect.type () != CV_16UC1)
    return ::testing::AssertionFailure () << "the expected matrix is not 16-bit grey";
  if (image.width () != PAIR {expect.cols, expect.rows})
    return ::testing::AssertionFailure () << "size differs";
  for (int y = 0; y < expect.rows; y++)
    for (int x = 0; x < expect.cols; x++)
      if (image.get (x, y) != expect.at<unsigned short> (y, x))
        return ::testing::AssertionFailure () << "pixel (" << x << ", " << y << "): " << image.get (x, y)
                                              << " against " << expect.at<unsigned short> (y, x);
  return ::testing::AssertionSuccess ();
}

Buffer<unsigned char, ARGC<-2>> buffer_of (const std::vector<unsigned char> &bytes) {
  Buffer<unsigned char, ARGC<-2>> ret (LENGTH (bytes.size ()));
  for (LENGTH i = 0; i < ret.size (); i++)
    ret[i] = bytes[std::size_t (i)];
  return ret;
}

TEST_F (DepthImageTest, FreshAndZeroImages) {
  DEPTH image;
  const auto fresh = image.mThis.to ().layout ();
  EXPECT_EQ (fresh.mAddress, nullptr);
  EXPECT_EQ (fresh.mCX, 0);
  EXPECT_EQ (fresh.mCW, 0);
  image.load_data (PAIR {3, 2});
  EXPECT_EQ (image.width (), (PAIR {3, 2}));
  EXPECT_EQ (image.layout ().mCW, 3);
  for (const auto i : image.range ())
    EXPECT_EQ (image[i], 0);
  image.get (2, 1) = 65535;
  EXPECT_EQ (image.native ().to ().at<unsigned short> (1, 2), 65535);
  image.fill (4321);
  EXPECT_EQ (image.get (0, 0), 4321);
  EXPECT_FAILS ("x >= 0 && x < mCX", image.get (3, 0));
  EXPECT_FAILS ("y >= 0 && y < mCY", image.get (0, 2));
}

// Two bytes a pixel: the count must stay below 2^31 - 1; sides are the handle's first.
TEST_F (DepthImageTest, ZeroImageByteCount) {
  DEPTH image;
  image.load_data (PAIR {2, 2});
  EXPECT_FAILS ("r1x >= 0 && r1x < VALUE_INTMAX", image.load_data (PAIR {1073741824, 1}));
  EXPECT_FAILS ("r1x >= 0 && r1x < VALUE_INTMAX", image.load_data (PAIR {32768, 32768}));
  EXPECT_FAILS ("r1x >= 0 && r1x < VALUE_INTMAX", image.mThis.to ().load_data (-1, 3));
  EXPECT_FAILS ("cx_ * cy_ > 0", image.load_data (PAIR {0, 3}));
  EXPECT_FAILS ("cx_ >= 0 && cx_ < VAR32_MAX", image.load_data (PAIR {2147483647, 1}));
  EXPECT_FAILS ("!rax.empty ()", image.mThis.to ().load_data (0, 3));
  EXPECT_EQ (image.width (), (PAIR {2, 2}));
}

// A 16-bit PNG keeps every value, read and written again, with or without parameters.
TEST_F (DepthImageTest, PngRoundTripIsExact) {
  ASSERT_TRUE (cv::imwrite (path ("depth.png"), depth_picture ()));
  DEPTH image;
  image.load_data_file (file ("depth.png"));
  EXPECT_TRUE (same_depths (image, depth_picture ()));
  const unsigned short *const pixels = image.layout ().mAddress;
  image.save_data_file (file ("plain.png"), AnyRef<void> ());
  image.save_data_file (file ("packed.png"), AnyRef<PARAMS>::make (PARAMS {cv::IMWRITE_PNG_COMPRESSION, 9}));
  EXPECT_EQ (image.layout ().mAddress, pixels);
  for (const char *name : {"plain.png", "packed.png"}) {
    SCOPED_TRACE (name);
    EXPECT_TRUE (same_depths (image, cv::imread (path (name), cv::IMREAD_UNCHANGED)));
    DEPTH again;
    again.load_data_file (file (name));
    EXPECT_TRUE (same_depths (again, depth_picture ()));
  }
  // The bytes are the library's own encoding, and nothing is left beside the files.
  std::vector<unsigned char> expect;
  ASSERT_TRUE (cv::imencode (".png", depth_picture (), expect, {cv::IMWRITE_PNG_COMPRESSION, 9}));
  EXPECT_EQ (bytes_of ("packed.png"), std::string (expect.begin (), expect.end ()));
  EXPECT_EQ (names (), (std::vector<std::string> {"depth.png", "packed.png", "plain.png"}));
}

// Nothing is converted: 8-bit, colour and signed files fail the type test, and the pixels stay.
TEST_F (DepthImageTest, OnlySixteenBitGreyIsRead) {
  ASSERT_TRUE (cv::imwrite (path ("grey8.png"), cv::Mat (2, 2, CV_8UC1, cv::Scalar (7))));
  ASSERT_TRUE (cv::imwrite (path ("colour16.png"), cv::Mat (2, 2, CV_16UC3, cv::Scalar (1000, 2000, 3000))));
  ASSERT_TRUE (cv::imwrite (path ("signed.tiff"), cv::Mat (2, 2, CV_16SC1, cv::Scalar (-4))));
  ASSERT_TRUE (cv::imwrite (path ("depth.png"), depth_picture ()));
  DEPTH image;
  image.load_data_file (file ("depth.png"));
  for (const char *name : {"grey8.png", "colour16.png", "signed.tiff"}) {
    SCOPED_TRACE (name);
    EXPECT_FAILS (DEPTH_TYPE_FAILURE, image.load_data_file (file (name)));
  }
  EXPECT_TRUE (same_depths (image, depth_picture ()));
}

// A missing or unreadable file reads as no matrix; a path without characters fails the string's index.
TEST_F (DepthImageTest, UnreadableFiles) {
  DEPTH image;
  image.load_data (PAIR {1, 1});
  EXPECT_FAILS ("!rax.empty ()", image.load_data_file (file ("missing.png")));
  EXPECT_FAILS ("!rax.empty ()", image.load_data_file (String<char> (LENGTH (8))));
  EXPECT_FAILS ("index >= 0 && index < size ()", image.load_data_file (String<char> ()));
  EXPECT_FAILS ("index >= 0 && index < size ()", image.load_data_file (String<char> ("")));
  EXPECT_EQ (image.width (), (PAIR {1, 1}));
}

// As the 8-bit loads: a named pipe fails at once, and each failure names the file and why.
TEST_F (DepthImageTest, FailedLoadsNameTheFile) {
  kovo_test::write_file (path ("noise.png"), "not an image at all");
  ASSERT_TRUE (kovo_test::make_fifo (path ("pipe.png")));
  const struct {
    const char *mName;
    const char *mReason;
  } CASES[] = {
      {"missing.png", "No such file or directory"},
      {"pipe.png", "Not a regular file"},
      {"noise.png", "Cannot decode the file"},
  };
  DEPTH image;
  for (const auto &c : CASES)
    EXPECT_FAILS_NAMING ("!rax.empty ()", path (c.mName), c.mReason, image.load_data_file (file (c.mName)));
}

// A write the library reports as failed is "r4x"; an existing file stays as it was.
TEST_F (DepthImageTest, SaveFailures) {
  DEPTH image;
  EXPECT_FAILS ("r4x", image.save_data_file (file ("empty.png"), AnyRef<void> ()));
  image.load_data (PAIR {2, 2});
  EXPECT_FAILS_NAMING ("r4x", path ("no/such/folder.png"), "No such file or directory",
                       image.save_data_file (file ("no/such/folder.png"), AnyRef<void> ()));
  EXPECT_FAILS ("r4x", image.save_data_file (file ("depth.xyz"), AnyRef<void> ()));
  EXPECT_FAILS ("index >= 0 && index < size ()", image.save_data_file (String<char> (), AnyRef<void> ()));
  EXPECT_FAILS ("r1x", image.save_data_file (file ("depth.png"), AnyRef<double>::make (1.0)));
  EXPECT_TRUE (names ().empty ());
  ASSERT_TRUE (cv::imwrite (path ("kept.png"), depth_picture ()));
  const std::string before = bytes_of ("kept.png");
  DEPTH empty;
  EXPECT_FAILS ("r4x", empty.save_data_file (file ("kept.png"), AnyRef<void> ()));
  EXPECT_EQ (bytes_of ("kept.png"), before);
  // A successful save replaces it whole.
  image.save_data_file (file ("kept.png"), AnyRef<void> ());
  DEPTH again;
  again.load_data_file (file ("kept.png"));
  EXPECT_EQ (again.width (), (PAIR {2, 2}));
  EXPECT_EQ (names (), (std::vector<std::string> {"kept.png"}));
}

// The in-memory slots: bytes decoded as they are stored, BMP bytes out.
TEST_F (DepthImageTest, DecodeAndEncodeInMemory) {
  std::vector<unsigned char> png;
  ASSERT_TRUE (cv::imencode (".png", depth_picture (), png));
  DEPTH image;
  image.mThis.to ().load_data (buffer_of (png));
  image.update_layout ();
  EXPECT_TRUE (same_depths (image, depth_picture ()));
  std::vector<unsigned char> grey;
  ASSERT_TRUE (cv::imencode (".png", cv::Mat (2, 2, CV_8UC1, cv::Scalar (3)), grey));
  EXPECT_FAILS (DEPTH_TYPE_FAILURE, image.mThis.to ().load_data (buffer_of (grey)));
  EXPECT_FAILS ("!rax.empty ()", image.mThis.to ().load_data (Buffer<unsigned char, ARGC<-2>> ()));
  EXPECT_FAILS ("!rax.empty ()", image.mThis.to ().load_data (buffer_of ({1, 2, 3, 4, 5})));
  image.update_layout ();
  EXPECT_TRUE (same_depths (image, depth_picture ()));
  Buffer<unsigned char, ARGC<-2>> bytes;
  image.mThis.to ().save_data (bytes, AnyRef<void> ());
  ASSERT_GT (bytes.size (), 2);
  EXPECT_EQ (bytes[0], 'B');
  EXPECT_EQ (bytes[1], 'M');
  DEPTH empty;
  EXPECT_FAILS ("r3x", empty.mThis.to ().save_data (bytes, AnyRef<void> ()));
}

// After native access the image shows the matrix the backend then holds; another type shows no pixels.
TEST_F (DepthImageTest, NativeAccessRefreshes) {
  DEPTH image;
  image.load_data (PAIR {2, 2});
  {
    const auto proxy = image.native ();
    proxy.to () = cv::Mat (3, 4, CV_16UC1, cv::Scalar (512));
  }
  EXPECT_EQ (image.width (), (PAIR {4, 3}));
  EXPECT_EQ (image.layout ().mCW, 4);
  EXPECT_EQ (image.get (3, 2), 512);
  {
    const auto proxy = image.native ();
    proxy.to () = cv::Mat (3, 4, CV_8UC1, cv::Scalar (1));
  }
  EXPECT_EQ (image.width (), (PAIR {0, 0}));
  EXPECT_FAILS ("x >= 0 && x < mCX", image.get (0, 0));
}

}  // namespace
