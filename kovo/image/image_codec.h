#pragma once
// The codec backend of the images on OpenCV: one matrix, replaced as a whole
// by every successful load, whose pixels the image addresses through the
// reported layout. One body serves every pixel type; the 8-bit types convert
// whatever the library reads to their own pixel type, and each type keeps the
// failure texts of its own checks (the 16-bit type's are in image_codec_16.h).
// No exception of the library leaves this file: each call that can throw
// fails a check of its own instead, and a failed call leaves the previous
// matrix in place. Before the library decodes JPEG or PNG bytes their header
// is read (image_header.h): JPEG data cut short before its end marker, and
// an image larger than the run can decode, are refused with reasons of their
// own. Files are written whole: encoded in memory, then saved beside the
// target and renamed over it. An image that keeps its storage takes its
// pixel memory from a block allocator of its own and encodes into a byte
// vector of its own, both kept from one call to the next. Three-channel JPEG
// goes through the library's JPEG codec directly (jpeg_codec.h), with the
// same bytes. With image_codec_16.h and jpeg_codec.h, the only files of the
// framework that include the library's headers (through opencv_headers.h).

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/call_try.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/core/type_record.h"
#include "kovo/image/image.h"
#include "kovo/image/image_header.h"
#include "kovo/image/jpeg_codec.h"
#include "kovo/image/opencv_headers.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/runtime/runtime_proc.h"

namespace Kovo {

namespace Private {

// What the backend of pixel type T installs and how it checks it: its matrix
// type, whether it converts what the library reads (and then the colour
// conversion from a matrix of 1, 3 or 4 channels: SHARE: none needed, OTHER:
// a channel count it does not take), and the checks whose conditions are the
// backend's own failure texts. The 8-bit types are declared here, the 16-bit
// one in image_codec_16.h.
template <class T>
struct ImageCodecPixel;

inline constexpr int IMAGE_CODEC_SHARE = -1;
inline constexpr int IMAGE_CODEC_OTHER = -2;

// The checks that the three 8-bit backends share.
struct ImageCodecPixel8 {
  static constexpr bool CONVERTS = true;

  static void data_size_test (const Buffer<unsigned char, ARGC<-2>> &data) {
    dynamic_assert (data.size () < VAR32_MAX);
  }

  // cx * cy bytes, computed exactly; VAR_NONE when they do not fit in 64 bits.
  static void byte_count_test (const LENGTH &r1x) { dynamic_assert (r1x >= 0 && r1x < VAR32_MAX); }

  static void encoded_size_test (const std::vector<unsigned char> *const rax) {
    dynamic_assert (rax->size () < VAR32_MAX);
  }

  // A string without storage fails the test of its text view before anything opens.
  static void path_test (const String<char> &file) { file.raw (); }

  // The path as the library takes it: the characters before the first NUL.
  static std::string library_path (const String<char> &file) {
    const Buffer<char, ARGC<-4>> r1x = file.raw ();
    return std::string (r1x.self (), std::size_t (r1x.size ()));
  }
};

template <>
struct ImageCodecPixel<unsigned char> : ImageCodecPixel8 {
  static constexpr int TYPE = CV_8UC1;

  static int conversion (const int &channel) {
    if (channel == 1)
      return IMAGE_CODEC_SHARE;
    if (channel == 3)
      return cv::COLOR_BGR2GRAY;
    if (channel == 4)
      return cv::COLOR_BGRA2GRAY;
    return IMAGE_CODEC_OTHER;
  }

  static void type_test (const cv::Mat &rax) { dynamic_assert (rax.type () == (((0) & ((1 << 3) - 1)) + (((1)-1) << 3))); }
};

template <>
struct ImageCodecPixel<Array<unsigned char, ARGC<3>>> : ImageCodecPixel8 {
  static constexpr int TYPE = CV_8UC3;

  static int conversion (const int &channel) {
    if (channel == 1)
      return cv::COLOR_GRAY2BGR;
    if (channel == 3)
      return IMAGE_CODEC_SHARE;
    if (channel == 4)
      return cv::COLOR_BGRA2BGR;
    return IMAGE_CODEC_OTHER;
  }

