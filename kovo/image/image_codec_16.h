#pragma once
// The codec backend of 16-bit images (depth maps read from 16-bit PNG files)
// on OpenCV. It is the 8-bit backends' body (image_codec.h) with checks of
// its own, and it converts nothing: whatever the library reads must already
// be 16-bit grey, so a depth image never comes back clipped or rescaled.

#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/image/image_codec.h"

namespace Kovo {

namespace Private {

template <>
struct ImageCodecPixel<unsigned short> {
  static constexpr int TYPE = CV_16UC1;
  // No conversion: 8-bit, colour or signed input is refused, not converted.
  static constexpr bool CONVERTS = false;
  // Byte counts, encoded sizes and decoded inputs stay below this (2^31 - 1).
  static constexpr LENGTH VALUE_INTMAX = 2147483647;

  static void data_size_test (const Buffer<unsigned char, ARGC<-2>> &data) {
    dynamic_assert (data.size () < VALUE_INTMAX);
  }

  // 2 * cx * cy bytes, computed exactly; a side out of the library's 32-bit
  // sizes or a count beyond 64 bits comes as VAR_NONE.
  static void byte_count_test (const LENGTH &r1x) { dynamic_assert (r1x >= 0 && r1x < VALUE_INTMAX); }

  static void encoded_size_test (const std::vector<unsigned char> *const rax) {
    dynamic_assert (rax->size () < VALUE_INTMAX);
  }

  static void type_test (const cv::Mat &rax) {
    dynamic_assert (rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3)));
  }

  // The path is read from its first character, so a path with no character
  // fails the string's index test.
  static void path_test (const String<char> &file) { file.get (0); }

  static std::string library_path (const String<char> &file) {
    const char *const r1x = &file.get (0);
    return std::string (r1x, std::size_t (file.length ()));
  }
};

}  // namespace Private

}  // namespace Kovo
