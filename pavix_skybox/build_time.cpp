#include "pavix_skybox/build_time.h"

namespace Pavix {

// The one object that stamps the time: a build that leaves this file alone
// keeps the time of its last compile, in every banner and in --version alike.
const char *build_time () { return __DATE__ " " __TIME__; }

}  // namespace Pavix
