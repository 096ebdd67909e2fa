// What image reads admit before decoding: JPEG data that ends before its end
// marker and images larger than the run can decode are refused, naming the
// file; whole data, trailers and data the codec only warns about load as the
// codec decodes them. The suite runs under an address-space limit, so that a
// size that escaped the check fails at once.

#include "kovo/image/image.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kovo/runtime/runtime_proc.h"
#include "tests/kovo/image/image_bytes.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::ARGC;
using Kovo::Array;
using Kovo::Buffer;
using Kovo::Image;
using Kovo::LENGTH;
using kovo_test::bytes_of;
using kovo_test::panorama;
using kovo_test::with_frame_size;
using kovo_test::with_png_size;
using BGR = Array<unsigned char, ARGC<3>>;
using PAIR = Array<LENGTH, ARGC<2>>;

constexpr char CUT_SHORT[] = "The image data ends before its end marker";
constexpr char TOO_LARGE[] = "The image is larger than the run can decode";

Buffer<unsigned char, ARGC<-2>> buffer_of (const std::string &bytes) {
  Buffer<unsigned char, ARGC<-2>> ret (LENGTH (bytes.size ()));
  for (LENGTH i = 0; i < ret.size (); i++)
    ret[i] = static_cast<unsigned char> (bytes[std::size_t (i)]);
  return ret;
}

std::string png_of (const cv::Mat &image) {
  std::vector<unsigned char> ret;
  EXPECT_TRUE (cv::imencode (".png", image, ret));
  return bytes_of (ret);
}

// The image's pixels against the codec's own decoding of the bytes.
template <class T>
::testing::AssertionResult decoded_as_codec (const Image<T> &image, const std::string &bytes) {
  const cv::Mat expect = cv::imdecode (std::vector<unsigned char> (bytes.begin (), bytes.end ()), cv::IMREAD_UNCHANGED);
  if (expect.empty () || expect.elemSize () != sizeof (T))
    return ::testing::AssertionFailure () << "the codec decodes another pixel type";
  if (image.width () != PAIR {expect.cols, expect.rows})
    return ::testing::AssertionFailure () << "size differs";
  for (int y = 0; y < expect.rows; y++)
    if (std::memcmp (&image.get (0, y), expect.ptr (y), std::size_t (expect.cols) * sizeof (T)) != 0)
      return ::testing::AssertionFailure () << "row " << y << " differs";
  return ::testing::AssertionSuccess ();
}

struct ReadCase {
  const char *mName;
  std::string mBytes;
  // nullptr: the image loads as the codec decodes it.
  const char *mReason;
};

class ImageCodecAdmissionTest : public kovo_test::TempFolderTest {
 protected:
  // Each case through a file and from memory into an image that has pixels:
  // a refusal names the file and leaves the pixels in place.
  template <class T>
  void expect_reads (const std::vector<ReadCase> &cases) {
    for (const ReadCase &c : cases) {
      SCOPED_TRACE (c.mName);
      kovo_test::write_file (path (c.mName), c.mBytes);
      Image<T> image;
      image.load_data (PAIR {3, 2});
      if (c.mReason == nullptr) {
        image.load_data_file (file (c.mName));
        EXPECT_TRUE (decoded_as_codec (image, c.mBytes));
        Image<T> again;
        again.mThis.to ().load_data (buffer_of (c.mBytes));
        again.update_layout ();
        EXPECT_TRUE (decoded_as_codec (again, c.mBytes));
        continue;
      }
      EXPECT_FAILS_NAMING ("!rax.empty ()", path (c.mName), c.mReason, image.load_data_file (file (c.mName)));
      EXPECT_FAILS ("!rax.empty ()", image.mThis.to ().load_data (buffer_of (c.mBytes)));
      EXPECT_EQ (image.width (), (PAIR {3, 2}));
    }
  }
};

