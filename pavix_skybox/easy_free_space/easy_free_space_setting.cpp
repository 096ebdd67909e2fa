// The EasyFreeSpace process's setting.

#include "pavix_skybox/easy_free_space/easy_free_space_process.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

NDS_mSetting compute_read_setting (const Kovo::XmlParser &element) {
  static constexpr auto FIELDS = std::make_tuple (
      keyed_setting (&NDS_mSetting::mFileWriterBufferSize, "mFileWriterBufferSize", DEFAULT_FILE_WRITER_BUFFER));
  return read_setting_record (element, FIELDS);
}

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