  static void type_test (const cv::Mat &rax) { dynamic_assert (rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3))); }
};

template <>
struct ImageCodecPixel<Array<unsigned char, ARGC<4>>> : ImageCodecPixel8 {
  static constexpr int TYPE = CV_8UC4;
  // No 32-bit bound: only a byte count that does not fit in signed 64 bits is
  // refused here, and a matrix the library cannot allocate fails its load.
  static constexpr LENGTH VAR64_MAX = std::numeric_limits<LENGTH>::max ();

  static int conversion (const int &channel) {
    if (channel == 1)
      return cv::COLOR_GRAY2BGRA;
    if (channel == 3)
      return cv::COLOR_BGR2BGRA;
    if (channel == 4)
      return IMAGE_CODEC_SHARE;
    return IMAGE_CODEC_OTHER;
  }

  static void byte_count_test (const LENGTH &r1x) { dynamic_assert (r1x >= 0 && r1x < VAR64_MAX); }

  static void type_test (const cv::Mat &rax) { dynamic_assert (rax.type () == (((0) & ((1 << 3) - 1)) + (((4)-1) << 3))); }
};

// The library's own bounds on what it decodes (its defaults): at most 2^30
// pixels, and 2^20 a side. Larger images are refused here, with the reason
// that says so, before the library refuses them with no reason of its own.
inline constexpr std::uint64_t IMAGE_CODEC_MAX_PIXELS = std::uint64_t (1) << 30;
inline constexpr std::uint64_t IMAGE_CODEC_MAX_SIDE = std::uint64_t (1) << 20;
// What the decoders take besides the image and its coefficients: tables,
// the inflater's window, the library's own state.
inline constexpr std::uint64_t IMAGE_CODEC_DECODER_STATE = std::uint64_t (1) << 20;
// Rows of the widest pixel (four 16-bit channels) a decoder works on at once.
inline constexpr std::uint64_t IMAGE_CODEC_WORKING_ROWS = 64;

// The channels the library decodes a JPEG or PNG into, unchanged: a JPEG of
// one component is grey and any other colour; a PNG that is not grey may gain
// an alpha channel from its transparency chunk, so it counts four.
inline std::uint64_t image_codec_decoded_channels (const IMAGE_HEADER_PACK &header) {
  if (header.mFormat == IMAGE_FORMAT_JPEG)
    return header.mComponents == 1 ? 1 : 3;
  return header.mColourType == 0 ? 1 : 4;
}

// The bytes that decoding the image of the header takes at its peak, and then
// converting it to the matrix type where the backend converts: the decoded
// matrix; with it first the decoder's working memory (the coefficients of
// every block for a JPEG read in several scans, the row table of a PNG), then
// the converted matrix, and before it one of the decoded depth where both
// channels and depth change. Sides within the library's bounds keep every
// product far inside 64 bits.
inline std::uint64_t image_codec_decode_bytes (const IMAGE_HEADER_PACK &header, const int &type,
                                               const bool &converts) {
  const std::uint64_t cx = std::uint64_t (header.mCX);
  const std::uint64_t cy = std::uint64_t (header.mCY);
  const std::uint64_t channels = image_codec_decoded_channels (header);
  const std::uint64_t depth = header.mDepth > 8 ? 2 : 1;
  const std::uint64_t decoded = cx * cy * channels * depth;
  std::uint64_t working = IMAGE_CODEC_DECODER_STATE + IMAGE_CODEC_WORKING_ROWS * cx * 8;
  if (header.mFormat == IMAGE_FORMAT_JPEG && (header.mProgressive || header.mScans > 1))
    working += std::uint64_t (header.mBlocks) * 64 * 2;
  if (header.mFormat == IMAGE_FORMAT_PNG)
    working += cy * sizeof (void *);
  std::uint64_t converted = 0;
  const bool other_channels = channels != std::uint64_t (CV_MAT_CN (type));
  const bool other_depth = depth != std::uint64_t (CV_ELEM_SIZE1 (type));
  if (converts && (other_channels || other_depth))
    converted = cx * cy * std::uint64_t (CV_ELEM_SIZE (type));
  if (converts && other_channels && other_depth)
    converted += cx * cy * std::uint64_t (CV_MAT_CN (type)) * depth;
  return decoded + (working > converted ? working : converted);
}

