// The exported factory of the EasyFreeSpace process.

#include "pavix_skybox/easy_free_space/easy_free_space_process.h"

namespace Pavix {

PAVIX_EXPORT Kovo::StrongRef<Process> create_EasyFreeSpaceProcess () {
  Kovo::StrongRef<EasyFreeSpaceProcess::Private::Implement> process =
      Kovo::StrongRef<EasyFreeSpaceProcess::Private::Implement>::make ();
  return process.upcast (Kovo::TYPE_TAG<Process>);
}

}  // namespace Pavix
