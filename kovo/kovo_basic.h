#pragma once
// Kovo basic: the framework heap, scoped ownership, raw memory procedures,
// buffers, the slot allocator and the single-object references.

#include "kovo/kovo_core.h"
#include "kovo/basic/global_heap.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/allocator.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/function.h"
#include "kovo/basic/in_place.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/unique_ref.h"
