#pragma once
// Kovo functional: type-erased callables.

#include "kovo/kovo_basic.h"
#include "kovo/functional/function.h"
