#pragma once
// Kovo math: scalar procedures and the IEEE 754 kernel of the number text;
// homogeneous vectors and 4x4 matrices.

#include "kovo/kovo_array.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