// 0 when the library may decode the data; otherwise why not: JPEG data that
// ends before its end marker, or an image larger than the library's bounds
// or than what this process can still take, besides the `released` bytes
// that the decoded matrix reuses or frees before it takes any. Formats other
// than JPEG and PNG are the library's alone to judge.
inline int image_codec_admission (const IMAGE_HEADER_PACK &header, const int &type, const bool &converts,
                                  const std::uint64_t &released) {
  if (!header.mComplete)
    return IMAGE_CUT_SHORT;
  if (header.mFormat == IMAGE_FORMAT_OTHER)
    return 0;
  const std::uint64_t cx = std::uint64_t (header.mCX);
  const std::uint64_t cy = std::uint64_t (header.mCY);
  if (cx > IMAGE_CODEC_MAX_SIDE || cy > IMAGE_CODEC_MAX_SIDE || cx * cy > IMAGE_CODEC_MAX_PIXELS)
    return IMAGE_TOO_LARGE;
  const std::uint64_t available = RuntimeProc::available_memory ();
  const std::uint64_t room =
      available > std::numeric_limits<std::uint64_t>::max () - released ? available : available + released;
  if (image_codec_decode_bytes (header, type, converts) > room)
    return IMAGE_TOO_LARGE;
  return 0;
}

// The pixel memory of an image that keeps its storage: the block of its
// last matrix, once that is released, goes to its next matrix of the same
// byte count instead of back to the system, which would hand out fresh pages
// that are zeroed and faulted in again. One block is kept at a time; a
// request of another size frees it before it takes a new one. The
// bookkeeping is that of the library's own allocator.
//
// A block of an image's size (a panorama, a face) is asked to lie on huge
// pages where the system grants them on request: the first touch of its
// memory then faults it in 2 MiB at a time instead of 4 KiB, which a worker
// that has one job in a run cannot avoid by reuse.
class ImageCodecBlock final : public cv::MatAllocator {
 public:
  static constexpr std::size_t HUGE_PAGE = std::size_t (1) << 21;
  // The alignment of the library's own blocks.
  static constexpr std::size_t ALIGNMENT = 64;

  ImageCodecBlock () = default;
  ImageCodecBlock (const ImageCodecBlock &) = delete;
  ImageCodecBlock &operator= (const ImageCodecBlock &) = delete;
  ~ImageCodecBlock () override { std::free (mKept); }

  // The bytes of the block kept, which the next matrix reuses or frees
  // before it takes memory.
  std::uint64_t kept_bytes () const {
    const std::lock_guard<std::mutex> lock (mMutex);
    return mKept != nullptr ? std::uint64_t (mKeptBytes) : 0;
  }

  cv::UMatData *allocate (int dims, const int *sizes, int type, void *data, std::size_t *step, cv::AccessFlag,
                          cv::UMatUsageFlags) const override {
    std::size_t total = CV_ELEM_SIZE (type);
    for (int i = dims - 1; i >= 0; i--) {
      if (step != nullptr) {
        if (data != nullptr && step[i] != cv::Mat::AUTO_STEP) {
          CV_Assert (total <= step[i]);
          total = step[i];
        } else {
          step[i] = total;
        }
      }
      total *= std::size_t (sizes[i]);
    }
    unsigned char *const memory = data != nullptr ? static_cast<unsigned char *> (data) : take (total);
    cv::UMatData *ret = nullptr;
    try {
      ret = new cv::UMatData (this);
    } catch (...) {
      if (data == nullptr)
        keep (memory, total);
      throw;
    }
    ret->data = ret->origdata = memory;
    ret->size = total;
    if (data != nullptr)
      ret->flags |= cv::UMatData::USER_ALLOCATED;
    return ret;
  }

