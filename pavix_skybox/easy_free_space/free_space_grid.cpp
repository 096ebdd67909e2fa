#include "pavix_skybox/easy_free_space/free_space_grid.h"
