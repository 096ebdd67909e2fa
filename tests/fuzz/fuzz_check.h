#pragma once
// What a fuzz target finds wrong ends the run with its reason; libFuzzer
// records the input that got there.

#include <cstdio>
#include <cstdlib>

namespace kovo_fuzz {

inline void expect (const bool &item, const char *what) {
  if (item)
    return;
  std::fprintf (stderr, "fuzz check failed: %s\n", what);
  std::abort ();
}

}  // namespace kovo_fuzz
