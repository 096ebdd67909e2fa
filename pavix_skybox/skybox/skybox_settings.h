/*
 * Turns a variant number into a filled settings record at compile-time-checked types.
 * compute_setting_xml finds the variant's element, and compute_read_setting<N> reads it through
 * SkyboxSetting<N>, which pairs a plain record with a constexpr table of its fields. The tables
 * are joined with std::tuple_cat from small builders, each returning a tuple for fields that
 * several records have in common. A record and its table have to change together: the table holds
 * the keys and defaults, the record only the storage.
 */
#pragma once
// The settings of the Skybox variants: each variant's element
// "_Morlane" / "SkyboxProcess" / "SKYBOX_V<n>" of the merged "setting.xml"
// and its record, every field a signed 64-bit integer. A missing file,
// element or key, or a text that does not convert, gives the field's
// default, each key on its own; a face side fixed by the variant is never
// read. The tiled variants' levels are named 4K, 2K, 1K and K5 after their
// fixed sides 4096, 2048, 1024 and 512, the K5 side being that of every
// tile. No value is checked here: a size or quality that cannot work fails
// in the node that uses it.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_skybox/process_settings.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// Only the starting value of the thread count: thread_field attaches lower_to_hardware_threads to
// the same entry, so a machine with fewer threads ends up below 64.
inline constexpr __int64 DEFAULT_THREADS = 64;
// Shared by the face levels, the high copies and V3's panorama, so a change here moves the default
// of all of them.
inline constexpr __int64 DEFAULT_QUALITY = 75;
// Used for the low copy alone, through high_low_fields.
inline constexpr __int64 DEFAULT_LOW_QUALITY = 50;
// 256 * 1024 * 1024, or 2 to the power of 28.
inline constexpr __int64 DEFAULT_FILE_WRITER_BUFFER = 268435456;

// The members have no initialisers, here and in the records below, so their values come from the
// matching FIELDS table. A member added to a record without an entry in its table gets no value
// from there.
struct NDS_mSettingV1 {
  __int64 mThreadConcurrency;
  // The Compress members hold a quality, not a ratio: their defaults are the QUALITY constants.
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mFileWriterBufferSize;
};

// The one record without mFileWriterBufferSize, so buffer_field cannot be instantiated for it and
// its table leaves that builder out.
struct NDS_mSettingV2 {
  __int64 mThreadConcurrency;
  __int64 mSkyboxImageCompress;
  __int64 mSkyboxImageWidth;
};

// Has a face side but no face quality; the only quality here is the panorama's.
struct NDS_mSettingV3 {
  __int64 mThreadConcurrency;
  __int64 mPanoramaImageCompress;
  __int64 mPanoramaImageWidth;
  __int64 mPanoramaImageHeight;
  __int64 mSkyboxImageWidth;
  __int64 mFileWriterBufferSize;
};

// One 4K face level beside the two copies. Its side is a member although it is fixed, so code that
// uses the record reads it like a configured one.
struct NDS_mSettingV6 {
  __int64 mThreadConcurrency;
  __int64 m4KSkyboxImageCompress;
  __int64 m4KSkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mFileWriterBufferSize;
};

// The members of V6 with the face level at 2K, which changes the key of the quality as well as the
// side.
struct NDS_mSettingV7 {
  __int64 mThreadConcurrency;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mFileWriterBufferSize;
};

// Has a high copy but no low one, which is why its table cannot use high_low_fields: that builder
// names the mLow members and would not compile here.
struct NDS_mSettingV8 {
  __int64 mThreadConcurrency;
  __int64 mSkyboxImageCompress;
  __int64 mSkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mFileWriterBufferSize;
};

// Faces only, at 1K, with no copy of the panorama.
struct NDS_mSettingV9 {
  __int64 mThreadConcurrency;
  __int64 m1KSkyboxImageCompress;
  __int64 m1KSkyboxImageWidth;
  __int64 mFileWriterBufferSize;
};

// V7's members plus a mask radius, placed between the face level and the copies; the table follows
// the same order.
struct NDS_mSettingV10 {
  __int64 mThreadConcurrency;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 m2KSkyboxMaskImageRadius;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mFileWriterBufferSize;
};

// The tiled variants.
struct NDS_mSettingV4 {
  // TilePyramidsNode hands this member of a tiled variant's record to compute_write_tile_pyramids
  // as its number of workers.
  __int64 mThreadConcurrency;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 m1KSkyboxImageCompress;
  __int64 m1KSkyboxImageWidth;
  __int64 mK5SkyboxImageCompress;
  // The side of every tile as well as of this level. for_each_tile divides the larger sides by the
  // tile side: 2048 / 512 gives 4 by 4 tiles a face, 1024 / 512 gives 2 by 2.
  __int64 mK5SkyboxImageWidth;
  __int64 mFileWriterBufferSize;
};

