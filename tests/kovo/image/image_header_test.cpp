// Image headers read before decoding: the JPEG frame and the walk to its end
// marker on real panoramas and on hand-made marker streams, and the PNG IHDR.

#include "kovo/image/image_header.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "tests/kovo/image/image_bytes.h"

namespace {

using Kovo::LENGTH;
using Kovo::Private::IMAGE_FORMAT_JPEG;
using Kovo::Private::IMAGE_FORMAT_OTHER;
using Kovo::Private::IMAGE_FORMAT_PNG;
using Kovo::Private::IMAGE_HEADER_PACK;
using Kovo::Private::read_image_header;

IMAGE_HEADER_PACK header_of (const std::string &bytes) {
  return read_image_header (reinterpret_cast<const unsigned char *> (bytes.data ()), LENGTH (bytes.size ()));
}

using kovo_test::bytes_of;
using kovo_test::panorama;

// Both photographs: 2048 x 1024, three components (luma sampled 1 x 2),
// progressive in ten scans, the end marker their last two bytes.
TEST (ImageHeaderTest, PanoramaFrames) {
  for (const char *name : {"petra.jpg", "taj-mahal.jpg"}) {
    SCOPED_TRACE (name);
    const std::string bytes = panorama (name);
    ASSERT_GT (bytes.size (), 100000u);
    const IMAGE_HEADER_PACK header = header_of (bytes);
    EXPECT_EQ (header.mFormat, IMAGE_FORMAT_JPEG);
    EXPECT_EQ (header.mCX, 2048);
    EXPECT_EQ (header.mCY, 1024);
    EXPECT_EQ (header.mDepth, 8);
    EXPECT_EQ (header.mComponents, 3);
    EXPECT_TRUE (header.mProgressive);
    EXPECT_EQ (header.mScans, 10);
    // 256 x 64 MCUs of 8 x 16 pixels, each two luma and two chroma blocks.
    EXPECT_EQ (header.mBlocks, 256 * 64 * 4);
    EXPECT_TRUE (header.mComplete);
    EXPECT_EQ (header.mEnd, LENGTH (bytes.size ()));
    const IMAGE_HEADER_PACK huge = header_of (kovo_test::with_frame_size (bytes, 32000, 32000));
    EXPECT_EQ (huge.mCX, 32000);
    EXPECT_EQ (huge.mCY, 32000);
    EXPECT_EQ (huge.mBlocks, 4000LL * 2000 * 4);
  }
}

// A panorama cut anywhere before its end marker is not whole; bytes after
// the marker are not read. The photographs as they are (progressive) and
// encoded again as baseline with restart markers.
TEST (ImageHeaderTest, PanoramaCutShortOrWithTrailer) {
  const std::string trailer = std::string ("\xFF\xD8\xFF\xE1 camera trailer \xFF\x00\xFF", 23) + std::string (300, '\xAB');
  const struct {
    const char *mName;
    std::string mBytes;
  } SOURCES[] = {{"petra.jpg", panorama ("petra.jpg")},
                 {"taj-mahal.jpg", panorama ("taj-mahal.jpg")},
                 {"petra.jpg as baseline", kovo_test::baseline_panorama ("petra.jpg")}};
  for (const auto &source : SOURCES) {
    const std::string &bytes = source.mBytes;
    const std::size_t n = bytes.size ();
    const struct {
      const char *mWhat;
      std::string mBytes;
      bool mComplete;
    } CASES[] = {
        {"whole", bytes, true},
        {"cut at 25 %", bytes.substr (0, n / 4), false},
        {"cut at 50 %", bytes.substr (0, n / 2), false},
        {"cut inside the frame header", bytes.substr (0, bytes.find ("\xFF\xC4") - 3), false},
        {"without its last byte", bytes.substr (0, n - 1), false},
        {"without its last 2 bytes", bytes.substr (0, n - 2), false},
        {"with a trailer", bytes + trailer, true},
    };
    for (const auto &c : CASES) {
      SCOPED_TRACE (std::string (source.mName) + " " + c.mWhat);
      const IMAGE_HEADER_PACK header = header_of (c.mBytes);
      EXPECT_EQ (header.mFormat, IMAGE_FORMAT_JPEG);
      EXPECT_EQ (header.mComplete, c.mComplete);
      EXPECT_EQ (header.mEnd, c.mComplete ? LENGTH (n) : 0);
      if (c.mComplete) {
        EXPECT_EQ (header.mCX, 2048);
      }
    }
  }
  const IMAGE_HEADER_PACK baseline = header_of (SOURCES[2].mBytes);
  EXPECT_FALSE (baseline.mProgressive);
  EXPECT_EQ (baseline.mScans, 1);
}

// Marker streams that reach each step of the walk: where the end marker
// counts, where the data ends before it, and what is passed over on the way.
TEST (ImageHeaderTest, MarkerWalk) {
  const std::string two_scans ("\xFF\xD8\xFF\xDA\x00\x02\x01\xFF\xC4\x00\x03\x00\xFF\xDA\x00\x02\x02\xFF\xD9", 19);
  const struct {
    const char *mWhat;
    std::string mBytes;
    LENGTH mEnd;  // 0: the data ends before its end marker
  } CASES[] = {
      {"SOI, EOI", std::string ("\xFF\xD8\xFF\xD9", 4), 4},
      {"SOI alone", std::string ("\xFF\xD8\xFF", 3), 0},
      {"fill bytes before EOI", std::string ("\xFF\xD8\xFF\xFF\xFF\xD9", 6), 6},
      {"a segment", std::string ("\xFF\xD8\xFF\xFE\x00\x04xy\xFF\xD9", 10), 10},
      {"a segment cut short", std::string ("\xFF\xD8\xFF\xFE\x00\x08xy", 8), 0},
      {"a length cut short", std::string ("\xFF\xD8\xFF\xFE\x00", 5), 0},
      {"EOI inside a segment is data", std::string ("\xFF\xD8\xFF\xE1\x00\x04\xFF\xD9\xFF\xD9", 10), 10},
      {"EOI inside a segment, then nothing", std::string ("\xFF\xD8\xFF\xE1\x00\x04\xFF\xD9", 8), 0},
      {"a length below 2 covers itself", std::string ("\xFF\xD8\xFF\xFE\x00\x00\xFF\xD9", 8), 8},
      {"bytes between segments", std::string ("\xFF\xD8\xFF\xFE\x00\x02junk\x00\xFF\x00\xFF\xD9", 15), 15},
      {"scan data with stuffing and restarts",
       std::string ("\xFF\xD8\xFF\xDA\x00\x02\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xD7\xFF\xFF\xD9", 18), 18},
      {"scan data cut after a stuffed byte", std::string ("\xFF\xD8\xFF\xDA\x00\x02\x12\xFF\x00", 9), 0},
      {"scan data cut after a restart", std::string ("\xFF\xD8\xFF\xDA\x00\x02\x12\xFF\xD3", 9), 0},
      {"scan data ending in 0xFF", std::string ("\xFF\xD8\xFF\xDA\x00\x02\x12\x34\xFF", 9), 0},
      {"scan data ending in fill bytes", std::string ("\xFF\xD8\xFF\xDA\x00\x02\x12\xFF\xFF\xFF", 10), 0},
      {"a second scan after a table", two_scans, 19},
      {"a trailer after EOI", std::string ("\xFF\xD8\xFF\xD9\xFF\xD8junk", 10), 4},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mWhat);
    const IMAGE_HEADER_PACK header = header_of (c.mBytes);
    EXPECT_EQ (header.mFormat, IMAGE_FORMAT_JPEG);
    EXPECT_EQ (header.mComplete, c.mEnd > 0);
    EXPECT_EQ (header.mEnd, c.mEnd);
  }
  const IMAGE_HEADER_PACK scans = header_of (two_scans);
  EXPECT_EQ (scans.mScans, 2);
  EXPECT_EQ (scans.mCX, 0);
}

