#pragma once
// Kovo array: arrays, ranges, strings and the containers.

#include "kovo/kovo_basic.h"
#include "kovo/array/array_iterator.h"
#include "kovo/array/array.h"
#include "kovo/array/array_range.h"
#include "kovo/array/string.h"
#include "kovo/array/item_order.h"
#include "kovo/array/set.h"
#include "kovo/array/soft_set.h"
#include "kovo/array/hash_set.h"
#include "kovo/array/array_list.h"
#include "kovo/array/list.h"
#include "kovo/array/deque.h"
#include "kovo/array/priority.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/disjoint_table.h"
