#pragma once
// ImageProc: the whole-image operations of the processes, done by the codec
// library on the images' own matrices: bilinear resizing, the repair of masked
// regions by a blurred mosaic, and saving with a quality setting chosen by the
// file's extension. Every check fails before the library is called; a failure
// inside the library becomes a failed check too, and the images it touched
// keep their pixels and are refreshed as the failure leaves.

#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/image/image.h"
#include "kovo/math/math_proc.h"

namespace Pavix {

namespace Private {

// The writer parameters for a path: JPEG quality for ".jpg", PNG compression
// quality / 10 held to 0 ... 9 for ".png"; only these two lower-case endings
// are written.
inline Kovo::AnyRef<void> static_image_compress (const Kovo::String<char> &path, const __int64 &quality) {
  const auto ends_with = [&] (const char (&ending)[5]) {
    const Kovo::LENGTH length = path.length ();
    if (length < 4)
      return false;
    for (Kovo::LENGTH i = 0; i < 4; i++)
      if (path.get (length - 4 + i) != ending[i])
        return false;
    return true;
  };
  // The low 32 bits, as the library's parameter takes it.
  const int value = int (std::int32_t (quality));
  if (ends_with (".jpg"))
    return Kovo::AnyRef<std::vector<int>>::make (std::vector<int> {1, value});
  if (ends_with (".png")) {
    const int compression = value / 10;
    return Kovo::AnyRef<std::vector<int>>::make (
        std::vector<int> {16, compression < 0 ? 0 : compression > 9 ? 9 : compression});
  }
  dynamic_assert (false);
  return Kovo::AnyRef<void> ();
}

}  // namespace Private

class ImageProc {
 public:
  using BGR = Kovo::Array<unsigned char, Kovo::ARGC<3>>;
  using BGRA = Kovo::Array<unsigned char, Kovo::ARGC<4>>;

  // 3 * cx * cy bytes must stay below this (2^31 - 1).
  static constexpr Kovo::LENGTH VALUE_INTMAX = 2147483647;

  // Resizes the image in place to cx_ x cy_ pixels, bilinear. A size of no
  // pixels is refused: the library cannot make one.
  static void compute_image_rescale (Kovo::Image<BGR> &image, const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    rescale_in_place (image, cx_, cy_);
  }

  // The same into another image, which takes the new size; the source stays
  // as it was.
  static void compute_image_rescale (Kovo::Image<BGR> &target, const Kovo::Image<BGR> &source,
                                     const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    check_rescale_size (cx_, cy_);
    const auto native = target.native ();
    const cv::Mat &source_pixels = Kovo::SafeReference<const cv::Mat> (source.mThis.to ().native ()).to ();
    resize_into (native.to (), source_pixels, cx_, cy_);
  }

  // The same for a 16-bit image, with the same checks: a size that the
  // three-byte form refuses is refused here with the same text. The values
  // are interpolated as 16-bit numbers.
  static void compute_image_rescale (Kovo::Image<unsigned short> &image, const Kovo::LENGTH &cx_,
                                     const Kovo::LENGTH &cy_) {
    rescale_in_place (image, cx_, cy_);
  }

  // Resamples source into target at the target's current size, bilinear;
  // the caller gives the target its size first. Neither may be without pixels.
  static void compute_image_rescale (Kovo::Image<BGRA> &target, const Kovo::Image<BGRA> &source) {
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> size = target.width ();
    // named for the failure text
    const Kovo::LENGTH cx_ = size[0];
    const Kovo::LENGTH cy_ = size[1];
    dynamic_assert (cx_ * cy_ > 0);
    // named for the failure text
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> r2x = source.width ();
    dynamic_assert (r2x[0] * r2x[1] > 0);
    const auto native = target.native ();
    const cv::Mat &source_pixels = Kovo::SafeReference<const cv::Mat> (source.mThis.to ().native ()).to ();
    resize_into (native.to (), source_pixels, cx_, cy_);
  }

