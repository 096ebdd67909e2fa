#pragma once
// A panorama smooth all over the sphere, so that JPEG and resampling keep
// it close: each channel is 128 plus 100 times one component of the
// pixel's viewing direction.

#include "kovo/core/tags.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/spherical_sampler.h"

namespace kovo_test {

inline void make_direction_panorama (Pavix::SAMPLER_IMAGE &image, const Kovo::LENGTH &width,
                                     const Kovo::LENGTH &height) {
  image.load_data ({width, height});
  for (Kovo::LENGTH y = 0; y < height; y++)
    for (Kovo::LENGTH x = 0; x < width; x++) {
      const auto direction = Pavix::ConsistencyProc::compute_uv_to_direction (
          Pavix::ConsistencyProc::compute_pixel_to_uv (x, y, {width, height}));
      image.get (x, y) = Pavix::SAMPLER_PIXEL {(unsigned char) (128 + 100 * direction[0]),
                                               (unsigned char) (128 + 100 * direction[1]),
                                               (unsigned char) (128 + 100 * direction[2])};
    }
}

}  // namespace kovo_test
