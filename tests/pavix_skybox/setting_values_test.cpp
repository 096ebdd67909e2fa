// Every setting of the other processes and of the Skybox layouts with small
// levels, at the edges of its type.
#define SETTING_VALUES_LARGE_LAYOUTS 0
#include "tests/pavix_skybox/setting_values_cases.h"
