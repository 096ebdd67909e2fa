// Module b of the process-wide singleton check.
#include "global_static_fixture.h"

GLOBAL_STATIC_EXPORT void *global_static_lib_b_widget () { return kovo_fixture::widget (); }
GLOBAL_STATIC_EXPORT void *global_static_lib_b_registry () { return kovo_fixture::registry (); }
// Stays 0 when another module built the object first, because finding an existing object runs no
// constructor here and leaves this count alone.
GLOBAL_STATIC_EXPORT __int64 global_static_lib_b_constructions () { return kovo_fixture::widget_constructions (); }
GLOBAL_STATIC_EXPORT void *global_static_lib_b_console (const char *text) { return kovo_fixture::console_line (text); }
