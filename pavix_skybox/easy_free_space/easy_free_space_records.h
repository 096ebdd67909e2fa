#pragma once
// The records that the nodes of the EasyFreeSpace process share: its one
// setting, the four numbers of "extras/option.json" and the two axis
// matrices between the files' frame (second axis up) and the frame the grid
// is computed in (third axis up). The computations that use them live in the
// headers beside this one and are free functions over these records.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/core/tags.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

using Kovo::ARGC;
using Kovo::LENGTH;

// "setting.xml", element _Morlane/EasyFreeSpaceProcess.
struct NDS_mSetting {
  // The capacity of the OBJ writer's text buffer.
  __int64 mFileWriterBufferSize;
};

// The numbers of "extras/option.json", in the order of its keys.
struct NDS_mEasyPointCloudOption {
  double mCameraHeight;
  double mGroundHeight;
  double mVoxelWidth;
  double mDistanceLimit;
};

// Element 0 maps a point of the grid's frame to the files' frame,
// (x, y, z, w) to (x, z, y, w); element 1, its inverse, maps back.
using EASY_MATRICES = Kovo::Array<Kovo::Matrix<double>, ARGC<2>>;

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
