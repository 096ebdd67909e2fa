// The table behind Pavix::find_process_factory: one row per process of the
// module. A row's factory stays null until its process is built; the process
// then puts its factory in the row.

#include "kovo/core/exception.h"
#include "pavix/process.h"

namespace Pavix {

namespace {

struct PROCESS_ROW {
  Kovo::Plain<char> mName;
  ProcessFactory mFactory;
};

constexpr PROCESS_ROW PROCESS_TABLE[] = {
    {"EasyFreeSpace", nullptr},
    {"FinalFreeSpace", &create_FinalFreeSpaceProcess},
    {"ImageROI18", nullptr},
    {"Skybox", nullptr},
};

}  // namespace

PAVIX_EXPORT ProcessFactory find_process_factory (const Kovo::String<char> &name) {
  for (const PROCESS_ROW &i : PROCESS_TABLE)
    if (name.equal (i.mName))
      return i.mFactory;
  return nullptr;
}

}  // namespace Pavix
