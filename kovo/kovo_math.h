#pragma once
// Kovo math: scalar procedures and the IEEE 754 kernel of the number text.

#include "kovo/kovo_array.h"
#include "kovo/math/math_proc.h"
