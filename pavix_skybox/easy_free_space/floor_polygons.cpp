#include "pavix_skybox/easy_free_space/floor_polygons.h"
