// Module a of the process-wide singleton check.
#include "global_static_fixture.h"

// The address is that of the object's value, so a caller can compare it between modules and also
// read 42 through it.
GLOBAL_STATIC_EXPORT void *global_static_lib_a_widget () { return kovo_fixture::widget (); }
GLOBAL_STATIC_EXPORT void *global_static_lib_a_registry () { return kovo_fixture::registry (); }
GLOBAL_STATIC_EXPORT __int64 global_static_lib_a_constructions () { return kovo_fixture::widget_constructions (); }
GLOBAL_STATIC_EXPORT void *global_static_lib_a_console (const char *text) { return kovo_fixture::console_line (text); }
