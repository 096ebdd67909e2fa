// The EasyFreeSpace process's own small steps: its output folders and its setting.

#include "pavix_skybox/easy_free_space/easy_free_space_process.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

void compute_build_output_folders (const Kovo::String<char> &working) {
  Kovo::FileSystemProc::build_directory (path_of (working, COVER_FOLDER));
  Kovo::FileSystemProc::build_directory (path_of (working, RECONSTRUCTION_FOLDER));
}

NDS_mSetting compute_read_setting (const Kovo::XmlParser &element) {
  static constexpr auto FIELDS = std::make_tuple (
      keyed_setting (&NDS_mSetting::mFileWriterBufferSize, "mFileWriterBufferSize", DEFAULT_FILE_WRITER_BUFFER));
  return read_setting_record (element, FIELDS);
}

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
