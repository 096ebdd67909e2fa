// The process objects of the variants whose writers this version does not build.

#include "pavix_skybox/skybox/skybox_process.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

template Kovo::StrongRef<Process> make_variant_object<4> ();
template Kovo::StrongRef<Process> make_variant_object<12> ();
template Kovo::StrongRef<Process> make_variant_object<13> ();
template Kovo::StrongRef<Process> make_variant_object<14> ();
template Kovo::StrongRef<Process> make_variant_object<15> ();

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
