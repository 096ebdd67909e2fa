/*
 * Turns the parsed region list into records and, later, one record's rectangles into a mask.
 * Reading checks the ids but not the rectangles, since their limits depend on a size known once
 * the panorama is decoded. The painter joins the two steps: it refers to the records and is called
 * with an item index and that size.
 */
#include "pavix_skybox/image_roi/region_masks.h"

#include "kovo/array/set.h"
#include "kovo/core/dynamic_assert.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

namespace {

// The array bound admits a one-letter key with its terminating zero, so read_rect reads the longer
// keys directly.
__int64 integer_of (const Kovo::JsonParser &object, const char (&key)[2]) {
  return object.child (byte_text (key)).value (__int64 (0));
}

NDS_mImageROIRect read_rect (const Kovo::JsonParser &rect) {
  NDS_mImageROIRect ret;
  ret.mXOffSet = integer_of (rect, "x");
  ret.mYOffSet = integer_of (rect, "y");
  ret.mWidth[0] = rect.child (byte_text ("width")).value (__int64 (0));
  ret.mWidth[1] = rect.child (byte_text ("height")).value (__int64 (0));
  return ret;
}

}  // namespace

IMAGE_ROI_DATA compute_read_region_list (const Kovo::JsonParser &document) {
  const Kovo::Array<Kovo::JsonParser, ARGC<-2>> items = document.child (byte_text ("batch")).child_array ();
  IMAGE_ROI_DATA mImageROIData (items.size ());
  Kovo::Set<Kovo::String<char>> ids (items.size ());
  for (LENGTH i = 0; i < items.size (); i++) {
    NDS_mImageROIData &item = mImageROIData[i];
    item.mPanoId = items[i].child (byte_text ("panoId")).value (Kovo::String<char> ());
    // Each id names an input and an output file of its own, written by one job.
    dynamic_assert (ConsistencyProc::is_path_name (mImageROIData[i].mPanoId));
    // Looked up before it is added, so an item cannot match itself: of the ids a, b, a the third
    // fails.
    dynamic_assert (ids.find (mImageROIData[i].mPanoId) == Kovo::VAR_NONE);
    ids.add (item.mPanoId);
    const Kovo::JsonParser resolution = items[i].child (byte_text ("resolution"));
    item.mResolution[0] = integer_of (resolution, "x");
    item.mResolution[1] = integer_of (resolution, "y");
    const Kovo::Array<Kovo::JsonParser, ARGC<-2>> rects = items[i].child (byte_text ("rect")).child_array ();
    item.mRect = Kovo::Array<NDS_mImageROIRect, ARGC<-2>> (rects.size ());
    for (LENGTH k = 0; k < rects.size (); k++)
      item.mRect[k] = read_rect (rects[k]);
  }
  return mImageROIData;
}

void paint_mask (const IMAGE_ROI_DATA &data, const __int64 &index, const IMAGE_SIZE &size,
                 Kovo::Image<unsigned char> &mask) {
  mask.load_data ({size[0], size[1]});
  // named for the failure texts: the size and each rectangle
  const IMAGE_SIZE &width = size;
  for (const NDS_mImageROIRect &i : data[index].mRect) {
    dynamic_assert (i.mWidth[0] >= 0);
    dynamic_assert (i.mWidth[1] >= 0);
    // The extents are known to be non-negative here, so the subtraction cannot overflow as offset
    // plus extent could. With 100 columns and a width of 30, offset 70 passes and paints 70 to 99,
    // while 71 fails.
    dynamic_assert (i.mXOffSet >= 0 && i.mXOffSet <= width[0] - i.mWidth[0]);
    dynamic_assert (i.mYOffSet >= 0 && i.mYOffSet <= width[1] - i.mWidth[1]);
    for (__int64 y = 0; y < i.mWidth[1]; y++)
      for (__int64 x = 0; x < i.mWidth[0]; x++)
        mask.get (i.mXOffSet + x, i.mYOffSet + y) = 255;
  }
}

MASK_PAINTER make_mask_painter (const IMAGE_ROI_DATA &data) {
  // Each call writes just to the mask it is given, so one painter can serve jobs running at once.
  return MASK_PAINTER ([&data] (const __int64 &index, const IMAGE_SIZE &size, Kovo::Image<unsigned char> &mask) {
    paint_mask (data, index, size, mask);
  });
}

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
