#pragma once
// The settings of the FinalFreeSpace process: its own element of the merged
// "setting.xml" and the 18 tuning values read from it. A missing file,
// element or key, or a text that does not convert, is never an error: the
// value takes its built-in default, each key on its own. Of the values read,
// the grid's cell width is checked here, since nothing fails without it.

#include <tuple>

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/math/math_proc.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"
#include "pavix_skybox/process_settings.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// The element "_Morlane" / "FinalFreeSpaceProcess" of the merged settings of
// the working folder.
Kovo::XmlParser compute_setting_xml (const Kovo::String<char> &working_path);

// The 18 settings in record order, each keyed by its field's name, with its
// built-in default; the thread count is lowered to what the machine has
// right after it is read.
inline constexpr auto SETTING_FIELDS = std::make_tuple (
    keyed_setting (&NDS_mSetting::mThreadConcurrency, "mThreadConcurrency", 64, &lower_to_hardware_threads),
    keyed_setting (&NDS_mSetting::mTextureImageCompress, "mTextureImageCompress", 95),
    keyed_setting (&NDS_mSetting::mPanoramaImageWidth, "mPanoramaImageWidth", 2048),
    keyed_setting (&NDS_mSetting::mPanoramaImageHeight, "mPanoramaImageHeight", 1024),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpacePatch, "mPointCloudFreeSpacePatch", 100),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceDistanceFirst, "mPointCloudFreeSpaceDistanceFirst", 0.72),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceDistanceLimit, "mPointCloudFreeSpaceDistanceLimit", 20.0),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceZTop, "mPointCloudFreeSpaceZTop", 0.18),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceZBottom, "mPointCloudFreeSpaceZBottom", 0.18),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceXYRadius, "mPointCloudFreeSpaceXYRadius", 0.25),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceIndicator, "mPointCloudFreeSpaceIndicator", 0.1),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpaceWidth, "mPointCloudFreeSpaceWidth", 0.36),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpacePuckRadius, "mPointCloudFreeSpacePuckRadius", 0.06),
    keyed_setting (&NDS_mSetting::mPointCloudFreeSpacePuckHeight, "mPointCloudFreeSpacePuckHeight", 0.51),
    keyed_setting (&NDS_mSetting::mFreeSpaceCoverImageScale, "mFreeSpaceCoverImageScale", 33),
    keyed_setting (&NDS_mSetting::mFreeSpaceCoverImageTilesWidth, "mFreeSpaceCoverImageTilesWidth", 256),
    keyed_setting (&NDS_mSetting::mFreeSpacePowerOfTwoTilesWidth, "mFreeSpacePowerOfTwoTilesWidth", 8),
    keyed_setting (&NDS_mSetting::mFileWriterBufferSize, "mFileWriterBufferSize", 268435456));

// Every setting at its built-in default, before the thread count is lowered
// to what the machine has.
NDS_mSetting default_setting ();

// The grid's cell width: a width of 0 or below, or not a number, would make
// a grid with no cells (reported as success), and an infinite one cells
// without a centre.
void check_free_space_setting (const NDS_mSetting &mSetting);

// The values are taken as read, zero and negative ones included, but for the
// grid's cell width, refused here; where another one cannot work, its user
// fails. A mThreadConcurrency below 1 fails the worker pools' "count > 0"
// when the cover is coloured and tiled; the cover geometry refuses a
// mFreeSpaceCoverImageTilesWidth below 1; every panorama image must be
// exactly mPanoramaImageWidth by mPanoramaImageHeight; the OBJ and
// "info.json" writers need a buffer of mFileWriterBufferSize bytes, which
// must be positive to hold anything.
NDS_mSetting compute_read_setting (const Kovo::XmlParser &element);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
