/*
 * Widens a stored float32 triple to a four-component double vector, with the caller's w as the
 * last component.
 */
#include "pavix_skybox/final_free_space/final_free_space_records.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

Kovo::Vector<double> to_vector (const Kovo::Array<float, ARGC<3>> &xyz, const float &w) {
  return Kovo::Vector<double> (double (xyz[0]), double (xyz[1]), double (xyz[2]), double (w));
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