// V4 with a 4K level on top, which adds 4096 / 512 = 8 by 8 tiles to a face that has it.
struct NDS_mSettingV12 {
  __int64 mThreadConcurrency;
  __int64 m4KSkyboxImageCompress;
  __int64 m4KSkyboxImageWidth;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 m1KSkyboxImageCompress;
  __int64 m1KSkyboxImageWidth;
  __int64 mK5SkyboxImageCompress;
  __int64 mK5SkyboxImageWidth;
  __int64 mFileWriterBufferSize;
};

// V4's levels with the high and low copies added.
struct NDS_mSettingV13 {
  __int64 mThreadConcurrency;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 m1KSkyboxImageCompress;
  __int64 m1KSkyboxImageWidth;
  __int64 mK5SkyboxImageCompress;
  __int64 mK5SkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mFileWriterBufferSize;
};

// V12's levels with the high and low copies added.
struct NDS_mSettingV14 {
  __int64 mThreadConcurrency;
  __int64 m4KSkyboxImageCompress;
  __int64 m4KSkyboxImageWidth;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 m1KSkyboxImageCompress;
  __int64 m1KSkyboxImageWidth;
  __int64 mK5SkyboxImageCompress;
  __int64 mK5SkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mFileWriterBufferSize;
};

// V14 with the size of the depth images added ahead of the buffer size.
struct NDS_mSettingV15 {
  __int64 mThreadConcurrency;
  __int64 m4KSkyboxImageCompress;
  __int64 m4KSkyboxImageWidth;
  __int64 m2KSkyboxImageCompress;
  __int64 m2KSkyboxImageWidth;
  __int64 m1KSkyboxImageCompress;
  __int64 m1KSkyboxImageWidth;
  __int64 mK5SkyboxImageCompress;
  __int64 mK5SkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mDepthmapImageWidth;
  __int64 mDepthmapImageHeight;
  __int64 mFileWriterBufferSize;
};

// Not tiled, unlike the records above it: a single 4K level, the two copies and the depth size.
struct NDS_mSettingV11 {
  __int64 mThreadConcurrency;
  __int64 m4KSkyboxImageCompress;
  __int64 m4KSkyboxImageWidth;
  __int64 mHighImageCompress;
  __int64 mHighImageWidth;
  __int64 mHighImageHeight;
  __int64 mLowImageCompress;
  __int64 mLowImageWidth;
  __int64 mLowImageHeight;
  __int64 mDepthmapImageWidth;
  __int64 mDepthmapImageHeight;
  __int64 mFileWriterBufferSize;
};

// Fields that several records share, under the same keys and defaults.
template <class RECORD>
constexpr auto thread_field () {
  // A tuple of one entry, since std::tuple_cat joins tuples and not bare entries. RECORD appears
  // in no parameter, so the caller has to name it.
  return std::make_tuple (
      keyed_setting (&RECORD::mThreadConcurrency, "mThreadConcurrency", DEFAULT_THREADS, &lower_to_hardware_threads));
}

template <class RECORD>
constexpr auto buffer_field () {
  // Needs a record with mFileWriterBufferSize; naming the member through RECORD makes a record
  // without it fail at compile time.
  return std::make_tuple (
      keyed_setting (&RECORD::mFileWriterBufferSize, "mFileWriterBufferSize", DEFAULT_FILE_WRITER_BUFFER));
}

// A face level of fixed side: its quality read under its key, its side never read.
template <class RECORD>
constexpr auto face_level_fields (__int64 RECORD::*quality, std::string_view quality_key, __int64 RECORD::*side,
                                  const __int64 &fixed_side) {
  // Quality and side are both pointers to __int64 members, so a pair taken from two different
  // levels, or swapped, still compiles. Both pointers and the key must name the same level.
  return std::make_tuple (keyed_setting (quality, quality_key, DEFAULT_QUALITY), fixed_setting (side, fixed_side));
}

