#pragma once
// The records that the nodes of the Skybox variants hand to each other. The
// computations that make and use them live in the headers beside this one,
// so they can be called and tested without a node graph.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// One standpoint of "caches/skybox.json"'s "sweepLocations". Its uuid names
// every file read or written for it; a sub-device of 0 marks the main device.
struct NDS_mPanorama {
  Kovo::String<char> mName;
  __int64 mGroup = 0;
  __int64 mSubgroup = 0;
  __int64 mDevice = 0;
  __int64 mSubdevice = 0;
};

// A panorama's index is its position in the table, in file order.
using PANORAMA_TABLE = Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>>;

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
