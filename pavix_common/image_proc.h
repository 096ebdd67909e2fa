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
  const auto r1x = [&] (const char (&ending)[5]) {
    const Kovo::LENGTH r2x = path.length ();
    if (r2x < 4)
      return false;
    for (Kovo::LENGTH i = 0; i < 4; i++)
      if (path.get (r2x - 4 + i) != ending[i])
        return false;
    return true;
  };
  // The low 32 bits, as the library's parameter takes it.
  const int r3x = int (std::int32_t (quality));
  if (r1x (".jpg"))
    return Kovo::AnyRef<std::vector<int>>::make (std::vector<int> {1, r3x});
  if (r1x (".png")) {
    const int r4x = r3x / 10;
    return Kovo::AnyRef<std::vector<int>>::make (std::vector<int> {16, r4x < 0 ? 0 : r4x > 9 ? 9 : r4x});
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
    dynamic_assert (cx_ >= 0);
    dynamic_assert (cy_ >= 0);
    Kovo::LENGTH r1x = std::numeric_limits<Kovo::LENGTH>::max ();
    Kovo::LENGTH r2x = 0;
    if (!__builtin_mul_overflow (cx_, cy_, &r2x) && !__builtin_mul_overflow (r2x, Kovo::LENGTH (3), &r2x))
      r1x = r2x;
    dynamic_assert (r1x < VALUE_INTMAX);
    dynamic_assert (cx_ * cy_ > 0);
    const auto r3x = image.native ();
    cv::Mat &rax = r3x.to ();
    resize_into (rax, rax, cx_, cy_);
  }

  // Resamples source into target at the target's current size, bilinear;
  // the caller gives the target its size first. Neither may be without pixels.
  static void compute_image_rescale (Kovo::Image<BGRA> &target, const Kovo::Image<BGRA> &source) {
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> r1x = target.width ();
    const Kovo::LENGTH cx_ = r1x[0];
    const Kovo::LENGTH cy_ = r1x[1];
    dynamic_assert (cx_ * cy_ > 0);
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> r2x = source.width ();
    dynamic_assert (r2x[0] * r2x[1] > 0);
    const auto r3x = target.native ();
    const cv::Mat &rbx = Kovo::SafeReference<const cv::Mat> (source.mThis.to ().native ()).to ();
    resize_into (r3x.to (), rbx, cx_, cy_);
  }

  // Replaces every pixel of the image whose mask value is not 0 by the
  // blurred mosaic of the whole image: cells of 11 x 11 pixels, each of its
  // top-left colour, then the mean of an 11 x 11 window, the borders
  // mirrored without repeating the edge pixel. Other pixels keep their values.
  static void compute_image_inpaint (Kovo::Image<BGR> &image, const Kovo::Image<unsigned char> &mask) {
    dynamic_assert (image.width () == mask.width ());
    // An image without pixels has nothing to repair.
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> r1x = image.width ();
    if (r1x[0] * r1x[1] == 0)
      return;
    const auto r2x = image.native ();
    cv::Mat &rax = r2x.to ();
    const cv::Mat &rbx = Kovo::SafeReference<const cv::Mat> (mask.mThis.to ().native ()).to ();
    // The mosaic is made on a copy of its own; the blur goes to a second
    // matrix, so that no pixel is read after it was written.
    Kovo::AutoRef<cv::Mat> r3x = Kovo::AutoRef<cv::Mat>::make ();
    cv::Mat r4x;
    bool r5x = true;
    try {
      rax.copyTo (r3x.to ());
    } catch (const std::exception &) {
      r5x = false;
    }
    dynamic_assert (r5x);
    compute_mosaic (r3x.to ());
    try {
      cv::blur (r3x.to (), r4x, cv::Size (BLOCK, BLOCK), cv::Point (-1, -1), cv::BORDER_REFLECT_101);
      r4x.copyTo (rax, rbx);
    } catch (const std::exception &) {
      r5x = false;
    }
    dynamic_assert (r5x);
  }

  // Writes the image with the parameters its extension selects, then
  // refreshes it. The file is replaced whole or not at all.
  template <class T>
  static void compute_image_save (Kovo::Image<T> &image, const Kovo::String<char> &path, const __int64 &quality) {
    const Kovo::AnyRef<void> r1x = Private::static_image_compress (path, quality);
    image.save_data_file (path, r1x);
  }

 private:
  // The side of a mosaic cell and of the blur window.
  static constexpr int BLOCK = 11;

  // Into a matrix of its own first, so a failure leaves the target as it was.
  // A resize to the same size copies the pixels unchanged.
  static void resize_into (cv::Mat &target, const cv::Mat &source, const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    cv::Mat r1x;
    bool r2x = true;
    try {
      cv::resize (source, r1x, cv::Size (int (cx_), int (cy_)), 0.0, 0.0, cv::INTER_LINEAR);
    } catch (const std::exception &) {
      r2x = false;
    }
    dynamic_assert (r2x);
    target = std::move (r1x);
  }

  // Every pixel takes the colour of its cell's top-left pixel; rows and
  // columns are walked in order, so each top-left pixel is read before its
  // cell is written, and maps to itself.
  static void compute_mosaic (cv::Mat &image) {
    const __int64 r1x = BLOCK;
    for (int y = 0; y < image.rows; y++) {
      const unsigned char *const r2x = image.ptr<unsigned char> (int (Kovo::MathProc::floor<__int64> (y, r1x)));
      unsigned char *const r3x = image.ptr<unsigned char> (y);
      for (int x = 0; x < image.cols; x++) {
        const __int64 r4x = Kovo::MathProc::floor<__int64> (x, r1x) * 3;
        r3x[x * 3 + 0] = r2x[r4x + 0];
        r3x[x * 3 + 1] = r2x[r4x + 1];
        r3x[x * 3 + 2] = r2x[r4x + 2];
      }
    }
  }
};

}  // namespace Pavix
