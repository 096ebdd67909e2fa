#pragma once
// Two modules built like the real one (hidden visibility) ask for the same
// process-wide singleton. Each reports the object it got, the registry it
// used, and how many objects its own code built.

#include <atomic>

#include "kovo/debugger/console_proc.h"
#include "kovo/runtime/global_static.h"

namespace kovo_fixture {

// Each module, and the program, has its own copy of this count.
inline std::atomic<__int64> gWidgetConstructions {0};

struct Widget {
  Widget () { gWidgetConstructions++; }
  __int64 mValue = 42;
};

inline void *widget () { return &Kovo::Singleton<Widget>::instance ().mValue; }
inline void *registry () { return &Kovo::GlobalStaticEngine::static_unique (); }
inline __int64 widget_constructions () { return gWidgetConstructions.load (); }

// Writes one info line through the process's console service; gives its address.
inline void *console_line (const char *text) {
  Kovo::ConsoleProc::info (Kovo::String<char> (text));
  return &Kovo::Singleton<Kovo::ConsoleService>::instance ().mValue;
}

}  // namespace kovo_fixture

#define GLOBAL_STATIC_EXPORT extern "C" __attribute__ ((visibility ("default")))

GLOBAL_STATIC_EXPORT void *global_static_lib_a_widget ();
GLOBAL_STATIC_EXPORT void *global_static_lib_a_registry ();
GLOBAL_STATIC_EXPORT __int64 global_static_lib_a_constructions ();
GLOBAL_STATIC_EXPORT void *global_static_lib_a_console (const char *text);
GLOBAL_STATIC_EXPORT void *global_static_lib_b_widget ();
GLOBAL_STATIC_EXPORT void *global_static_lib_b_registry ();
GLOBAL_STATIC_EXPORT __int64 global_static_lib_b_constructions ();
GLOBAL_STATIC_EXPORT void *global_static_lib_b_console (const char *text);
