#pragma once
// What the header of a JPEG or PNG file says before anything is decoded: the
// image's size, read from the JPEG frame header (SOFn) or the PNG IHDR chunk,
// so that the memory its decoding takes can be checked first; and for JPEG
// whether the data reaches its end-of-image marker, since a decoder given
// data cut short fills the missing rows in and calls the image whole. One
// pass over the bytes, with no allocation: segments are skipped by their
// lengths, and entropy-coded data is searched for its next marker with
// memchr. Bytes between segments that are no marker are passed over, as
// decoders do, and bytes after the end marker are not read.

#include <cstdint>
#include <cstring>

#include "kovo/core/tags.h"

namespace Kovo::Private {

inline constexpr int IMAGE_FORMAT_OTHER = 0;
inline constexpr int IMAGE_FORMAT_JPEG = 1;
inline constexpr int IMAGE_FORMAT_PNG = 2;

struct IMAGE_HEADER_PACK {
  // OTHER: neither JPEG nor PNG, or too short to tell; nothing below is read.
  int mFormat;
  // The width and height the header gives; 0 when no header was found.
  LENGTH mCX;
  LENGTH mCY;
  // Bits per sample: the JPEG precision, the PNG bit depth.
  LENGTH mDepth;
  // JPEG: the frame's component count. PNG: its colour type.
  LENGTH mComponents;
  LENGTH mColourType;
  // JPEG: the 8 x 8 blocks of all components over the frame's MCUs, the
  // scans, and whether the frame is progressive.
  LENGTH mBlocks;
  LENGTH mScans;
  bool mProgressive;
  // False for JPEG data that ends before its end-of-image marker; then mEnd
  // is 0. Otherwise mEnd is the offset just past the marker (JPEG) or the
  // size of the data (PNG and others).
  bool mComplete;
  LENGTH mEnd;
};

namespace ImageHeader {

inline constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature, then the IHDR chunk's length and type, width, height, bit depth and colour type.
inline constexpr LENGTH PNG_HEADER_SIZE = 26;

inline LENGTH big_endian (const unsigned char *data, const LENGTH &count) {
  LENGTH ret = 0;
  for (LENGTH i = 0; i < count; i++)
    ret = (ret << 8) | LENGTH (data[i]);
  return ret;
}

// Every SOFn but DHT (C4), JPG (C8) and DAC (CC).
inline bool frame_marker (const unsigned char &code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// SOI, TEM and RST0..RST7 stand alone; every other marker but EOI starts a segment with a length.
inline bool standalone_marker (const unsigned char &code) {
  return code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

// The frame header: precision, height, width, then per component its id,
// sampling factors and table. A block count for factors a decoder refuses
// (0) is made with 1 instead, so that nothing divides by 0.
inline void read_frame (const unsigned char *body, const LENGTH &size, const unsigned char &code,
                        IMAGE_HEADER_PACK &header) {
  if (size < 6)
    return;
  header.mDepth = LENGTH (body[0]);
  header.mCY = big_endian (body + 1, 2);
  header.mCX = big_endian (body + 3, 2);
  header.mComponents = LENGTH (body[5]);
  header.mProgressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
  LENGTH h_max = 1;
  LENGTH v_max = 1;
  LENGTH units = 0;
  for (LENGTH i = 0; i < header.mComponents && 6 + 3 * i + 3 <= size; i++) {
    const unsigned char factors = body[6 + 3 * i + 1];
    const LENGTH h = (factors >> 4) > 0 ? LENGTH (factors >> 4) : 1;
    const LENGTH v = (factors & 15) > 0 ? LENGTH (factors & 15) : 1;
    h_max = h > h_max ? h : h_max;
    v_max = v > v_max ? v : v_max;
    units += h * v;
  }
  // At most 65535 x 65535 samples and 255 components of 15 x 15 blocks: far inside 64 bits.
  const LENGTH mcu_columns = (header.mCX + 8 * h_max - 1) / (8 * h_max);
  const LENGTH mcu_rows = (header.mCY + 8 * v_max - 1) / (8 * v_max);
  header.mBlocks = mcu_columns * mcu_rows * units;
}

// The offset of the code of the next marker at or after i: a 0xFF, any fill
// bytes 0xFF, then a code that is not 0x00 (a 0xFF00 in entropy-coded data
// is a stuffed data byte). size when the data ends first.
inline LENGTH next_marker (const unsigned char *data, const LENGTH &size, LENGTH i) {
  while (i < size) {
    const void *const found = std::memchr (data + i, 0xFF, std::size_t (size - i));
    if (found == nullptr)
      return size;
    i = LENGTH (static_cast<const unsigned char *> (found) - data) + 1;
    while (i < size && data[i] == 0xFF)
      i++;
    if (i < size && data[i] != 0x00)
      return i;
  }
  return size;
}

// From just after SOI to EOI. Entropy-coded data after each SOS, with its
// RSTn markers, is passed over by the search for the next marker; a length
// below 2 covers only itself, as decoders read it.
inline void read_jpeg (const unsigned char *data, const LENGTH &size, IMAGE_HEADER_PACK &header) {
  bool has_frame = false;
  LENGTH i = 2;
  while (true) {
    i = next_marker (data, size, i);
    if (i >= size)
      return;
    const unsigned char code = data[i];
    i++;
    if (code == 0xD9) {
      header.mComplete = true;
      header.mEnd = i;
      return;
    }
    if (standalone_marker (code))
      continue;
    if (size - i < 2)
      return;
    const LENGTH stated = big_endian (data + i, 2);
    const LENGTH length = stated < 2 ? 2 : stated;
    if (size - i < length)
      return;
    if (frame_marker (code) && !has_frame) {
      has_frame = true;
      read_frame (data + i + 2, length - 2, code, header);
    }
    if (code == 0xDA)
      header.mScans++;
    i += length;
  }
}

inline void read_png (const unsigned char *data, const LENGTH &size, IMAGE_HEADER_PACK &header) {
  header.mComplete = true;
  header.mEnd = size;
  if (size < PNG_HEADER_SIZE || std::memcmp (data + 12, "IHDR", 4) != 0)
    return;
  header.mCX = big_endian (data + 16, 4);
  header.mCY = big_endian (data + 20, 4);
  header.mDepth = LENGTH (data[24]);
  header.mColourType = LENGTH (data[25]);
}

}  // namespace ImageHeader

// The header of the size bytes at data. JPEG is told by SOI and the start of
// a marker (0xFF 0xD8 0xFF), PNG by its signature, as the codec tells them.
inline IMAGE_HEADER_PACK read_image_header (const unsigned char *data, const LENGTH &size) {
  IMAGE_HEADER_PACK ret {IMAGE_FORMAT_OTHER, 0, 0, 0, 0, 0, 0, 0, false, true, size > 0 ? size : 0};
  if (data == nullptr || size < 3)
    return ret;
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    ret.mFormat = IMAGE_FORMAT_JPEG;
    ret.mComplete = false;
    ret.mEnd = 0;
    ImageHeader::read_jpeg (data, size, ret);
  } else if (size >= LENGTH (sizeof (ImageHeader::PNG_SIGNATURE)) &&
             std::memcmp (data, ImageHeader::PNG_SIGNATURE, sizeof (ImageHeader::PNG_SIGNATURE)) == 0) {
    ret.mFormat = IMAGE_FORMAT_PNG;
    ImageHeader::read_png (data, size, ret);
  }
  return ret;
}

}  // namespace Kovo::Private
