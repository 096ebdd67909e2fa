#include "pavix_skybox/skybox/skybox_process.h"

#include <utility>

#include "kovo/debugger/console_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

template <Kovo::LENGTH... N>
Kovo::StrongRef<Process> make_numbered (const Kovo::LENGTH &variant, std::integer_sequence<Kovo::LENGTH, N...>) {
  Kovo::StrongRef<Process> ret;
  ((variant == N + 1 ? (void) (ret = make_variant_object<N + 1> ()) : (void) 0), ...);
  return ret;
}

}  // namespace

Kovo::String<char> variant_title (const Kovo::LENGTH &variant) {
  return Kovo::String<char>::make (Kovo::Plain<char> ("SkyboxProcess<SKYBOX_V"), variant, Kovo::Plain<char> (">"));
}

Kovo::StrongRef<Process> make_variant (const Kovo::LENGTH &variant) {
  return make_numbered (variant, std::make_integer_sequence<Kovo::LENGTH, VARIANT_COUNT> ());
}

void Implement<Kovo::ARGC<0>>::initialize (const Kovo::String<char> &working_folder) {
  initialize_folder (working_folder);
  const Kovo::JsonParser data = ConsistencyProc::load_data_json (mWorkingPath);
  mSkyboxType = data.child (byte_text ("skybox_type")).value (Kovo::String<char> ());
  // The whole text names the variant: "SKYBOX_V10" is not "SKYBOX_V1".
  Kovo::LENGTH variant = 0;
  for (Kovo::LENGTH i = 1; i <= VARIANT_COUNT && variant == 0; i++)
    if (mSkyboxType.equal (Kovo::String<char>::make (Kovo::Plain<char> ("SKYBOX_V"), i)))
      variant = i;
  if (variant == 0) {
    Kovo::ConsoleProc::print ();
    Kovo::ConsoleProc::error ("bad 'skybox_type' in data.json");
    dynamic_assert (false);
  }
  mDispatcher = make_variant (variant);
  mDispatcher.to ().initialize (working_folder);
}

void Implement<Kovo::ARGC<0>>::execute () {
  dynamic_assert (mDispatcher.exist ());
  mDispatcher.to ().execute ();
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
