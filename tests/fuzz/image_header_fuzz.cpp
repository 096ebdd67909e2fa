// Fuzz target of the image header reads and the JPEG marker walk. Every read
// stays inside its bytes (each is read from a copy of exactly its size), and
// the walk agrees with itself: JPEG data found whole ends with its end marker
// and reads the same when cut just after it, and not whole one byte earlier;
// data cut short stays so when cut further.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kovo/core/tags.h"
#include "kovo/image/image_header.h"
#include "fuzz/fuzz_check.h"

namespace {

using Kovo::LENGTH;
using Kovo::Private::IMAGE_FORMAT_JPEG;
using Kovo::Private::IMAGE_FORMAT_OTHER;
using Kovo::Private::IMAGE_FORMAT_PNG;
using Kovo::Private::IMAGE_HEADER_PACK;
using kovo_fuzz::expect;

// The header of the first size bytes, read from a buffer of exactly that size.
IMAGE_HEADER_PACK header_of (const std::uint8_t *data, const std::size_t &size) {
  const std::vector<unsigned char> bytes (data, data + size);
  return Kovo::Private::read_image_header (bytes.empty () ? nullptr : bytes.data (), LENGTH (size));
}

bool same (const IMAGE_HEADER_PACK &a, const IMAGE_HEADER_PACK &b) {
  return a.mFormat == b.mFormat && a.mCX == b.mCX && a.mCY == b.mCY && a.mDepth == b.mDepth &&
         a.mComponents == b.mComponents && a.mColourType == b.mColourType && a.mBlocks == b.mBlocks &&
         a.mScans == b.mScans && a.mProgressive == b.mProgressive && a.mComplete == b.mComplete && a.mEnd == b.mEnd;
}

void check_jpeg (const std::uint8_t *data, const std::size_t &size, const IMAGE_HEADER_PACK &header) {
  expect (header.mCX >= 0 && header.mCX <= 65535 && header.mCY >= 0 && header.mCY <= 65535,
          "a frame's sides are 16-bit");
  expect (header.mComponents >= 0 && header.mComponents <= 255 && header.mScans >= 0 && header.mBlocks >= 0,
          "counts are not negative");
  expect (header.mColourType == 0, "a JPEG has no colour type");
  if (!header.mComplete) {
    expect (header.mEnd == 0, "data cut short has no end");
    // A cut that leaves the marker at the start still starts JPEG data.
    if (size / 2 >= 3)
      expect (!header_of (data, size / 2).mComplete, "data cut short stays so when cut further");
    return;
  }
  const std::size_t end = std::size_t (header.mEnd);
  expect (end >= 4 && end <= size, "the end lies inside the data");
  expect (data[end - 2] == 0xFF && data[end - 1] == 0xD9, "the end follows an end marker");
  expect (same (header_of (data, end), header), "the bytes after the end marker are not read");
  expect (!header_of (data, end - 1).mComplete, "one byte less is cut short");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size) {
  const IMAGE_HEADER_PACK header = header_of (data, size);
  expect (same (header, header_of (data, size)), "the same bytes read the same");
  if (header.mFormat == IMAGE_FORMAT_JPEG) {
    check_jpeg (data, size, header);
    return 0;
  }
  expect (header.mComplete && header.mEnd == LENGTH (size), "only JPEG data is found cut short");
  if (header.mFormat == IMAGE_FORMAT_PNG) {
    expect (header.mCX >= 0 && header.mCX <= 4294967295LL && header.mCY >= 0 && header.mCY <= 4294967295LL,
            "an IHDR's sides are 32-bit");
    return 0;
  }
  expect (header.mFormat == IMAGE_FORMAT_OTHER && header.mCX == 0 && header.mCY == 0, "other data has no size");
  return 0;
}
