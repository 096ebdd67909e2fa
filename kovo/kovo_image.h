#pragma once
// Kovo images: CPU bitmaps, and images whose pixels live in the OpenCV codec backend.

#include "kovo/kovo_array.h"
#include "kovo/kovo_extend.h"
#include "kovo/image/bitmap.h"
#include "kovo/image/image.h"
