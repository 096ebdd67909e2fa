#pragma once
// The settings of the FinalFreeSpace process: its own element of the merged
// "setting.xml" and the 18 tuning values read from it. A missing file,
// element or key, or a text that does not convert, is never an error: the
// value takes its built-in default, each key on its own. Of the values read,
// the grid's cell width is checked here, since nothing fails without it.

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/runtime_proc.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// The element "_Morlane" / "FinalFreeSpaceProcess" of the merged settings of
// the working folder; a handle that does not exist when either is missing,
// and every lookup below such a handle gives one that does not exist either.
inline Kovo::XmlParser compute_setting_xml (const Kovo::String<char> &working_path) {
  const Kovo::XmlParser r1x = ConsistencyProc::load_Morlane_setting_xml (working_path);
  return r1x.child (byte_text ("_Morlane")).child (byte_text ("FinalFreeSpaceProcess"));
}

// The single attribute of the child element named key, or def when the
// element is missing, is not a value element or its text does not convert.
template <class T, LENGTH N>
inline T read_setting_value (const Kovo::XmlParser &element, const char (&key)[N], const T &def) {
  return element.child (byte_text (key)).value (def);
}

// Every setting at its built-in default, before the thread count is lowered
// to what the machine has.
inline NDS_mSetting default_setting () {
  NDS_mSetting ret;
  ret.mThreadConcurrency = __int64 (64);
  ret.mTextureImageCompress = __int64 (95);
  ret.mPanoramaImageWidth = __int64 (2048);
  ret.mPanoramaImageHeight = __int64 (1024);
  ret.mPointCloudFreeSpacePatch = __int64 (100);
  ret.mPointCloudFreeSpaceDistanceFirst = 0.72;
  ret.mPointCloudFreeSpaceDistanceLimit = 20.0;
  ret.mPointCloudFreeSpaceZTop = 0.18;
  ret.mPointCloudFreeSpaceZBottom = 0.18;
  ret.mPointCloudFreeSpaceXYRadius = 0.25;
  ret.mPointCloudFreeSpaceIndicator = 0.1;
  ret.mPointCloudFreeSpaceWidth = 0.36;
  ret.mPointCloudFreeSpacePuckRadius = 0.06;
  ret.mPointCloudFreeSpacePuckHeight = 0.51;
  ret.mFreeSpaceCoverImageScale = __int64 (33);
  ret.mFreeSpaceCoverImageTilesWidth = __int64 (256);
  ret.mFreeSpacePowerOfTwoTilesWidth = __int64 (8);
  ret.mFileWriterBufferSize = __int64 (268435456);
  return ret;
}

// The grid's cell width: a width of 0 or below, or not a number, would make
// a grid with no cells (reported as success), and an infinite one cells
// without a centre.
inline void check_free_space_setting (const NDS_mSetting &mSetting) {
  dynamic_assert (mSetting.mPointCloudFreeSpaceWidth > 0);
  dynamic_assert (!Kovo::MathProc::is_infinity (mSetting.mPointCloudFreeSpaceWidth));
}

// The values are taken as read, zero and negative ones included, but for the
// grid's cell width, refused here; where another one cannot work, its user
// fails. A mThreadConcurrency below 1 fails the worker pools' "count > 0"
// when the cover is coloured and tiled; the cover geometry refuses a
// mFreeSpaceCoverImageTilesWidth below 1; every panorama image must be
// exactly mPanoramaImageWidth by mPanoramaImageHeight; the OBJ and
// "info.json" writers need a buffer of mFileWriterBufferSize bytes, which
// must be positive to hold anything.
inline NDS_mSetting compute_read_setting (const Kovo::XmlParser &element) {
  const NDS_mSetting def = default_setting ();
  NDS_mSetting ret;
  ret.mThreadConcurrency = read_setting_value (element, "mThreadConcurrency", def.mThreadConcurrency);
  // No lower bound: a value below 1 is left for the pools to refuse.
  ret.mThreadConcurrency = Kovo::_MIN_ (ret.mThreadConcurrency, __int64 (Kovo::RuntimeProc::thread_concurrency ()));
  ret.mTextureImageCompress = read_setting_value (element, "mTextureImageCompress", def.mTextureImageCompress);
  ret.mPanoramaImageWidth = read_setting_value (element, "mPanoramaImageWidth", def.mPanoramaImageWidth);
  ret.mPanoramaImageHeight = read_setting_value (element, "mPanoramaImageHeight", def.mPanoramaImageHeight);
  ret.mPointCloudFreeSpacePatch = read_setting_value (element, "mPointCloudFreeSpacePatch", def.mPointCloudFreeSpacePatch);
  ret.mPointCloudFreeSpaceDistanceFirst = read_setting_value (element, "mPointCloudFreeSpaceDistanceFirst", def.mPointCloudFreeSpaceDistanceFirst);
  ret.mPointCloudFreeSpaceDistanceLimit = read_setting_value (element, "mPointCloudFreeSpaceDistanceLimit", def.mPointCloudFreeSpaceDistanceLimit);
  ret.mPointCloudFreeSpaceZTop = read_setting_value (element, "mPointCloudFreeSpaceZTop", def.mPointCloudFreeSpaceZTop);
  ret.mPointCloudFreeSpaceZBottom = read_setting_value (element, "mPointCloudFreeSpaceZBottom", def.mPointCloudFreeSpaceZBottom);
  ret.mPointCloudFreeSpaceXYRadius = read_setting_value (element, "mPointCloudFreeSpaceXYRadius", def.mPointCloudFreeSpaceXYRadius);
  ret.mPointCloudFreeSpaceIndicator = read_setting_value (element, "mPointCloudFreeSpaceIndicator", def.mPointCloudFreeSpaceIndicator);
  ret.mPointCloudFreeSpaceWidth = read_setting_value (element, "mPointCloudFreeSpaceWidth", def.mPointCloudFreeSpaceWidth);
  ret.mPointCloudFreeSpacePuckRadius = read_setting_value (element, "mPointCloudFreeSpacePuckRadius", def.mPointCloudFreeSpacePuckRadius);
  ret.mPointCloudFreeSpacePuckHeight = read_setting_value (element, "mPointCloudFreeSpacePuckHeight", def.mPointCloudFreeSpacePuckHeight);
  ret.mFreeSpaceCoverImageScale = read_setting_value (element, "mFreeSpaceCoverImageScale", def.mFreeSpaceCoverImageScale);
  ret.mFreeSpaceCoverImageTilesWidth = read_setting_value (element, "mFreeSpaceCoverImageTilesWidth", def.mFreeSpaceCoverImageTilesWidth);
  ret.mFreeSpacePowerOfTwoTilesWidth = read_setting_value (element, "mFreeSpacePowerOfTwoTilesWidth", def.mFreeSpacePowerOfTwoTilesWidth);
  ret.mFileWriterBufferSize = read_setting_value (element, "mFileWriterBufferSize", def.mFileWriterBufferSize);
  check_free_space_setting (ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
