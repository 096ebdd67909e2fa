#pragma once
// The date and time of the module's build, "Jun 17 2024 12:06:19": what every
// process banner prints after "BUILD-TIME = " and what the host's --version
// reports through module_build_time. One object holds it, so that all of them
// name the same build, whichever object a process was compiled in.

namespace Pavix {

const char *build_time ();

}  // namespace Pavix
