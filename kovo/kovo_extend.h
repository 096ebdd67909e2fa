#pragma once
// Kovo extend: atomic words and the thread-safe shared references.

#include "kovo/kovo_basic.h"
#include "kovo/extend/atomic.h"
#include "kovo/extend/weak_ref.h"
#include "kovo/extend/strong_ref.h"
