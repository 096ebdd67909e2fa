#pragma once
// Pavix::Process, the one interface through which the host drives a batch job
// of the module, and the module's exported factories.
//
// How the host reaches a factory. Each named factory is defined with its
// process, so a module with some processes not built yet lacks those symbols;
// a host that called the four names directly would not link against it, and
// weak references are no way out (with --as-needed, Debian's default, the
// linker drops a library that is referenced only weakly, and every reference
// then stays null). So the module exports one more function, always present:
// `find_process_factory`, a lookup over the table of the processes built into
// it. The host calls only the lookup and reports a process that it does not
// find; a new process adds its row to the table next to its factory.

#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"

// What the module exports keeps default visibility: it is built with -fvisibility=hidden.
#define PAVIX_EXPORT __attribute__ ((visibility ("default")))

namespace Pavix {

// Slots in order: the destructor (from Kovo::Interface), initialize, execute.
// Neither operation returns anything: whether a process is enabled stays in
// the object and shows only in what `execute` does. Failures leave both calls
// as Kovo::Exception.
class Process : public Kovo::Interface {
 public:
  // The working folder of one scan project, absolute or relative.
  virtual void initialize (const Kovo::String<char> &working_folder) = 0;
  virtual void execute () = 0;
};

// Each makes a new process object with all members empty; making it creates
// no node and reads no file. The host owns the object through the reference.
PAVIX_EXPORT Kovo::StrongRef<Process> create_EasyFreeSpaceProcess ();
PAVIX_EXPORT Kovo::StrongRef<Process> create_FinalFreeSpaceProcess ();
PAVIX_EXPORT Kovo::StrongRef<Process> create_ImageROI18Process ();
PAVIX_EXPORT Kovo::StrongRef<Process> create_SkyboxProcess ();

using ProcessFactory = Kovo::StrongRef<Process> (*) ();

// The factory of the process named "EasyFreeSpace", "FinalFreeSpace",
// "ImageROI18" or "Skybox"; null for a process that is not built into the
// module and for any other name.
PAVIX_EXPORT ProcessFactory find_process_factory (const Kovo::String<char> &name);

// What the module says of itself, for a host's version line: the release it
// was built as ("0.1.0") and the date and time of its build in the form of
// the process banners ("Jun 17 2024 12:06:19"). Both are asked of the module
// itself, since a host may load another build than its own.
PAVIX_EXPORT const char *module_version ();
PAVIX_EXPORT const char *module_build_time ();

}  // namespace Pavix
