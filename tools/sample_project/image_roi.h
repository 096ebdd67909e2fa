#pragma once
// The region list of the panorama repair: for each standpoint a few integer
// pixel rectangles of its panorama, (0, 0) the top-left pixel, x to the
// right and y down, each wholly inside the width x height picture. Sizes are
// given for the 2048-pixel panorama and scale with its width, never below
// one pixel, so that every width from 2 up gets the same kinds of rectangle:
//   standpoint 0: the four corners, the last one touching the right and the
//                 bottom edge exactly;
//   standpoint 1: a strip along each of the four edges, halfway along it,
//                 and a single pixel;
//   standpoint 2: the nadir, the bottom rows across the full width, and a
//                 square over its upper border (the two overlap);
//   standpoint 3: none, so its panorama is only read and written again.
// Further standpoints take the same lists in turn.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pavix::SampleProject {

struct PixelRectangle {
  std::int64_t mX;
  std::int64_t mY;
  std::int64_t mWidth;
  std::int64_t mHeight;
};

// A size of the 2048-pixel panorama at the given width, at least one pixel.
inline std::int64_t roi_size (const std::int64_t &size, const std::int64_t &width) {
  return std::max (std::int64_t (1), size * width / 2048);
}

// The rectangles of standpoint index on a width x height panorama, where
// height is width / 2 and at least 1.
inline std::vector<PixelRectangle> roi_rectangles (const std::size_t &index, const std::int64_t &width,
                                                   const std::int64_t &height) {
  switch (index % 4) {
    case 0: {
      const std::int64_t side = roi_size (64, width);
      return {{0, 0, side, side},
              {width - side, 0, side, side},
              {0, height - side, side, side},
              {width - side, height - side, side, side}};
    }
    case 1: {
      const std::int64_t length = roi_size (96, width);
      const std::int64_t thickness = roi_size (32, width);
      return {{0, (height - length) / 2, thickness, length},
              {width - thickness, (height - length) / 2, thickness, length},
              {(width - length) / 2, 0, length, thickness},
              {(width - length) / 2, height - thickness, length, thickness},
              {width / 3, height / 3, 1, 1}};
    }
    case 2: {
      const std::int64_t rows = roi_size (128, width);
      const std::int64_t side = roi_size (128, width);
      return {{0, height - rows, width, rows}, {(width - side) / 2, height - rows - side / 2, side, side}};
    }
    default:
      return {};
  }
}

// The text of "extras/image-ROI.json": one item of the batch per uuid, in
// order, with the panorama's size and the rectangles of its index.
inline std::string image_roi_json (const std::vector<std::string> &uuids, const std::int64_t &width,
                                   const std::int64_t &height) {
  std::string ret = "{\n  \"batch\": [";
  for (std::size_t i = 0; i < uuids.size (); i++) {
    ret += i == 0 ? "\n" : ",\n";
    ret += "    {\"panoId\": \"" + uuids[i] + "\", \"resolution\": {\"x\": " + std::to_string (width) +
           ", \"y\": " + std::to_string (height) + "},\n     \"rect\": [";
    const std::vector<PixelRectangle> rectangles = roi_rectangles (i, width, height);
    for (std::size_t j = 0; j < rectangles.size (); j++) {
      const PixelRectangle &r = rectangles[j];
      ret += std::string (j == 0 ? "\n" : ",\n") + "       {\"x\": " + std::to_string (r.mX) +
             ", \"y\": " + std::to_string (r.mY) + ", \"width\": " + std::to_string (r.mWidth) +
             ", \"height\": " + std::to_string (r.mHeight) + "}";
    }
    ret += rectangles.empty () ? "]}" : "\n     ]}";
  }
  ret += "\n  ]\n}\n";
  return ret;
}

}  // namespace Pavix::SampleProject
