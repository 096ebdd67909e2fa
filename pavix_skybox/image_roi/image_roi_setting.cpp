// The ImageROI18 process's own small steps: its output folder and its settings.

#include "pavix_skybox/image_roi/image_roi_process.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

void compute_build_output_folder (const Kovo::String<char> &working) {
  Kovo::FileSystemProc::build_directory (path_of (working, CACHES_IMAGES));
}

NDS_mSetting compute_read_setting (const Kovo::XmlParser &element) {
  static constexpr auto FIELDS = std::make_tuple (
      keyed_setting (&NDS_mSetting::mThreadConcurrency, "mThreadConcurrency", __int64 (64), &lower_to_hardware_threads),
      keyed_setting (&NDS_mSetting::mPanoramaImageCompress, "mPanoramaImageCompress", __int64 (95)));
  return read_setting_record (element, FIELDS);
}

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
