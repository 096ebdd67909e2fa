#pragma once
// The records that the nodes of the FinalFreeSpace process hand to each other:
// the settings, the panorama poses, the chunk table, the point records of the
// store, the free-space grid with its order, and the cover's zoom levels and
// tiles. Each node's value holds one or two of these; the computations that
// make them live in the headers beside this one, so they can be called and
// tested without a node graph.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

using Kovo::ARGC;
using Kovo::LENGTH;

// The 18 settings, in the order of "setting.xml"'s keys; every field is 64 bits wide.
struct NDS_mSetting {
  __int64 mThreadConcurrency;
  __int64 mTextureImageCompress;
  __int64 mPanoramaImageWidth;
  __int64 mPanoramaImageHeight;
  __int64 mPointCloudFreeSpacePatch;
  double mPointCloudFreeSpaceDistanceFirst;
  double mPointCloudFreeSpaceDistanceLimit;
  double mPointCloudFreeSpaceZTop;
  double mPointCloudFreeSpaceZBottom;
  double mPointCloudFreeSpaceXYRadius;
  double mPointCloudFreeSpaceIndicator;
  double mPointCloudFreeSpaceWidth;
  double mPointCloudFreeSpacePuckRadius;
  double mPointCloudFreeSpacePuckHeight;
  __int64 mFreeSpaceCoverImageScale;
  __int64 mFreeSpaceCoverImageTilesWidth;
  __int64 mFreeSpacePowerOfTwoTilesWidth;
  __int64 mFileWriterBufferSize;
};

// One standpoint of "caches/panorama.json"'s "sweepLocations".
struct NDS_mPanorama {
  Kovo::String<char> mName;
  Kovo::Matrix<double> mPose;
  Kovo::Matrix<double> mPoseInverse;
  Kovo::Vector<double> mCamera;
  Kovo::Vector<double> mPuck;
  __int64 mGroup = 0;
  __int64 mSubGroup = 0;
  __int64 mDevice = 0;
  __int64 mSubDevice = 0;
  Kovo::BitSet<> mVisibles;
};

// One entry of "caches/reconstruction/chunk.json"'s "chunk".
struct NDS_mFinalPointCloudChunk {
  Kovo::String<unsigned char> mNode;
  double mWidth = 0;
  Kovo::Array<double, ARGC<3>> mCenter;
  Kovo::Array<Kovo::Array<double, ARGC<2>>, ARGC<3>> mBound;
  __int64 mLength = 0;
  __int64 mBegin = 0;
  __int64 mEnd = 0;
};

// One record of "caches/reconstruction/final.bin", byte for byte.
struct NDS_mFinalPointCloud {
  __int64 mPanoramaIndex;
  Kovo::Array<float, ARGC<3>> mPosition;
  Kovo::Array<float, ARGC<3>> mNormal;
};
static_assert (sizeof (NDS_mFinalPointCloud) == 32 && alignof (NDS_mFinalPointCloud) == 8);

// A stored float triple widened to (x, y, z, w): w 1 for a point, 0 for a direction.
Kovo::Vector<double> to_vector (const Kovo::Array<float, ARGC<3>> &xyz, const float &w);

// [axis][0] the least and [axis][1] the greatest coordinate, axes x, y, z.
using BOUNDING_BOX = Kovo::Array<Kovo::Array<double, ARGC<2>>, ARGC<3>>;

// One cell of the free-space grid.
struct NDS_mFinalFreeSpace {
  Kovo::Vector<double> mCenter;
  Kovo::Array<double, ARGC<2>> mHeightRange;
  double mHeight;
  double mCameraDistance;
  Kovo::Array<double, ARGC<4>> mIndicator;
  Kovo::Set<__int64, ARGC<4>> mNeighbor;
  Kovo::Set<__int64, ARGC<4>> mDiagonal;
  double mDistance;
};

// A cell's key: its column ix and row iy on the grid.
using CELL_KEY = Kovo::Array<__int64, ARGC<2>>;

// The grid: the cells by position, and the position of each key.
struct FINAL_FREE_SPACE {
  Kovo::ArrayList<NDS_mFinalFreeSpace> mFinalFreeSpace;
  Kovo::Set<CELL_KEY> mFinalFreeSpaceIndex;
};

// The written cells: their positions in output order, and each position's output number (or -1).
struct FINAL_FREE_SPACE_ORDER {
  Kovo::Array<__int64, ARGC<-2>> mFinalFreeSpaceOrder;
  Kovo::Array<__int64, ARGC<-2>> mFinalFreeSpaceOrderInverse;
};

// One level of the cover's tile pyramid.
struct NDS_mFinalFreeSpaceCoverZoomRank {
  __int64 mKCount = 0;
  __int64 mJCount = 0;
  Kovo::Array<__int64, ARGC<2>> mResolution;
};

// One tile of the pyramid.
struct NDS_mFinalFreeSpaceCoverZoomQuadraTree {
  __int64 mLevel;
  __int64 mColumn;
  __int64 mRow;
  __int64 mParent;
  bool mCovered;
};

// The tiles by number, and the number of each key (level, row, column).
struct FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE {
  Kovo::ArrayList<NDS_mFinalFreeSpaceCoverZoomQuadraTree> mFinalFreeSpaceCoverZoomQuadraTree;
  Kovo::Set<Kovo::Array<__int64, ARGC<3>>> mFinalFreeSpaceCoverZoomQuadraTreeIndex;
};

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
