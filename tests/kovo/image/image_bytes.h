#pragma once
// Image bytes for the suites of the header checks: the real panoramas, and
// headers rewritten to claim other sizes.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace kovo_test {

inline std::string panorama (const std::string &name) { return read_file (std::string (PAVIX_PANORAMAS "/") + name); }

inline std::string bytes_of (const std::vector<unsigned char> &bytes) { return std::string (bytes.begin (), bytes.end ()); }

// The photograph encoded again as a baseline JPEG in one interleaved scan
// with restart markers, the form most cameras and pipelines write.
inline std::string baseline_panorama (const std::string &name) {
  const std::string bytes = panorama (name);
  const cv::Mat image = cv::imdecode (std::vector<unsigned char> (bytes.begin (), bytes.end ()), cv::IMREAD_UNCHANGED);
  std::vector<unsigned char> ret;
  EXPECT_TRUE (cv::imencode (".jpg", image, ret, {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_RST_INTERVAL, 8}));
  return bytes_of (ret);
}

inline void put_big_endian (std::string &bytes, const std::size_t &at, const std::uint64_t &value, const int &count) {
  for (int i = 0; i < count; i++)
    bytes[at + std::size_t (i)] = char ((value >> (8 * (count - 1 - i))) & 255);
}

// The JPEG with the height and width of its first frame header replaced.
inline std::string with_frame_size (std::string bytes, const int &cx, const int &cy) {
  std::size_t sof = 2;
  while (sof + 9 <= bytes.size () && (bytes[sof] != '\xFF' || (bytes[sof + 1] != '\xC0' && bytes[sof + 1] != '\xC2')))
    sof++;
  EXPECT_LT (sof + 9, bytes.size ()) << "no frame header";
  put_big_endian (bytes, sof + 5, std::uint64_t (cy), 2);
  put_big_endian (bytes, sof + 7, std::uint64_t (cx), 2);
  return bytes;
}

// The PNG with the width and height of its IHDR replaced, and the chunk's
// checksum made again, so that only the size differs from a sound file.
inline std::string with_png_size (std::string bytes, const std::uint64_t &cx, const std::uint64_t &cy) {
  put_big_endian (bytes, 16, cx, 4);
  put_big_endian (bytes, 20, cy, 4);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 12; i < 29; i++) {
    crc ^= std::uint32_t (static_cast<unsigned char> (bytes[i]));
    for (int k = 0; k < 8; k++)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put_big_endian (bytes, 29, crc ^ 0xFFFFFFFFu, 4);
  return bytes;
}

}  // namespace kovo_test