  bool allocate (cv::UMatData *data, cv::AccessFlag, cv::UMatUsageFlags) const override { return data != nullptr; }

  void deallocate (cv::UMatData *data) const override {
    if (data == nullptr)
      return;
    if (!(data->flags & cv::UMatData::USER_ALLOCATED))
      keep (data->origdata, data->size);
    data->origdata = nullptr;
    delete data;
  }

 private:
  unsigned char *take (const std::size_t &bytes) const {
    unsigned char *freed = nullptr;
    {
      const std::lock_guard<std::mutex> lock (mMutex);
      if (mKept != nullptr && mKeptBytes == bytes) {
        unsigned char *const ret = mKept;
        mKept = nullptr;
        return ret;
      }
      freed = mKept;
      mKept = nullptr;
    }
    std::free (freed);
    return new_block (bytes);
  }

  // At least one huge page: whole huge pages, aligned to them.
  static unsigned char *new_block (const std::size_t &bytes) {
    const std::size_t alignment = bytes >= HUGE_PAGE ? HUGE_PAGE : ALIGNMENT;
    if (bytes > std::numeric_limits<std::size_t>::max () - alignment)
      throw std::bad_alloc ();
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void *const ret = std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded);
    if (ret == nullptr)
      throw std::bad_alloc ();
    if (alignment == HUGE_PAGE)
      ::madvise (ret, rounded, MADV_HUGEPAGE);
    return static_cast<unsigned char *> (ret);
  }

  void keep (unsigned char *const block, const std::size_t &bytes) const {
    unsigned char *freed = block;
    {
      const std::lock_guard<std::mutex> lock (mMutex);
      if (mKept == nullptr) {
        mKept = block;
        mKeptBytes = bytes;
        freed = nullptr;
      }
    }
    std::free (freed);
  }

  mutable std::mutex mMutex;
  mutable unsigned char *mKept = nullptr;
  mutable std::size_t mKeptBytes = 0;
};

// The bytes decoded as they are stored (channels, depth and alpha kept), as
// one row of 8-bit elements, once their header admits them for a matrix of
// the type (converted to it where converts), into `into`, an empty matrix
// whose allocator, when it has one, gives the memory and frees or reuses
// `released` bytes before it takes any. `into` stays empty when the header
// or the library refuses them or they are too many for its 32-bit sizes,
// with the reason in reason.
inline void image_codec_decode_into (const Buffer<unsigned char, ARGC<-2>> &data, const int &type,
                                     const bool &converts, int &reason, cv::Mat &into,
                                     const std::uint64_t &released) {
  reason = NOT_DECODED;
  if (data.size () <= 0 || data.size () >= VAR32_MAX)
    return;
  const unsigned char *const bytes = &data.self ()[0];
  const IMAGE_HEADER_PACK header = read_image_header (bytes, data.size ());
  const int admission = image_codec_admission (header, type, converts, released);
  if (admission != 0) {
    reason = admission;
    return;
  }
  if (header.mFormat == IMAGE_FORMAT_JPEG && header.mComponents == 3 &&
      jpeg_decode_bgr (bytes, std::size_t (data.size ()), into) != JPEG_CODED::NOT_TAKEN) {
    if (!into.empty ())
      reason = 0;
    return;
  }
  const cv::Mat r1x (1, int (data.size ()), CV_8UC1, const_cast<unsigned char *> (bytes));
  // The library leaves the matrix it is given as it was when it refuses the
  // data before decoding, so only an empty one tells a refusal apart.
  try {
    cv::imdecode (r1x, cv::IMREAD_UNCHANGED, &into);
  } catch (const std::exception &) {
    into.release ();
  }
  if (!into.empty ())
    reason = 0;
}

inline cv::Mat image_codec_decode (const Buffer<unsigned char, ARGC<-2>> &data, const int &type,
                                   const bool &converts, int &reason) {
  cv::Mat ret;
  image_codec_decode_into (data, type, converts, reason, ret, 0);
  return ret;
}