// The panoramas whole, cut short, with a trailer after their end marker, and
// with bytes between two segments that the codec skips with a warning; as
// they are (progressive) and encoded again as baseline with restart markers.
TEST_F (ImageCodecAdmissionTest, PanoramasCutShortAreRefused) {
  const struct {
    const char *mName;
    std::string mBytes;
  } SOURCES[] = {{"petra.jpg", panorama ("petra.jpg")},
                 {"taj-mahal.jpg", panorama ("taj-mahal.jpg")},
                 {"petra.jpg as baseline", kovo_test::baseline_panorama ("petra.jpg")},
                 {"taj-mahal.jpg as baseline", kovo_test::baseline_panorama ("taj-mahal.jpg")}};
  const std::string trailer = std::string ("\xFF\xD8\xFF\xE1 camera trailer", 20) + std::string (100, '\x7F');
  for (const auto &source : SOURCES) {
    SCOPED_TRACE (source.mName);
    const std::string &bytes = source.mBytes;
    const std::size_t n = bytes.size ();
    // After the first segment, which ends where the second marker starts.
    const std::size_t second = 4 + (std::size_t (static_cast<unsigned char> (bytes[4])) << 8) +
                               std::size_t (static_cast<unsigned char> (bytes[5]));
    ASSERT_EQ (bytes[second], '\xFF');
    expect_reads<BGR> ({
        {"whole.jpg", bytes, nullptr},
        {"trailer.jpg", bytes + trailer, nullptr},
        {"warned.jpg", bytes.substr (0, second) + "stray bytes" + bytes.substr (second), nullptr},
        {"quarter.jpg", bytes.substr (0, n / 4), CUT_SHORT},
        {"half.jpg", bytes.substr (0, n / 2), CUT_SHORT},
        {"last_byte.jpg", bytes.substr (0, n - 1), CUT_SHORT},
        {"last_two.jpg", bytes.substr (0, n - 2), CUT_SHORT},
    });
  }
}

// Sizes beyond the codec's bounds are refused everywhere, before anything is allocated.
TEST_F (ImageCodecAdmissionTest, ImagesBeyondTheCodecBoundsAreRefused) {
  const std::string jpeg = panorama ("petra.jpg");
  const std::string png = png_of (cv::Mat (2, 3, CV_8UC3, cv::Scalar (1, 2, 3)));
  const std::string deep = png_of (cv::Mat (2, 3, CV_16UC1, cv::Scalar (1000)));
  expect_reads<BGR> ({
      {"widest.jpg", with_frame_size (jpeg, 65535, 65535), TOO_LARGE},
      {"wide.png", with_png_size (png, 1048577, 1), TOO_LARGE},
      {"many.png", with_png_size (png, 1048576, 1025), TOO_LARGE},
      {"largest.png", with_png_size (png, 4294967295u, 4294967295u), TOO_LARGE},
  });
  expect_reads<unsigned short> ({
      {"wide.png", with_png_size (deep, 1048577, 1), TOO_LARGE},
      {"depth.png", deep, nullptr},
      {"cut.jpg", jpeg.substr (0, jpeg.size () / 2), CUT_SHORT},
  });
}

// A header of a few kilobytes that asks for gigabytes: refused under the
// suite's address-space limit, which the sanitizer builds drop.
TEST_F (ImageCodecAdmissionTest, ImagesLargerThanTheMemoryAreRefused) {
  if (Kovo::RuntimeProc::address_space_limit () > (std::uint64_t (3) << 30))
    GTEST_SKIP () << "runs under an address-space limit below 3 GiB";
  std::vector<unsigned char> small;
  ASSERT_TRUE (cv::imencode (".jpg", cv::Mat (16, 32, CV_8UC3, cv::Scalar (9, 99, 199)), small));
  expect_reads<BGR> ({
      {"huge.jpg", with_frame_size (panorama ("petra.jpg"), 32000, 32000), TOO_LARGE},
      {"huge_baseline.jpg", with_frame_size (kovo_test::bytes_of (small), 32000, 32000), TOO_LARGE},
      {"huge.png", with_png_size (png_of (cv::Mat (2, 3, CV_8UC3, cv::Scalar (1, 2, 3))), 32000, 32000), TOO_LARGE},
  });
  expect_reads<unsigned short> ({
      {"huge.png", with_png_size (png_of (cv::Mat (2, 3, CV_16UC1, cv::Scalar (1000))), 32000, 32000), TOO_LARGE},
  });
}

}  // namespace
