#pragma once
// The records of the ImageROI18 process: its settings, and per panorama of
// "extras/image-ROI.json" the rectangles to repair.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/core/tags.h"
#include "kovo/image/image.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

using Kovo::ARGC;
using Kovo::LENGTH;

// "setting.xml", element _Morlane/ImageROI18Process.
struct NDS_mSetting {
  __int64 mThreadConcurrency;
  __int64 mPanoramaImageCompress;
};

// One rectangle: its first column and row, and its columns and rows.
struct NDS_mImageROIRect {
  __int64 mXOffSet = 0;
  __int64 mYOffSet = 0;
  Kovo::Array<__int64, ARGC<2>> mWidth;
};

// One panorama of the list. The resolution is kept as read; the decoded
// panorama's own size is what counts.
struct NDS_mImageROIData {
  Kovo::String<char> mPanoId;
  Kovo::Array<__int64, ARGC<2>> mResolution;
  Kovo::Array<NDS_mImageROIRect, ARGC<-2>> mRect;
};

using IMAGE_ROI_DATA = Kovo::Array<NDS_mImageROIData, ARGC<-2>>;

// A panorama's size: columns, rows.
using IMAGE_SIZE = Kovo::Array<__int64, ARGC<2>>;

// Paints the rectangles of item i into a new mask of the size given.
using MASK_PAINTER = Kovo::Function<void (const __int64 &, const IMAGE_SIZE &, Kovo::Image<unsigned char> &)>;

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