// The image file decoded as image_codec_decode decodes its bytes, which are
// read through the file layer: the library's open would wait forever on a
// named pipe, and only a regular file is read. An empty matrix when the file
// cannot be read or decoded, with the reason in errno.
inline void image_codec_read_into (const String<char> &file, const int &type, const bool &converts, cv::Mat &into,
                                   const std::uint64_t &released) {
  int reason = 0;
  {
    Buffer<unsigned char, ARGC<-2>> r1x;
    if (!FileSystemProc::try_load_file (file, r1x))
      return;
    image_codec_decode_into (r1x, type, converts, reason, into, released);
  }
  // Set once the bytes are released, so that nothing changes it before the check.
  if (into.empty ())
    errno = reason;
}

inline cv::Mat image_codec_read (const String<char> &file, const int &type, const bool &converts) {
  cv::Mat ret;
  image_codec_read_into (file, type, converts, ret, 0);
  return ret;
}

// The backend's matrix for native access; read_only is 1 for the read-only slot.
inline Reference image_codec_native (const cv::Mat &image, const unsigned char &read_only) {
  return {read_only, static_cast<void *> (const_cast<cv::Mat *> (&image)), Class<cv::Mat>::mid (),
          type_abi_of (TYPE_TAG<cv::Mat>)};
}

// An empty option means no parameters; any other must hold an integer list.
inline std::vector<int> image_codec_parameter_list (const AnyRef<void> &param) {
  if (!param.exist ())
    return std::vector<int> ();
  return static_cast<const AnyRef<std::vector<int>> &> (param).to ();
}

// Encodes the image in the format that the name's extension selects, as the
// library's file writer would. False when the library refuses or fails.
inline bool image_codec_encode (const std::string &name, const cv::Mat &image, const std::vector<int> &param,
                                std::vector<unsigned char> &data) {
  try {
    const JPEG_CODED coded = jpeg_encode_bgr (name, image, param, data);
    if (coded != JPEG_CODED::NOT_TAKEN)
      return coded == JPEG_CODED::DONE;
    return cv::imencode (name, image, data, param);
  } catch (const std::exception &) {
    return false;
  }
}

// Writes the image to the file (named for the library by name) whole, encoded
// into r1x first: a failed write, a folder that is missing or a format the
// library cannot write leaves any earlier file as it was. False on any such
// failure, with the reason in errno: the one the failed save read, or
// NOT_ENCODED.
inline bool image_codec_write (const String<char> &file, const std::string &name, const cv::Mat &image,
                               const std::vector<int> &param, std::vector<unsigned char> &r1x) {
  if (!image_codec_encode (name, image, param, r1x)) {
    errno = NOT_ENCODED;
    return false;
  }
  bool ret = true;
  // A failure of the save that is no file operation's finds no reason of its own.
  errno = 0;
  int r2x = 0;
  _CALL_TRY_ (
      [&] () {
        FileSystemProc::save_file (
            file, Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (r1x.data ()),
                                                   LENGTH (r1x.size ())));
      },
      [&] () {
        ret = false;
        r2x = errno;
      });
  errno = r2x;
  return ret;
}

// The library builds some of its state on first use without a lock: the
// decoder and encoder tables, the zero matrices, the parallel backend of
// resizing. The first image made in the process builds all of it once, under
// the lock of a static's initialisation, so images made and coded on several
// threads at once find it built. A failure here is the library's to report
// again when the image is really coded.
inline bool image_codec_warm_up () {
  try {
    static const unsigned char kPixel[] = "P5\n1 1\n255\n";
    const cv::Mat r1x (1, int (sizeof (kPixel)), CV_8UC1, const_cast<unsigned char *> (kPixel));
    const cv::Mat r2x = cv::imdecode (r1x, cv::IMREAD_UNCHANGED);
    const cv::Mat r3x = cv::Mat::zeros (2, 2, CV_8UC4);
    cv::Mat r4x;
    cv::resize (r3x, r4x, cv::Size (4, 4), 0, 0, cv::INTER_LINEAR);
    std::vector<unsigned char> r5x;
    cv::imencode (".png", r4x, r5x);
    cv::imencode (".jpg", cv::Mat::zeros (2, 2, CV_8UC3), r5x);
  } catch (const std::exception &) {
  }
  return true;
}

