#pragma once
// Kovo debugger: the process-wide console and log service and its callers' pattern.

#include "kovo/kovo_runtime.h"
#include "kovo/debugger/platform_console.h"
#include "kovo/debugger/console_service.h"
#include "kovo/debugger/console_proc.h"
