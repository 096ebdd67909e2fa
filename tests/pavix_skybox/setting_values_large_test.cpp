// Every setting of the Skybox layouts with 4K faces or tile pyramids, at the
// edges of its type. Each run takes about two gigabytes of maps, so these
// cases run one at a time beside the other full-size runs.
#define SETTING_VALUES_LARGE_LAYOUTS 1
#include "tests/pavix_skybox/setting_values_cases.h"
