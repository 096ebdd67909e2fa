// The direct JPEG path against the matrix library's own decoder and encoder:
// the same pixels and the same file bytes on the real panoramas, progressive
// and baseline, whole and through a window; the same refusals; and every
// case the direct path does not take left to the library.

#include "kovo/image/jpeg_codec.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "tests/kovo/image/image_bytes.h"

namespace {

using Kovo::Private::JPEG_CODED;
using Kovo::Private::jpeg_decode_bgr;
using Kovo::Private::jpeg_encode_bgr;

std::vector<unsigned char> vector_of (const std::string &bytes) { return {bytes.begin (), bytes.end ()}; }

JPEG_CODED decode (const std::string &bytes, cv::Mat &into) {
  return jpeg_decode_bgr (reinterpret_cast<const unsigned char *> (bytes.data ()), bytes.size (), into);
}

bool same_pixels (const cv::Mat &a, const cv::Mat &b) {
  return a.size () == b.size () && a.type () == b.type () && cv::norm (a, b, cv::NORM_INF) == 0;
}

std::vector<std::string> photographs () {
  std::vector<std::string> ret;
  for (const char *name : {"petra.jpg", "taj-mahal.jpg"}) {
    ret.push_back (kovo_test::panorama (name));
    ret.push_back (kovo_test::baseline_panorama (name));
  }
  return ret;
}

TEST (JpegCodecTest, DecodesThePixelsOfTheLibrary) {
  for (const std::string &bytes : photographs ()) {
    cv::Mat direct;
    ASSERT_EQ (decode (bytes, direct), JPEG_CODED::DONE);
    EXPECT_TRUE (same_pixels (direct, cv::imdecode (vector_of (bytes), cv::IMREAD_UNCHANGED)));
  }
}

TEST (JpegCodecTest, EncodesTheBytesOfTheLibrary) {
  const cv::Mat image = cv::imdecode (vector_of (kovo_test::panorama ("petra.jpg")), cv::IMREAD_UNCHANGED);
  // A window whose rows are not contiguous, at an odd width.
  const cv::Mat window = image (cv::Rect (301, 17, 777, 513));
  const std::vector<std::vector<int>> params = {{},
                                                {cv::IMWRITE_JPEG_QUALITY, -5},
                                                {cv::IMWRITE_JPEG_QUALITY, 0},
                                                {cv::IMWRITE_JPEG_QUALITY, 1},
                                                {cv::IMWRITE_JPEG_QUALITY, 60},
                                                {cv::IMWRITE_JPEG_QUALITY, 100},
                                                {cv::IMWRITE_JPEG_QUALITY, 250}};
  for (const cv::Mat &source : {image, window})
    for (const std::vector<int> &param : params)
      for (const char *name : {".jpg", ".JPEG", "face_3.jpe"}) {
        SCOPED_TRACE (std::string (name) + (param.empty () ? "" : " " + std::to_string (param[1])));
        std::vector<unsigned char> library;
        ASSERT_TRUE (cv::imencode (name, source, library, param));
        // A vector kept from a larger file holds only the new bytes.
        std::vector<unsigned char> direct (3 * library.size (), 7);
        ASSERT_EQ (jpeg_encode_bgr (name, source, param, direct), JPEG_CODED::DONE);
        EXPECT_TRUE (direct == library);
      }
}

TEST (JpegCodecTest, RefusesWhatTheLibraryRefuses) {
  const std::string bytes = kovo_test::panorama ("taj-mahal.jpg");
  // A frame of no rows is an error of the codec, not a warning.
  const std::string empty = kovo_test::with_frame_size (bytes, 2048, 0);
  cv::Mat direct (4, 4, CV_8UC3);
  EXPECT_EQ (decode (empty, direct), JPEG_CODED::FAILED);
  EXPECT_TRUE (direct.empty ());
  EXPECT_TRUE (cv::imdecode (vector_of (empty), cv::IMREAD_UNCHANGED).empty ());
  // A marker where the frame should begin.
  EXPECT_EQ (decode (std::string ("\xFF\xD8\xFF\x01\x00\x00", 6), direct), JPEG_CODED::FAILED);
  EXPECT_TRUE (direct.empty ());
}

TEST (JpegCodecTest, LeavesOtherCasesToTheLibrary) {
  const cv::Mat image = cv::imdecode (vector_of (kovo_test::panorama ("petra.jpg")), cv::IMREAD_UNCHANGED);
  cv::Mat gray;
  cv::cvtColor (image, gray, cv::COLOR_BGR2GRAY);
  std::vector<unsigned char> encoded;
  ASSERT_TRUE (cv::imencode (".jpg", gray, encoded));
  // One component, and bytes that are no JPEG stream.
  cv::Mat into;
  EXPECT_EQ (decode (kovo_test::bytes_of (encoded), into), JPEG_CODED::NOT_TAKEN);
  EXPECT_EQ (decode ("\x89PNG\r\n", into), JPEG_CODED::NOT_TAKEN);
  EXPECT_TRUE (into.empty ());
  // Another format, channel count or parameter.
  std::vector<unsigned char> data;
  EXPECT_EQ (jpeg_encode_bgr (".png", image, {}, data), JPEG_CODED::NOT_TAKEN);
  EXPECT_EQ (jpeg_encode_bgr ("face.jpg.png", image, {}, data), JPEG_CODED::NOT_TAKEN);
  EXPECT_EQ (jpeg_encode_bgr (".jpgx", image, {}, data), JPEG_CODED::NOT_TAKEN);
  EXPECT_EQ (jpeg_encode_bgr (".jpg", gray, {}, data), JPEG_CODED::NOT_TAKEN);
  EXPECT_EQ (jpeg_encode_bgr (".jpg", image, {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_OPTIMIZE, 1}, data),
             JPEG_CODED::NOT_TAKEN);
  EXPECT_EQ (jpeg_encode_bgr (".jpg", image, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, data), JPEG_CODED::NOT_TAKEN);
  EXPECT_TRUE (data.empty ());
}

}  // namespace
