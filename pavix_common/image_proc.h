#pragma once
// ImageProc: the whole-image operations of the processes: bilinear resizing
// and saving with a quality setting chosen by the file's extension, done by
// the codec library on the images' own matrices, and the repair of masked
// regions by a blurred mosaic, computed here for the masked pixels only.
// Every check fails before the library is called; a failure inside the
// library becomes a failed check too, and the images it touched keep their
// pixels and are refreshed as the failure leaves.

#include <cstdint>
#include <cstring>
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
    resize_into (native.to (), source_pixels, cx_, cy_, target.keeps_storage ());
  }

  // The same for a 16-bit image, with the same checks: a size that the
  // three-byte form refuses is refused here with the same text. The values
  // are interpolated as 16-bit numbers.
  static void compute_image_rescale (Kovo::Image<unsigned short> &image, const Kovo::LENGTH &cx_,
                                     const Kovo::LENGTH &cy_) {
    rescale_in_place (image, cx_, cy_);
  }

  // The same into another 16-bit image, which takes the new size.
  static void compute_image_rescale (Kovo::Image<unsigned short> &target, const Kovo::Image<unsigned short> &source,
                                     const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    check_rescale_size (cx_, cy_);
    const auto native = target.native ();
    const cv::Mat &source_pixels = Kovo::SafeReference<const cv::Mat> (source.mThis.to ().native ()).to ();
    resize_into (native.to (), source_pixels, cx_, cy_, target.keeps_storage ());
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
    resize_into (native.to (), source_pixels, cx_, cy_, target.keeps_storage ());
  }

  // Replaces every pixel of the image whose mask value is not 0 by the
  // blurred mosaic of the whole image: cells of 11 x 11 pixels, each of its
  // top-left colour, then the mean of an 11 x 11 window, the borders
  // mirrored without repeating the edge pixel. Other pixels keep their values.
  //
  // Only the marked pixels are computed. The mosaic is constant on each
  // cell, so a window's sum is a weighted sum of at most 2 x 2 cell corners,
  // the weights being how many of the window's rows and columns fall in each
  // cell. Rows are walked downwards; the corners of a row of cells are taken
  // from the image the first time a marked row needs them, which is before
  // any pixel of their own row is written, so a repaired pixel is never read.
  // The working memory is two rows of corners and one row of cell sums.
  static void compute_image_inpaint (Kovo::Image<BGR> &image, const Kovo::Image<unsigned char> &mask) {
    dynamic_assert (image.width () == mask.width ());
    // An image without pixels has nothing to repair.
    const Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> size = image.width ();
    if (size[0] * size[1] == 0)
      return;
    static_assert (sizeof (BGR) == 3);
    const auto pixels = image.layout ();
    const auto marks = mask.layout ();
    const Kovo::LENGTH width = size[0];
    const Kovo::LENGTH height = size[1];
    const auto pixel_row = [&] (const Kovo::LENGTH &y) {
      return reinterpret_cast<unsigned char *> (pixels.mAddress + pixels.mCW * y + pixels.mCK);
    };
    const auto mark_row = [&] (const Kovo::LENGTH &y) {
      return static_cast<const unsigned char *> (marks.mAddress + marks.mCW * y + marks.mCK);
    };
    // An unmarked image is left before anything is taken.
    Kovo::LENGTH first = 0;
    while (first < height && next_marked (mark_row (first), 0, width) == width)
      first++;
    if (first == height)
      return;
    const Kovo::LENGTH cells = (width + BLOCK - 1) / BLOCK;
    // Two rows of corners (slot j % 2 holds cell row j), then the cell sums
    // of the current row: three channels each. All of it is taken before
    // the first pixel is written, so a refused block leaves the image as it
    // was.
    Kovo::AutoRef<Kovo::Array<int, Kovo::ARGC<-2>>> work =
        Kovo::AutoRef<Kovo::Array<int, Kovo::ARGC<-2>>>::make (9 * cells);
    int *const corners = &work.to ().self ()[0];
    int *const sums = corners + 6 * cells;
    Kovo::LENGTH slot_row[2] = {-1, -1};
    const auto corner_row = [&] (const Kovo::LENGTH &j) {
      int *const ret = corners + 3 * cells * (j % 2);
      if (slot_row[j % 2] != j) {
        const unsigned char *const source = pixel_row (j * BLOCK);
        for (Kovo::LENGTH i = 0; i < cells; i++)
          for (Kovo::LENGTH c = 0; c < 3; c++)
            ret[3 * i + c] = source[3 * BLOCK * i + c];
        slot_row[j % 2] = j;
      }
      return static_cast<const int *> (ret);
    };
    for (Kovo::LENGTH y = first; y < height; y++) {
      const unsigned char *const mark = mark_row (y);
      Kovo::LENGTH from = next_marked (mark, 0, width);
      if (from == width)
        continue;
      const WINDOW rows = window_of (y, height);
      const int *const upper = corner_row (rows.mCell);
      const int *const lower = rows.mNext > 0 ? corner_row (rows.mCell + 1) : upper;
      unsigned char *const target = pixel_row (y);
      while (from < width) {
        const Kovo::LENGTH to = next_unmarked (mark, from, width);
        const WINDOW left = window_of (from, width);
        const WINDOW right = window_of (to - 1, width);
        const Kovo::LENGTH last = right.mCell + (right.mNext > 0 ? 1 : 0);
        for (Kovo::LENGTH i = left.mCell; i <= last; i++)
          for (Kovo::LENGTH c = 0; c < 3; c++)
            sums[3 * i + c] = rows.mFirst * upper[3 * i + c] + rows.mNext * lower[3 * i + c];
        const auto put = [&] (const Kovo::LENGTH &x, const int *const a, const int &first) {
          const int next = BLOCK - first;
          const int *const b = next > 0 ? a + 3 : a;
          for (Kovo::LENGTH c = 0; c < 3; c++)
            target[3 * x + c] = static_cast<unsigned char> ((first * a[c] + next * b[c] + AREA / 2) / AREA);
        };
        // Away from the borders the window's first cell and its share of it
        // follow x by one step each; near them each x is counted afresh.
        const Kovo::LENGTH inner_from = from > RADIUS ? from : RADIUS;
        const Kovo::LENGTH inner_to = to < width - RADIUS ? to : width - RADIUS;
        Kovo::LENGTH x = from;
        for (; x < to && x < inner_from; x++) {
          const WINDOW columns = window_of (x, width);
          put (x, sums + 3 * columns.mCell, columns.mFirst);
        }
        if (x < inner_to) {
          const WINDOW columns = window_of (x, width);
          const int *a = sums + 3 * columns.mCell;
          int first = columns.mFirst;
          for (; x < inner_to; x++) {
            put (x, a, first);
            if (--first == 0) {
              first = BLOCK;
              a += 3;
            }
          }
        }
        for (; x < to; x++) {
          const WINDOW columns = window_of (x, width);
          put (x, sums + 3 * columns.mCell, columns.mFirst);
        }
        from = next_marked (mark, to, width);
      }
    }
  }

  // Writes the image with the parameters its extension selects, then
  // refreshes it. The file is replaced whole or not at all.
  template <class T>
  static void compute_image_save (Kovo::Image<T> &image, const Kovo::String<char> &path, const __int64 &quality) {
    const Kovo::AnyRef<void> parameters = Private::static_image_compress (path, quality);
    image.save_data_file (path, parameters);
  }

 private:
  // The side of a mosaic cell and of the blur window; the window's reach
  // from its centre and its pixel count.
  static constexpr int BLOCK = 11;
  static constexpr int RADIUS = BLOCK / 2;
  static constexpr int AREA = BLOCK * BLOCK;

  // Where the window centred on one coordinate falls along an axis: its first
  // cell, how many of its coordinates lie in that cell and how many in the
  // next. It never meets more than two cells.
  struct WINDOW {
    Kovo::LENGTH mCell;
    int mFirst;
    int mNext;
  };

  // A coordinate outside 0 ... len - 1 mirrored about the edge pixel without
  // repeating it, again and again for an axis shorter than the window.
  static Kovo::LENGTH reflect (Kovo::LENGTH p, const Kovo::LENGTH &len) {
    if (len == 1)
      return 0;
    while (p < 0 || p >= len)
      p = p < 0 ? -p : 2 * len - 2 - p;
    return p;
  }

  static WINDOW window_of (const Kovo::LENGTH &p, const Kovo::LENGTH &len) {
    if (p >= RADIUS && p + RADIUS < len) {
      const Kovo::LENGTH low = p - RADIUS;
      const Kovo::LENGTH cell = low / BLOCK;
      const int first = int (BLOCK * (cell + 1) - low);
      return {cell, first, BLOCK - first};
    }
    // Near a border the mirrored coordinates are counted one by one.
    Kovo::LENGTH cell = std::numeric_limits<Kovo::LENGTH>::max ();
    for (Kovo::LENGTH d = -RADIUS; d <= RADIUS; d++) {
      const Kovo::LENGTH at = reflect (p + d, len) / BLOCK;
      cell = at < cell ? at : cell;
    }
    WINDOW ret {cell, 0, 0};
    for (Kovo::LENGTH d = -RADIUS; d <= RADIUS; d++) {
      const Kovo::LENGTH at = reflect (p + d, len) / BLOCK;
      if (at == cell)
        ret.mFirst++;
      else
        ret.mNext++;
    }
    return ret;
  }

  // The first index in from ... to - 1 whose mark is set (not set), or to;
  // eight marks are tested at once while they all agree.
  static Kovo::LENGTH next_marked (const unsigned char *const mark, Kovo::LENGTH from, const Kovo::LENGTH &to) {
    while (from + 8 <= to) {
      std::uint64_t word = 0;
      std::memcpy (&word, mark + from, 8);
      if (word != 0)
        break;
      from += 8;
    }
    while (from < to && mark[from] == 0)
      from++;
    return from;
  }

  static Kovo::LENGTH next_unmarked (const unsigned char *const mark, Kovo::LENGTH from, const Kovo::LENGTH &to) {
    while (from + 8 <= to) {
      std::uint64_t word = 0;
      std::memcpy (&word, mark + from, 8);
      // A byte of 0 leaves a borrow in its top bit.
      if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0)
        break;
      from += 8;
    }
    while (from < to && mark[from] != 0)
      from++;
    return from;
  }

  // 3 * cx * cy is checked for both pixel types: the three-byte copies of
  // a 16-bit image share its limits.
  template <class T>
  static void rescale_in_place (Kovo::Image<T> &image, const Kovo::LENGTH &cx_, const Kovo::LENGTH &cy_) {
    check_rescale_size (cx_, cy_);
    const auto native = image.native ();
    cv::Mat &pixels = native.to ();
    resize_into (pixels, pixels, cx_, cy_, image.keeps_storage ());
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
  // A resize to the same size copies the pixels unchanged. A target that
  // keeps its storage gives its pixels up first, when they are not the
  // source, and the new matrix takes the memory from the target's block.
  static void resize_into (cv::Mat &target, const cv::Mat &source, const Kovo::LENGTH &width,
                           const Kovo::LENGTH &height, const bool &kept) {
    cv::Mat resized;
    if (kept) {
      resized.allocator = target.allocator;
      if (&target != &source)
        target.release ();
    }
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
};

}  // namespace Pavix
