#pragma once
// How a process names its files: the paths that processes share stand in one
// table (project_layout.h), each process keeps its own in its paths file, all
// relative to the working folder, and they are joined to the folder only
// here, so every node resolves a full path the same way.

#include "kovo/array/string.h"
#include "pavix_skybox/project_layout.h"

namespace Pavix {

// The working folder ends with a separator, so the relative path follows it directly.
inline Kovo::String<char> path_of (const Kovo::String<char> &working, const char *relative) {
  return working + Kovo::String<char> (relative);
}

}  // namespace Pavix
