#pragma once
// Three-channel JPEG through the library's own JPEG codec, in the byte order
// of the image matrices (blue, green, red). The matrix library decodes such
// files as red, green, blue and swaps every pixel in a second pass, and
// swaps them back into a row buffer before encoding; the codec itself reads
// and writes the matrices' order directly. The codec, its settings and its
// colour conversion are those the matrix library uses, so the pixels and the
// files are the same bytes, and its warnings are printed as the library
// prints them; only the two passes are saved. A case the matrix library
// treats in any other way (another channel count, other parameters, its
// image limits set in the environment, a stream without Huffman tables) is
// not taken here and goes to it as before.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <jpeglib.h>
// After the codec's header, which it needs.
#include <jerror.h>

#include "kovo/image/opencv_headers.h"

namespace Kovo {
namespace Private {

enum class JPEG_CODED { NOT_TAKEN, DONE, FAILED };

// The library's standard error manager, whose fatal errors return to the
// call that set the jump instead of ending the process.
struct JpegFailure {
  jpeg_error_mgr mManager;
  std::jmp_buf mJump;
};

inline void jpeg_failure_exit (j_common_ptr info) { std::longjmp (reinterpret_cast<JpegFailure *> (info->err)->mJump, 1); }

// The matrix library's limits on a decoded image can be changed through its
// environment; it is then left to apply them.
inline bool jpeg_limits_are_default () {
  return std::getenv ("OPENCV_IO_MAX_IMAGE_WIDTH") == nullptr && std::getenv ("OPENCV_IO_MAX_IMAGE_HEIGHT") == nullptr &&
         std::getenv ("OPENCV_IO_MAX_IMAGE_PIXELS") == nullptr;
}

// Decodes the bytes of a JPEG stream of three components into `into` (made
// 8-bit, three channels, through its allocator). FAILED releases `into`,
// where the matrix library would return no image; NOT_TAKEN leaves it as it
// was, for the matrix library to decode.
inline JPEG_CODED jpeg_decode_bgr (const unsigned char *bytes, const std::size_t &size, cv::Mat &into) {
  if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF || !jpeg_limits_are_default ())
    return JPEG_CODED::NOT_TAKEN;
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error (&failure.mManager);
  failure.mManager.error_exit = &jpeg_failure_exit;
  jpeg_create_decompress (&info);
  if (setjmp (failure.mJump) != 0) {
    jpeg_destroy_decompress (&info);
    into.release ();
    return JPEG_CODED::FAILED;
  }
  jpeg_mem_src (&info, bytes, static_cast<unsigned long> (size));
  jpeg_save_markers (&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header (&info, TRUE);
  const bool huffman = info.ac_huff_tbl_ptrs[0] != nullptr || info.ac_huff_tbl_ptrs[1] != nullptr ||
                       info.dc_huff_tbl_ptrs[0] != nullptr || info.dc_huff_tbl_ptrs[1] != nullptr;
  if (info.num_components != 3 || !huffman) {
    jpeg_destroy_decompress (&info);
    return JPEG_CODED::NOT_TAKEN;
  }
  info.out_color_space = JCS_EXT_BGR;
  info.out_color_components = 3;
  jpeg_start_decompress (&info);
  bool made = true;
  try {
    into.create (int (info.output_height), int (info.output_width), CV_8UC3);
  } catch (const std::exception &) {
    made = false;
  }
  if (!made) {
    jpeg_destroy_decompress (&info);
    into.release ();
    return JPEG_CODED::FAILED;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = into.ptr (int (info.output_scanline));
    jpeg_read_scanlines (&info, &row, 1);
  }
  jpeg_finish_decompress (&info);
  jpeg_destroy_decompress (&info);
  return JPEG_CODED::DONE;
}

// A destination that grows the caller's byte vector, whose capacity a kept
// vector brings from its last file.
struct JpegVectorDestination {
  jpeg_destination_mgr mManager;
  std::vector<unsigned char> *mData;
};

inline constexpr std::size_t JPEG_FIRST_BYTES = 65536;

// The vector at twice its size; a failure to grow is the codec's own
// out-of-memory error, raised once nothing of the growth is left in flight.
inline bool jpeg_grow (JpegVectorDestination &destination) {
  std::vector<unsigned char> &data = *destination.mData;
  const std::size_t used = data.size ();
  try {
    data.resize (used < JPEG_FIRST_BYTES ? JPEG_FIRST_BYTES : 2 * used);
  } catch (const std::exception &) {
    return false;
  }
  destination.mManager.next_output_byte = data.data () + used;
  destination.mManager.free_in_buffer = data.size () - used;
  return true;
}

inline void jpeg_destination_start (j_compress_ptr info) {
  JpegVectorDestination &destination = *reinterpret_cast<JpegVectorDestination *> (info->dest);
  destination.mData->clear ();
  if (!jpeg_grow (destination)) {
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    (*info->err->error_exit) (reinterpret_cast<j_common_ptr> (info));
  }
}

inline boolean jpeg_destination_full (j_compress_ptr info) {
  // The codec has filled the whole vector when it asks for more.
  JpegVectorDestination &destination = *reinterpret_cast<JpegVectorDestination *> (info->dest);
  if (!jpeg_grow (destination)) {
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    (*info->err->error_exit) (reinterpret_cast<j_common_ptr> (info));
  }
  return TRUE;
}

inline void jpeg_destination_end (j_compress_ptr info) {
  JpegVectorDestination &destination = *reinterpret_cast<JpegVectorDestination *> (info->dest);
  destination.mData->resize (destination.mData->size () - destination.mManager.free_in_buffer);
}

// True for a name whose extension the matrix library's JPEG encoder takes:
// "jpg", "jpeg" or "jpe" in any case, and nothing after it.
inline bool jpeg_name (const std::string &name) {
  const std::size_t dot = name.rfind ('.');
  if (dot == std::string::npos)
    return false;
  std::string extension = name.substr (dot + 1);
  for (char &c : extension)
    c = char (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "jpg" || extension == "jpeg" || extension == "jpe";
}

// Encodes an 8-bit three-channel image into data as the matrix library's
// JPEG encoder does, at its default quality or the one quality parameter
// given, held to [0, 100]. FAILED where the codec fails; NOT_TAKEN for any
// other image, name or parameters.
inline JPEG_CODED jpeg_encode_bgr (const std::string &name, const cv::Mat &image, const std::vector<int> &param,
                                   std::vector<unsigned char> &data) {
  if (!jpeg_name (name) || image.empty () || image.dims != 2 || image.type () != CV_8UC3)
    return JPEG_CODED::NOT_TAKEN;
  int quality = 95;
  if (param.size () == 2 && param[0] == cv::IMWRITE_JPEG_QUALITY)
    quality = param[1] < 0 ? 0 : param[1] > 100 ? 100 : param[1];
  else if (!param.empty ())
    return JPEG_CODED::NOT_TAKEN;
  jpeg_compress_struct info;
  JpegFailure failure;
  JpegVectorDestination destination;
  destination.mManager.init_destination = &jpeg_destination_start;
  destination.mManager.empty_output_buffer = &jpeg_destination_full;
  destination.mManager.term_destination = &jpeg_destination_end;
  destination.mData = &data;
  info.err = jpeg_std_error (&failure.mManager);
  failure.mManager.error_exit = &jpeg_failure_exit;
  jpeg_create_compress (&info);
  if (setjmp (failure.mJump) != 0) {
    jpeg_destroy_compress (&info);
    return JPEG_CODED::FAILED;
  }
  info.dest = &destination.mManager;
  info.image_width = JDIMENSION (image.cols);
  info.image_height = JDIMENSION (image.rows);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults (&info);
  info.restart_interval = 0;
  jpeg_set_quality (&info, quality, TRUE);
  jpeg_start_compress (&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW> (image.ptr (int (info.next_scanline)));
    jpeg_write_scanlines (&info, &row, 1);
  }
  jpeg_finish_compress (&info);
  jpeg_destroy_compress (&info);
  return JPEG_CODED::DONE;
}

}  // namespace Private
}  // namespace Kovo
