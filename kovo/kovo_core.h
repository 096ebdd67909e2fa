#pragma once
// Kovo core: tags, failure path, guarded calls and type records.

#include "kovo/core/tags.h"
#include "kovo/core/exception.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/call_try.h"
#include "kovo/core/type_record.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/type_name.h"
