// The process object of SKYBOX_V4, compiled in an object of its own.

#include "pavix_skybox/skybox/skybox_process.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

template Kovo::StrongRef<Process> make_variant_object<4> ();

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
