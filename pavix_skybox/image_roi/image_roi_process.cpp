// The exported factory of the ImageROI18 process.

#include "pavix_skybox/image_roi/image_roi_process.h"

namespace Pavix {

PAVIX_EXPORT Kovo::StrongRef<Process> create_ImageROI18Process () {
  Kovo::StrongRef<ImageROI18Process::Private::Implement> process =
      Kovo::StrongRef<ImageROI18Process::Private::Implement>::make ();
  return process.upcast (Kovo::TYPE_TAG<Process>);
}

}  // namespace Pavix