inline void image_codec_prepare () {
  static const bool r1x = image_codec_warm_up ();
  (void) r1x;
}

}  // namespace Private

// The one backend body of every pixel type: the checks and the conversion
// that differ between the types come from ImageCodecPixel<T>, so that each
// type keeps its own failure texts.
template <class T>
class Image<T>::Private::Implement final : public Image<T>::Abstract {
  using PIXEL = Kovo::Private::ImageCodecPixel<T>;
  static_assert (sizeof (T) == sizeof (unsigned char) * CV_ELEM_SIZE (PIXEL::TYPE), "a pixel is one matrix element");

 public:
  Implement () { Kovo::Private::image_codec_prepare (); }

  // The row step is in bytes, the stride in pixels; an empty matrix gives
  // no address and all sizes 0. So does a matrix that native access left in
  // a form the image cannot address (another element type, more than two
  // dimensions, no pixel memory): its pixels would be read as T's.
  LAYOUT_PACK layout () const override {
    dynamic_assert (mHolder.step.p != nullptr);
    LAYOUT_PACK ret {nullptr, 0, 0, 0, 0};
    if (mHolder.type () != PIXEL::TYPE || mHolder.dims > 2 || mHolder.data == nullptr)
      return ret;
    ret.mAddress = reinterpret_cast<T *> (mHolder.data);
    ret.mCX = LENGTH (mHolder.cols);
    ret.mCY = LENGTH (mHolder.rows);
    ret.mCW = LENGTH (mHolder.step[0]) / LENGTH (sizeof (T));
    ret.mCK = 0;
    return ret;
  }

  Reference native () const override { return Kovo::Private::image_codec_native (mHolder, 1); }

  Reference native () override { return Kovo::Private::image_codec_native (mHolder, 0); }

  void load_data (const Buffer<unsigned char, ARGC<-2>> &data) override {
    PIXEL::data_size_test (data);
    int reason = 0;
    cv::Mat rax = Kovo::Private::image_codec_decode (data, PIXEL::TYPE, PIXEL::CONVERTS, reason);
    dynamic_assert (!rax.empty ());
    install (std::move (rax));
  }

  // A zero matrix of cy rows and cx columns; its byte count is computed
  // exactly, and a side that is negative or does not fit the library's
  // 32-bit sizes is refused with it.
  void load_data (const LENGTH &cx_, const LENGTH &cy_) override {
    LENGTH r1x = VAR_NONE;
    if (cx_ >= 0 && cx_ < VAR32_MAX && cy_ >= 0 && cy_ < VAR32_MAX) {
      std::uint64_t r2x = 0;
      if (!__builtin_mul_overflow (std::uint64_t (cx_) * std::uint64_t (cy_), std::uint64_t (sizeof (T)), &r2x) &&
          r2x <= std::uint64_t (std::numeric_limits<LENGTH>::max ()))
        r1x = LENGTH (r2x);
    }
    PIXEL::byte_count_test (r1x);
    cv::Mat rax;
    try {
      if (mKept)
        kept_zeros (rax, int (cx_), int (cy_));
      else
        rax = cv::Mat::zeros (int (cy_), int (cx_), PIXEL::TYPE);
    } catch (const std::exception &) {
      rax = cv::Mat ();
    }
    dynamic_assert (!rax.empty ());
    PIXEL::type_test (rax);
    mHolder = std::move (rax);
    keep_allocator ();
  }

  // BMP bytes of the matrix; the library needs the extension with its dot.
  void save_data (Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &param) const override {
    AutoRef<std::vector<unsigned char>> r1x = AutoRef<std::vector<unsigned char>>::make ();
    std::vector<unsigned char> *const rax = &r1x.to ();
    const std::vector<int> r2x = Kovo::Private::image_codec_parameter_list (param);
    const bool r3x = Kovo::Private::image_codec_encode (".bmp", mHolder, r2x, *rax);
    dynamic_assert (r3x);
    PIXEL::encoded_size_test (rax);
    Buffer<unsigned char, ARGC<-2>> r4x (LENGTH (rax->size ()));
    if (r4x.size () > 0)
      std::memcpy (&r4x.self ()[0], rax->data (), rax->size ());
    data = std::move (r4x);
  }

