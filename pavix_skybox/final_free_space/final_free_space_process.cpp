// The exported factory of the FinalFreeSpace process.

#include "pavix_skybox/final_free_space/final_free_space_process.h"

namespace Pavix {

PAVIX_EXPORT Kovo::StrongRef<Process> create_FinalFreeSpaceProcess () {
  Kovo::StrongRef<FinalFreeSpaceProcess::Private::Implement> r1x =
      Kovo::StrongRef<FinalFreeSpaceProcess::Private::Implement>::make ();
  return r1x.upcast (Kovo::TYPE_TAG<Process>);
}

}  // namespace Pavix