  // Replaces every pixel of the image whose mask value is not 0 by the
  // blurred mosaic of the whole image: cells of 11 x 11 pixels, each of its
  // top-left colour, then the mean of an 11 x 11 window, the borders
  // mirrored without repeating the edge pixel. Other pixels keep their values.
  static void compute_image_inpaint (Kovo::Image<BGR> &image, const Kovo::Image<unsigned char> &mask) {
    dynamic_assert (image.width () == mask.width ());
    // An image without pixels has nothing to repair.
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> size = image.width ();
    if (size[0] * size[1] == 0)
      return;
    const auto native = image.native ();
    cv::Mat &pixels = native.to ();
    const cv::Mat &mask_pixels = Kovo::SafeReference<const cv::Mat> (mask.mThis.to ().native ()).to ();
    // The mosaic is made on a copy of its own; the blur goes to a second
    // matrix, so that no pixel is read after it was written.
    Kovo::AutoRef<cv::Mat> mosaic = Kovo::AutoRef<cv::Mat>::make ();
    cv::Mat blurred;
    // named for the failure text
    bool r5x = true;
    try {
      pixels.copyTo (mosaic.to ());
    } catch (const std::exception &) {
      r5x = false;
    }
    dynamic_assert (r5x);
    compute_mosaic (mosaic.to ());
    try {
      cv::blur (mosaic.to (), blurred, cv::Size (BLOCK, BLOCK), cv::Point (-1, -1), cv::BORDER_REFLECT_101);
      blurred.copyTo (pixels, mask_pixels);
    } catch (const std::exception &) {
      r5x = false;
    }
    dynamic_assert (r5x);
  }

  // Writes the image with the parameters its extension selects, then
  // refreshes it. The file is replaced whole or not at all.
  template <class T>
  static void compute_image_save (Kovo::Image<T> &image, const Kovo::String<char> &path, const __int64 &quality) {
    const Kovo::AnyRef<void> parameters = Private::static_image_compress (path, quality);
    image.save_data_file (path, parameters);
  }

 private:
  // The side of a mosaic cell and of the blur window.
  static constexpr int BLOCK = 11;

  // 3 * cx * cy is checked for both pixel types: the three-byte copies of
  // a 16-bit image share its limits.
  template <class T>
  static void rescale_in_place (Kovo::Image<T> &image, const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    check_rescale_size (cx_, cy_);
    const auto native = image.native ();
    cv::Mat &pixels = native.to ();
    resize_into (pixels, pixels, cx_, cy_);
  }

  static void check_rescale_size (const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    dynamic_assert (cx_ >= 0);
    dynamic_assert (cy_ >= 0);
    // named for the failure text
    Kovo::LENGTH r1x = std::numeric_limits<Kovo::LENGTH>::max ();
    Kovo::LENGTH bytes = 0;
    if (!__builtin_mul_overflow (cx_, cy_, &bytes) && !__builtin_mul_overflow (bytes, Kovo::LENGTH (3), &bytes))
      r1x = bytes;
    dynamic_assert (r1x < VALUE_INTMAX);
    dynamic_assert (cx_ * cy_ > 0);
  }

  // Into a matrix of its own first, so a failure leaves the target as it was.
  // A resize to the same size copies the pixels unchanged.
  static void resize_into (cv::Mat &target, const cv::Mat &source, const Kovo::LENGTH &width,
                           const Kovo::LENGTH &height) {
    cv::Mat resized;
    // named for the failure text
    bool r2x = true;
    try {
      cv::resize (source, resized, cv::Size (int (width), int (height)), 0.0, 0.0, cv::INTER_LINEAR);
    } catch (const std::exception &) {
      r2x = false;
    }
    dynamic_assert (r2x);
    target = std::move (resized);
  }

  // Every pixel takes the colour of its cell's top-left pixel; rows and
  // columns are walked in order, so each top-left pixel is read before its
  // cell is written, and maps to itself.
  static void compute_mosaic (cv::Mat &image) {
    const __int64 block = BLOCK;
    for (int y = 0; y < image.rows; y++) {
      const unsigned char *const corner_row =
          image.ptr<unsigned char> (int (Kovo::MathProc::floor<__int64> (y, block)));
      unsigned char *const row = image.ptr<unsigned char> (y);
      for (int x = 0; x < image.cols; x++) {
        const __int64 corner = Kovo::MathProc::floor<__int64> (x, block) * 3;
        row[x * 3 + 0] = corner_row[corner + 0];
        row[x * 3 + 1] = corner_row[corner + 1];
        row[x * 3 + 2] = corner_row[corner + 2];
      }
    }
  }
};

}  // namespace Pavix