  // A missing, unreadable or undecodable file reads as an empty matrix, and
  // its failure names the file.
  void load_data_file (const String<char> &file) override {
    PIXEL::path_test (file);
    cv::Mat rax;
    if (mKept) {
      // The old pixels go first, so that the new ones can take their block.
      mHolder.release ();
      rax.allocator = &mBlock;
      Kovo::Private::image_codec_read_into (file, PIXEL::TYPE, PIXEL::CONVERTS, rax, mBlock.kept_bytes ());
    } else {
      rax = Kovo::Private::image_codec_read (file, PIXEL::TYPE, PIXEL::CONVERTS);
    }
    dynamic_assert_file (PlatformFile::native_path (file), !rax.empty ());
    install (std::move (rax));
  }

  // The format follows the path's extension; a format the library cannot
  // write fails like a failed write, and either names the file.
  void save_data_file (const String<char> &file, const AnyRef<void> &param) const override {
    const std::string r1x = PIXEL::library_path (file);
    const std::vector<int> r2x = Kovo::Private::image_codec_parameter_list (param);
    std::vector<unsigned char> r3x;
    const bool r4x = Kovo::Private::image_codec_write (file, r1x, mHolder, r2x, mKept ? mEncoded : r3x);
    dynamic_assert_file (PlatformFile::native_path (file), r4x);
  }

  void keep_storage () override {
    mKept = true;
    keep_allocator ();
  }

 private:
  // A kept image's matrix always carries its block allocator, so that every
  // matrix made in its place (here or by a resize into it) takes its memory
  // from the block.
  void keep_allocator () {
    if (mKept)
      mHolder.allocator = &mBlock;
  }

  // A zero matrix in the block: the old pixels are released first, then the
  // block is taken again and cleared.
  void kept_zeros (cv::Mat &rax, const int &cx_, const int &cy_) {
    mHolder.release ();
    rax.allocator = &mBlock;
    rax.create (cy_, cx_, PIXEL::TYPE);
    rax.setTo (cv::Scalar::all (0));
  }

  // Converts what the library read into T's matrix type where T's backend
  // converts at all, and installs it; only the last step changes the backend.
  void install (cv::Mat &&rax) {
    if constexpr (PIXEL::CONVERTS)
      convert (rax);
    PIXEL::type_test (rax);
    mHolder = std::move (rax);
    keep_allocator ();
  }

  // Input of the right channel count and depth is kept as it is, sharing its pixels.
  static void convert (cv::Mat &rax) {
    const int r1x = PIXEL::conversion (rax.channels ());
    if (r1x == Kovo::Private::IMAGE_CODEC_OTHER)
      dynamic_assert (false);
    if (r1x == Kovo::Private::IMAGE_CODEC_SHARE && rax.depth () == CV_MAT_DEPTH (PIXEL::TYPE))
      return;
    bool r2x = true;
    try {
      cv::Mat r3x;
      if (r1x == Kovo::Private::IMAGE_CODEC_SHARE)
        r3x = rax;
      else
        cv::cvtColor (rax, r3x, r1x, CV_MAT_CN (PIXEL::TYPE));
      if (r3x.depth () == CV_MAT_DEPTH (PIXEL::TYPE))
        rax = r3x;
      else
        r3x.convertTo (rax, PIXEL::TYPE, 1.0, 0.0);
    } catch (const std::exception &) {
      r2x = false;
    }
    dynamic_assert (r2x);
  }

  // The block goes after every matrix that may hold memory of it.
  Kovo::Private::ImageCodecBlock mBlock;
  bool mKept = false;
  mutable std::vector<unsigned char> mEncoded;
  cv::Mat mHolder;
};

}  // namespace Kovo

// The 16-bit backend, declared wherever an image can be made.
#include "kovo/image/image_codec_16.h"