// The high and low copies of the panorama.
template <class RECORD>
constexpr auto high_low_fields (const __int64 &high_width, const __int64 &high_height, const __int64 &low_width,
                                const __int64 &low_height) {
  // The four sizes have one type and are told apart by position alone: (4096, 2048, 512, 256)
  // means a high copy of 4096 by 2048 and a low one of 512 by 256. They are defaults, so the
  // settings can replace each of them separately.
  return std::make_tuple (keyed_setting (&RECORD::mHighImageCompress, "mHighImageCompress", DEFAULT_QUALITY),
                          keyed_setting (&RECORD::mHighImageWidth, "mHighImageWidth", high_width),
                          keyed_setting (&RECORD::mHighImageHeight, "mHighImageHeight", high_height),
                          keyed_setting (&RECORD::mLowImageCompress, "mLowImageCompress", DEFAULT_LOW_QUALITY),
                          keyed_setting (&RECORD::mLowImageWidth, "mLowImageWidth", low_width),
                          keyed_setting (&RECORD::mLowImageHeight, "mLowImageHeight", low_height));
}

// The size of the depth images.
template <class RECORD>
constexpr auto depth_fields () {
  // Width and height are separate keys: setting only the width to 4096 leaves the height at 1024.
  return std::make_tuple (keyed_setting (&RECORD::mDepthmapImageWidth, "mDepthmapImageWidth", 2048),
                          keyed_setting (&RECORD::mDepthmapImageHeight, "mDepthmapImageHeight", 1024));
}

// The fixed levels of a tiled variant below 4K: 2K, 1K and K5.
template <class RECORD>
constexpr auto tile_levels_below_4k () {
  // Kept apart from the 4K level because V4 and V13 have no 4K members to point at. The order is
  // that of the records, largest level first.
  return std::tuple_cat (
      face_level_fields (&RECORD::m2KSkyboxImageCompress, "m2KSkyboxImageCompress", &RECORD::m2KSkyboxImageWidth, 2048),
      face_level_fields (&RECORD::m1KSkyboxImageCompress, "m1KSkyboxImageCompress", &RECORD::m1KSkyboxImageWidth, 1024),
      face_level_fields (&RECORD::mK5SkyboxImageCompress, "mK5SkyboxImageCompress", &RECORD::mK5SkyboxImageWidth, 512));
}

// All four levels of a tiled variant, 4K first.
template <class RECORD>
constexpr auto tile_levels () {
  // Requires the m4K members, so it serves V12, V14 and V15 only.
  return std::tuple_cat (
      face_level_fields (&RECORD::m4KSkyboxImageCompress, "m4KSkyboxImageCompress", &RECORD::m4KSkyboxImageWidth, 4096),
      tile_levels_below_4k<RECORD> ());
}

// The record and the field table of variant N, in record order.
template <Kovo::LENGTH N>
struct SkyboxSetting;

