#pragma once
// The codec backend of 16-bit images (depth maps read from 16-bit PNG files)
// on OpenCV. It shares the 8-bit backends' matrix, layout and writing, but it
// converts nothing: whatever the library reads must already be 16-bit grey,
// so a depth image never comes back clipped or rescaled. No exception of the
// library leaves this file, and a failed call leaves the previous matrix in
// place.

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/image/image.h"
#include "kovo/image/image_codec.h"
#include "kovo/runtime/platform_file.h"

namespace Kovo {

template <>
class Image<unsigned short>::Private::Implement final : public Image<unsigned short>::Abstract {
  static_assert (sizeof (unsigned short) == CV_ELEM_SIZE (CV_16UC1), "a pixel is one matrix element");

 public:
  // Byte counts, encoded sizes and decoded inputs stay below this (2^31 - 1).
  static constexpr LENGTH VALUE_INTMAX = 2147483647;

  Implement () { Kovo::Private::image_codec_prepare (); }

  // As the 8-bit backends: a matrix the image cannot address as 16-bit grey shows no pixels.
  LAYOUT_PACK layout () const override {
    dynamic_assert (mHolder.step.p != nullptr);
    LAYOUT_PACK ret {nullptr, 0, 0, 0, 0};
    if (mHolder.type () != CV_16UC1 || mHolder.dims > 2 || mHolder.data == nullptr)
      return ret;
    ret.mAddress = reinterpret_cast<unsigned short *> (mHolder.data);
    ret.mCX = LENGTH (mHolder.cols);
    ret.mCY = LENGTH (mHolder.rows);
    ret.mCW = LENGTH (mHolder.step[0]) / LENGTH (sizeof (unsigned short));
    ret.mCK = 0;
    return ret;
  }

  Reference native () const override { return Kovo::Private::image_codec_native (mHolder, 1); }

  Reference native () override { return Kovo::Private::image_codec_native (mHolder, 0); }

  void load_data (const Buffer<unsigned char, ARGC<-2>> &data) override {
    dynamic_assert (data.size () < VALUE_INTMAX);
    cv::Mat r1x;
    if (data.size () > 0)
      r1x = cv::Mat (1, int (data.size ()), CV_8UC1, const_cast<unsigned char *> (&data.self ()[0]));
    cv::Mat rax;
    try {
      rax = cv::imdecode (r1x, cv::IMREAD_UNCHANGED);
    } catch (const std::exception &) {
      rax = cv::Mat ();
    }
    dynamic_assert (!rax.empty ());
    install (std::move (rax));
  }

  // 2 * cx * cy bytes, computed exactly; a side out of the library's 32-bit
  // sizes or a count beyond 64 bits is refused with it.
  void load_data (const LENGTH &cx_, const LENGTH &cy_) override {
    LENGTH r1x = VAR_NONE;
    if (cx_ >= 0 && cx_ < VAR32_MAX && cy_ >= 0 && cy_ < VAR32_MAX) {
      std::uint64_t r2x = 0;
      if (!__builtin_mul_overflow (std::uint64_t (cx_) * std::uint64_t (cy_), std::uint64_t (sizeof (unsigned short)),
                                   &r2x) &&
          r2x <= std::uint64_t (std::numeric_limits<LENGTH>::max ()))
        r1x = LENGTH (r2x);
    }
    dynamic_assert (r1x >= 0 && r1x < VALUE_INTMAX);
    cv::Mat rax;
    try {
      rax = cv::Mat::zeros (int (cy_), int (cx_), CV_16UC1);
    } catch (const std::exception &) {
      rax = cv::Mat ();
    }
    dynamic_assert (!rax.empty ());
    dynamic_assert (rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3)));
    mHolder = std::move (rax);
  }

  // BMP bytes of the matrix, as the 8-bit backends give them.
  void save_data (Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &param) const override {
    AutoRef<std::vector<unsigned char>> r1x = AutoRef<std::vector<unsigned char>>::make ();
    std::vector<unsigned char> *const rax = &r1x.to ();
    const std::vector<int> r2x = Kovo::Private::image_codec_parameter_list (param);
    const bool r3x = Kovo::Private::image_codec_encode (".bmp", mHolder, r2x, *rax);
    dynamic_assert (r3x);
    dynamic_assert (rax->size () < VALUE_INTMAX);
    Buffer<unsigned char, ARGC<-2>> r4x (LENGTH (rax->size ()));
    if (r4x.size () > 0)
      std::memcpy (&r4x.self ()[0], rax->data (), rax->size ());
    data = std::move (r4x);
  }

  // The path is read from its first character, so a path with no character
  // fails the string's index test. A failure to read or decode names the file.
  void load_data_file (const String<char> &file) override {
    file.get (0);
    cv::Mat rax = Kovo::Private::image_codec_read (file);
    dynamic_assert_file (PlatformFile::native_path (file), !rax.empty ());
    install (std::move (rax));
  }

  void save_data_file (const String<char> &file, const AnyRef<void> &param) const override {
    const std::string r1x = library_path (file);
    const std::vector<int> r2x = Kovo::Private::image_codec_parameter_list (param);
    const bool r4x = Kovo::Private::image_codec_write (file, r1x, mHolder, r2x);
    dynamic_assert_file (PlatformFile::native_path (file), r4x);
  }

 private:
  static std::string library_path (const String<char> &file) {
    const char *const r1x = &file.get (0);
    return std::string (r1x, std::size_t (file.length ()));
  }

  // No conversion: 8-bit, colour or signed input is refused, not converted.
  void install (cv::Mat &&rax) {
    dynamic_assert (rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3)));
    mHolder = std::move (rax);
  }

  cv::Mat mHolder;
};

}  // namespace Kovo
