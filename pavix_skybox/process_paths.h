#pragma once
// How a process names its files: each keeps the paths it reads and writes,
// relative to the working folder, as constants in one table, and joins them
// to the folder only here, so every node resolves a full path the same way.

#include "kovo/array/string.h"

namespace Pavix {

// Read by every process to decide whether it runs.
inline constexpr char SPLIT_DATA_JSON[] = "caches/split_data.json";

// The working folder ends with a separator, so the relative path follows it directly.
inline Kovo::String<char> path_of (const Kovo::String<char> &working, const char *relative) {
  return working + Kovo::String<char> (relative);
}

}  // namespace Pavix
