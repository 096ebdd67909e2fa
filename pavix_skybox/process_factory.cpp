// The table behind Pavix::find_process_factory: one row per process of the
// module. A row's factory stays null until its process is built; the process
// then puts its factory in the row. Beside it, the module's version and build
// time that the host reports.

#include "pavix/process.h"
#include "pavix/process_names.h"
#include "pavix/version.h"
#include "pavix_skybox/build_time.h"

namespace Pavix {

namespace {

struct PROCESS_ROW {
  const PROCESS_NAME &mProcess;
  ProcessFactory mFactory;
};

constexpr PROCESS_ROW PROCESS_TABLE[] = {
    {EASY_FREE_SPACE_PROCESS, &create_EasyFreeSpaceProcess},
    {FINAL_FREE_SPACE_PROCESS, &create_FinalFreeSpaceProcess},
    {IMAGE_ROI18_PROCESS, &create_ImageROI18Process},
    {SKYBOX_PROCESS, &create_SkyboxProcess},
};

}  // namespace

PAVIX_EXPORT ProcessFactory find_process_factory (const Kovo::String<char> &name) {
  for (const PROCESS_ROW &i : PROCESS_TABLE)
    if (name.equal (i.mProcess.mName))
      return i.mFactory;
  return nullptr;
}

PAVIX_EXPORT const char *module_version () { return PAVIX_VERSION; }

PAVIX_EXPORT const char *module_build_time () { return build_time (); }

}  // namespace Pavix
