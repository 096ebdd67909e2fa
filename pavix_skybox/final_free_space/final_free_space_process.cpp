// The exported factory of the FinalFreeSpace process.

#include "pavix_skybox/final_free_space/final_free_space_process.h"

namespace Pavix {

PAVIX_EXPORT Kovo::StrongRef<Process> create_FinalFreeSpaceProcess () {
  Kovo::StrongRef<FinalFreeSpaceProcess::Private::Implement> process =
      Kovo::StrongRef<FinalFreeSpaceProcess::Private::Implement>::make ();
  return process.upcast (Kovo::TYPE_TAG<Process>);
}

}  // namespace Pavix
