#include "pavix_skybox/skybox/skybox_process.h"

#include "kovo/debugger/console_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/skybox/skybox_layout_list.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// Each variant object is compiled once, in the object of its own layout.
#define PAVIX_SKYBOX_EXTERN_OBJECT(N) extern template Kovo::StrongRef<Process> make_variant_object<N> ();
PAVIX_SKYBOX_LAYOUTS (PAVIX_SKYBOX_EXTERN_OBJECT)
#undef PAVIX_SKYBOX_EXTERN_OBJECT

namespace {

// The factory's table: the number of every layout and the maker of its
// process object, in the order of the layout list.
struct VARIANT_MAKER {
  Kovo::LENGTH mVariant;
  Kovo::StrongRef<Process> (*mMake) ();
};

#define PAVIX_SKYBOX_MAKER(N) VARIANT_MAKER {N, &make_variant_object<N>},
constexpr VARIANT_MAKER VARIANT_MAKERS[] = {PAVIX_SKYBOX_LAYOUTS (PAVIX_SKYBOX_MAKER)};
#undef PAVIX_SKYBOX_MAKER

}  // namespace

Kovo::String<char> variant_title (const Kovo::LENGTH &variant) {
  return Kovo::String<char>::make (Kovo::Plain<char> ("SkyboxProcess<SKYBOX_V"), variant, Kovo::Plain<char> (">"));
}

Kovo::StrongRef<Process> make_variant (const Kovo::LENGTH &variant) {
  for (const VARIANT_MAKER &maker : VARIANT_MAKERS)
    if (maker.mVariant == variant)
      return maker.mMake ();
  return Kovo::StrongRef<Process> ();
}

void Implement<Kovo::ARGC<0>>::initialize (const Kovo::String<char> &working_folder) {
  initialize_folder (working_folder);
  const Kovo::JsonParser data = ConsistencyProc::load_data_json (mWorkingPath);
  mSkyboxType = data.child (byte_text ("skybox_type")).value (Kovo::String<char> ());
  // The whole text names the variant: "SKYBOX_V10" is not "SKYBOX_V1".
  Kovo::LENGTH variant = 0;
  for (const VARIANT_MAKER &maker : VARIANT_MAKERS)
    if (variant == 0 && mSkyboxType.equal (Kovo::String<char>::make (Kovo::Plain<char> ("SKYBOX_V"), maker.mVariant)))
      variant = maker.mVariant;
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
