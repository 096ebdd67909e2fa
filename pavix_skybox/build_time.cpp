#include "pavix_skybox/build_time.h"

namespace Pavix {

// This object is compiled again whenever an object of the module is
// (pavix_skybox/CMakeLists.txt), so the time is that of the module's last build.
const char *build_time () { return __DATE__ " " __TIME__; }

}  // namespace Pavix
