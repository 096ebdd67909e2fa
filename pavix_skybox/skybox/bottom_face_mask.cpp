#include "pavix_skybox/skybox/bottom_face_mask.h"

#include "kovo/math/math_proc.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

BOTTOM_MASK compute_bottom_mask (const __int64 &side, const __int64 &radius) {
  BOTTOM_MASK ret (side, side, side, 0);
  ret.fill (true);
  // A radius of 0 or less clears nothing, as one of 0 does; taken as 0, it
  // is never doubled beyond 64 bits.
  const __int64 kept_radius = Kovo::_MAX_ (Kovo::_MIN_ (radius, side / 4), __int64 (0));
  const __int64 diameter = 2 * kept_radius;
  const double centre = double (diameter / 2);
  const __int64 origin = (side - diameter) / 2;
  for (__int64 y = 0; y < diameter; y++)
    for (__int64 x = 0; x < diameter; x++) {
      const double dx = double (x) - centre;
      const double dy = double (y) - centre;
      if (Kovo::MathProc::sqrt (dx * dx + dy * dy) < centre)
        ret.get (origin + x, origin + y) = false;
    }
  return ret;
}

void make_repair_mask (Kovo::Image<unsigned char> &repair, const BOTTOM_MASK &mask) {
  repair.load_data (mask.width ());
  const auto size = mask.width ();
  for (__int64 y = 0; y < size[1]; y++)
    for (__int64 x = 0; x < size[0]; x++)
      repair.get (x, y) = mask.get (x, y) ? 0 : 255;
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
