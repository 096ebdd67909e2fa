#pragma once
// Kovo runtime: runtime handles, time, locks, and facts about the running process.

#include "kovo/kovo_core.h"
#include "kovo/runtime/runtime_handle.h"
#include "kovo/runtime/duration.h"
#include "kovo/runtime/time_point.h"
#include "kovo/runtime/mutex.h"
#include "kovo/runtime/cgroup_memory.h"
#include "kovo/runtime/runtime_proc.h"
#include "kovo/runtime/global_static.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/stream_loader.h"
#include "kovo/runtime/condition_lock.h"
#include "kovo/runtime/thread.h"
#include "kovo/runtime/work_thread.h"