// The general template is declared but not defined, so a number without a specialisation, such as
// 5, does not compile in compute_read_setting.
template <>
struct SkyboxSetting<1> {
  using RECORD = NDS_mSettingV1;
  // The low copy defaults to 1024 by 512 here, twice the sides that the other variants with a low
  // copy pass.
  static constexpr auto FIELDS =
      std::tuple_cat (thread_field<RECORD> (), high_low_fields<RECORD> (4096, 2048, 1024, 512),
                      buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<2> {
  using RECORD = NDS_mSettingV2;
  // The face side is a keyed setting with 2048 as its default, not a fixed one, so the element can
  // change it.
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      std::make_tuple (keyed_setting (&RECORD::mSkyboxImageCompress, "mSkyboxImageCompress", DEFAULT_QUALITY),
                       keyed_setting (&RECORD::mSkyboxImageWidth, "mSkyboxImageWidth", 2048)));
};

template <>
struct SkyboxSetting<3> {
  using RECORD = NDS_mSettingV3;
  // Written out entry by entry because the Panorama keys occur in this variant alone.
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      std::make_tuple (keyed_setting (&RECORD::mPanoramaImageCompress, "mPanoramaImageCompress", DEFAULT_QUALITY),
                       keyed_setting (&RECORD::mPanoramaImageWidth, "mPanoramaImageWidth", 4096),
                       keyed_setting (&RECORD::mPanoramaImageHeight, "mPanoramaImageHeight", 2048),
                       keyed_setting (&RECORD::mSkyboxImageWidth, "mSkyboxImageWidth", 2048)),
      buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<6> {
  using RECORD = NDS_mSettingV6;
  // With an empty element the record holds a 4096 face side, copies of 4096 by 2048 and 512 by
  // 256, and qualities of 75, 75 and 50.
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      face_level_fields (&RECORD::m4KSkyboxImageCompress, "m4KSkyboxImageCompress", &RECORD::m4KSkyboxImageWidth, 4096),
      high_low_fields<RECORD> (4096, 2048, 512, 256), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<7> {
  using RECORD = NDS_mSettingV7;
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      face_level_fields (&RECORD::m2KSkyboxImageCompress, "m2KSkyboxImageCompress", &RECORD::m2KSkyboxImageWidth, 2048),
      high_low_fields<RECORD> (4096, 2048, 512, 256), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<8> {
  using RECORD = NDS_mSettingV8;
  // The high copy defaults to 8192 by 4096, twice the sides used elsewhere, and the face side can
  // be set as in V2.
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      std::make_tuple (keyed_setting (&RECORD::mSkyboxImageCompress, "mSkyboxImageCompress", DEFAULT_QUALITY),
                       keyed_setting (&RECORD::mSkyboxImageWidth, "mSkyboxImageWidth", 2048),
                       keyed_setting (&RECORD::mHighImageCompress, "mHighImageCompress", DEFAULT_QUALITY),
                       keyed_setting (&RECORD::mHighImageWidth, "mHighImageWidth", 8192),
                       keyed_setting (&RECORD::mHighImageHeight, "mHighImageHeight", 4096)),
      buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<9> {
  using RECORD = NDS_mSettingV9;
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      face_level_fields (&RECORD::m1KSkyboxImageCompress, "m1KSkyboxImageCompress", &RECORD::m1KSkyboxImageWidth, 1024),
      buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<10> {
  using RECORD = NDS_mSettingV10;
  // The lone radius entry needs its own std::make_tuple to take part in the join; its default is
  // 400.
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      face_level_fields (&RECORD::m2KSkyboxImageCompress, "m2KSkyboxImageCompress", &RECORD::m2KSkyboxImageWidth, 2048),
      std::make_tuple (keyed_setting (&RECORD::m2KSkyboxMaskImageRadius, "m2KSkyboxMaskImageRadius", 400)),
      high_low_fields<RECORD> (4096, 2048, 512, 256), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<11> {
  using RECORD = NDS_mSettingV11;
  // V6's table with depth_fields put in before the buffer size, as in the record.
  static constexpr auto FIELDS = std::tuple_cat (
      thread_field<RECORD> (),
      face_level_fields (&RECORD::m4KSkyboxImageCompress, "m4KSkyboxImageCompress", &RECORD::m4KSkyboxImageWidth, 4096),
      high_low_fields<RECORD> (4096, 2048, 512, 256), depth_fields<RECORD> (), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<4> {
  using RECORD = NDS_mSettingV4;
  // Eight entries for eight members: threads, three levels of quality and side, and the buffer
  // size. Only the three sides are fixed.
  static constexpr auto FIELDS =
      std::tuple_cat (thread_field<RECORD> (), tile_levels_below_4k<RECORD> (), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<12> {
  using RECORD = NDS_mSettingV12;
  static constexpr auto FIELDS =
      std::tuple_cat (thread_field<RECORD> (), tile_levels<RECORD> (), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<13> {
  using RECORD = NDS_mSettingV13;
  // The copies follow the tile levels, in the record's order; their sizes can be set while the
  // level sides cannot.
  static constexpr auto FIELDS =
      std::tuple_cat (thread_field<RECORD> (), tile_levels_below_4k<RECORD> (),
                      high_low_fields<RECORD> (4096, 2048, 512, 256), buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<14> {
  using RECORD = NDS_mSettingV14;
  static constexpr auto FIELDS =
      std::tuple_cat (thread_field<RECORD> (), tile_levels<RECORD> (), high_low_fields<RECORD> (4096, 2048, 512, 256),
                      buffer_field<RECORD> ());
};

template <>
struct SkyboxSetting<15> {
  using RECORD = NDS_mSettingV15;
  // The longest table, 18 entries: 1 for threads, 8 for the levels, 6 for the copies, 2 for the
  // depth size and 1 for the buffer.
  static constexpr auto FIELDS =
      std::tuple_cat (thread_field<RECORD> (), tile_levels<RECORD> (), high_low_fields<RECORD> (4096, 2048, 512, 256),
                      depth_fields<RECORD> (), buffer_field<RECORD> ());
};

// The element "_Morlane" / "SkyboxProcess" / "SKYBOX_V<variant>" of the
// merged settings of the working folder.
Kovo::XmlParser compute_setting_xml (const Kovo::String<char> &working_path, const Kovo::LENGTH &variant);

// Variant N's record read from its element, the thread count lowered to what
// the machine has right after it is read.
template <Kovo::LENGTH N>
typename SkyboxSetting<N>::RECORD compute_read_setting (const Kovo::XmlParser &element) {
  // N has to be a constant at the call, because it selects both the returned type and the table;
  // the element passed in must be that of the same variant, which nothing here compares with N.
  return read_setting_record (element, SkyboxSetting<N>::FIELDS);
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
