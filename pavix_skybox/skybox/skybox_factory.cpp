// The exported factory of the Skybox process: the dispatcher, which picks
// the variant in `initialize`.

#include "pavix_skybox/skybox/skybox_process.h"

namespace Pavix {

PAVIX_EXPORT Kovo::StrongRef<Process> create_SkyboxProcess () {
  return Kovo::StrongRef<SkyboxProcess::Private::Implement<Kovo::ARGC<0>>>::make ().upcast (Kovo::TYPE_TAG<Process>);
}

}  // namespace Pavix