// The frame header of every SOFn, and the first of two; the markers that
// share their range (DHT, JPG, DAC) are no frame.
TEST (ImageHeaderTest, FrameHeaders) {
  // Precision 12, 3 x 20 pixels, two components sampled 2 x 1 and 1 x 1.
  const std::string frame ("\x00\x0E\x0C\x00\x14\x00\x03\x02\x01\x21\x00\x02\x11\x00", 14);
  const std::string second ("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13);
  const struct {
    unsigned char mCode;
    bool mFrame;
    bool mProgressive;
  } CASES[] = {{0xC0, true, false}, {0xC1, true, false}, {0xC2, true, true},   {0xC3, true, false},
               {0xC4, false, false}, {0xC5, true, false}, {0xC6, true, true},  {0xC7, true, false},
               {0xC8, false, false}, {0xC9, true, false}, {0xCA, true, true},  {0xCB, true, false},
               {0xCC, false, false}, {0xCD, true, false}, {0xCE, true, true},  {0xCF, true, false}};
  for (const auto &c : CASES) {
    SCOPED_TRACE (int (c.mCode));
    const std::string bytes = std::string ("\xFF\xD8\xFF", 3) + char (c.mCode) + frame + second + "\xFF\xD9";
    const IMAGE_HEADER_PACK header = header_of (bytes);
    EXPECT_TRUE (header.mComplete);
    EXPECT_EQ (header.mCX, c.mFrame ? 3 : 1);
    EXPECT_EQ (header.mCY, c.mFrame ? 20 : 1);
    EXPECT_EQ (header.mDepth, c.mFrame ? 12 : 8);
    EXPECT_EQ (header.mComponents, c.mFrame ? 2 : 1);
    EXPECT_EQ (header.mProgressive, c.mProgressive);
    // MCUs of 16 x 8 pixels: 1 x 3 of them, each three blocks; or one block.
    EXPECT_EQ (header.mBlocks, c.mFrame ? 9 : 1);
  }
  // A frame header too short for its components counts those it holds; sampling factors of 0 count as 1.
  const std::string cut = std::string ("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x03\x01\x00\x00", 15) + "\xFF\xD9";
  const IMAGE_HEADER_PACK header = header_of (cut);
  EXPECT_EQ (header.mComponents, 3);
  EXPECT_EQ (header.mBlocks, 4);
}

// A 13-byte IHDR as encoded, or with width and height made up (its checksum is not read).
std::string png_header (const unsigned int &cx, const unsigned int &cy, const unsigned char &depth,
                        const unsigned char &colour) {
  std::string ret ("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
  for (const unsigned int side : {cx, cy})
    for (int shift = 24; shift >= 0; shift -= 8)
      ret += char ((side >> shift) & 255);
  return ret + char (depth) + char (colour) + std::string (7, '\0');
}

TEST (ImageHeaderTest, PngHeaders) {
  std::vector<unsigned char> grey;
  ASSERT_TRUE (cv::imencode (".png", cv::Mat (3, 5, CV_8UC1, cv::Scalar (1)), grey));
  std::vector<unsigned char> deep;
  ASSERT_TRUE (cv::imencode (".png", cv::Mat (2, 7, CV_16UC1, cv::Scalar (1000)), deep));
  std::vector<unsigned char> colour;
  ASSERT_TRUE (cv::imencode (".png", cv::Mat (4, 1, CV_8UC3, cv::Scalar (1, 2, 3)), colour));
  std::vector<unsigned char> alpha;
  ASSERT_TRUE (cv::imencode (".png", cv::Mat (1, 9, CV_8UC4, cv::Scalar (1, 2, 3, 4)), alpha));
  const struct {
    const char *mWhat;
    std::string mBytes;
    LENGTH mCX, mCY, mDepth, mColourType;
  } CASES[] = {
      {"grey", bytes_of (grey), 5, 3, 8, 0},
      {"16-bit grey", bytes_of (deep), 7, 2, 16, 0},
      {"colour", bytes_of (colour), 1, 4, 8, 2},
      {"colour with alpha", bytes_of (alpha), 9, 1, 8, 6},
      {"32000 x 32000", png_header (32000, 32000, 8, 2), 32000, 32000, 8, 2},
      {"the largest sides", png_header (4294967295u, 4294967295u, 16, 6), 4294967295LL, 4294967295LL, 16, 6},
      {"the signature alone", std::string ("\x89PNG\r\n\x1a\n", 8), 0, 0, 0, 0},
      {"IHDR cut short", png_header (6, 7, 8, 0).substr (0, 25), 0, 0, 0, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mWhat);
    const IMAGE_HEADER_PACK header = header_of (c.mBytes);
    EXPECT_EQ (header.mFormat, IMAGE_FORMAT_PNG);
    EXPECT_EQ (header.mCX, c.mCX);
    EXPECT_EQ (header.mCY, c.mCY);
    EXPECT_EQ (header.mDepth, c.mDepth);
    EXPECT_EQ (header.mColourType, c.mColourType);
    EXPECT_TRUE (header.mComplete);
    EXPECT_EQ (header.mEnd, LENGTH (c.mBytes.size ()));
  }
}

// Data that is neither JPEG nor PNG is left whole to the codec.
TEST (ImageHeaderTest, OtherFormats) {
  std::vector<unsigned char> bmp;
  ASSERT_TRUE (cv::imencode (".bmp", cv::Mat (2, 2, CV_8UC3, cv::Scalar (1, 2, 3)), bmp));
  for (const std::string &bytes : {bytes_of (bmp), std::string (), std::string ("\xFF\xD8", 2),
                                   std::string ("\xFF\xD8\x00\xFF\xD9", 5), std::string ("\x89PNG", 4)}) {
    SCOPED_TRACE (bytes.size ());
    const IMAGE_HEADER_PACK header = header_of (bytes);
    EXPECT_EQ (header.mFormat, IMAGE_FORMAT_OTHER);
    EXPECT_EQ (header.mCX, 0);
    EXPECT_TRUE (header.mComplete);
    EXPECT_EQ (header.mEnd, LENGTH (bytes.size ()));
  }
  EXPECT_EQ (read_image_header (nullptr, 0).mFormat, IMAGE_FORMAT_OTHER);
}

}  // namespace
