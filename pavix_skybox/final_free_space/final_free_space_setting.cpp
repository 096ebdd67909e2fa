/*
 * Finds the process's settings element and turns it into a record through one table,
 * SETTING_FIELDS, which also supplies the defaults; a record read from XML must pass the cell
 * width check before it is returned.
 */
#include "pavix_skybox/final_free_space/final_free_space_setting.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

Kovo::XmlParser compute_setting_xml (const Kovo::String<char> &working_path) {
  return compute_setting_element (working_path, "FinalFreeSpaceProcess");
}

NDS_mSetting default_setting () {
  return default_setting_record (SETTING_FIELDS);
}

void check_free_space_setting (const NDS_mSetting &mSetting) {
  // A NaN fails this comparison too, so only positive infinity is left for the next check.
  dynamic_assert (mSetting.mPointCloudFreeSpaceWidth > 0);
  dynamic_assert (!Kovo::MathProc::is_infinity (mSetting.mPointCloudFreeSpaceWidth));
}

NDS_mSetting compute_read_setting (const Kovo::XmlParser &element) {
  const NDS_mSetting ret = read_setting_record (element, SETTING_FIELDS);
  check_free_space_setting (ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
