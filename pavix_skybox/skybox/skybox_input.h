#pragma once
// The panorama table of the Skybox process, read from "caches/skybox.json",
// and the set of the panoramas taken by the main device. Of each element of
// "sweepLocations" only the uuid and the four numbers of group and device
// are read; a missing, null or non-array "sweepLocations" gives an empty
// table, and a missing or non-numeric number reads as 0.

#include "kovo/array/bit_set.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/skybox/skybox_records.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// Every uuid names the files of its panorama, so it must be a plain file
// name, and one that no earlier panorama has: two jobs would write one file.
// The four numbers must not be negative.
PANORAMA_TABLE compute_read_panorama (const Kovo::JsonParser &document);

// Bit i set when panorama i has sub-device 0.
Kovo::BitSet<> compute_panorama_main_device (const PANORAMA_TABLE &panorama);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
