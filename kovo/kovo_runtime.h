#pragma once
// Kovo runtime: time, and facts about the running process.

#include "kovo/kovo_core.h"
#include "kovo/runtime/duration.h"
#include "kovo/runtime/time_point.h"
#include "kovo/runtime/runtime_proc.h"
