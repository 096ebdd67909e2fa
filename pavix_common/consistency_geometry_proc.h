#pragma once
// ConsistencyGeometryProc: the geometry every process shares: the matrix of a
// pose, conversions between panorama coordinates (u, v), pixel positions,
// pixel indices and viewing directions, and the sign tests on triangles and
// segments. Each result is fixed to the bit by its order of operations, so
// no step is regrouped; reciprocals go through the guarded inverse.
//
// Panorama frame: v = 0 looks along +z and v = 1 along -z; on the horizon
// u = 0.5 looks along -y, u = 0.25 along +x, u = 0.75 along -x, u = 0 along +y.

#include "kovo/array/array.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "pavix_common/consistency_common_proc.h"

namespace Pavix {

class ConsistencyGeometryProc {
 public:
  using VECTOR = Kovo::Vector<double>;
  using MATRIX = Kovo::Matrix<double>;
  // (x, y) of a pixel index, (W, H) of an image.
  using INDEX = Kovo::Array<__int64, Kovo::ARGC<2>>;
  using PAIR = Kovo::Array<double, Kovo::ARGC<2>>;
  using TRIPLE = Kovo::Array<double, Kovo::ARGC<3>>;
  // Quaternion x, y, z, w, then translation x, y, z.
  using POSE = Kovo::Array<double, Kovo::ARGC<7>>;

  ConsistencyGeometryProc () = delete;

  // The quaternion need not be of unit length: the factor divides by its
  // norm, and a norm within DBL_EPSILON of zero gives the identity.
  static MATRIX compute_rotation_matrix (const double &x, const double &y, const double &z, const double &w) {
    const double squared_norm = x * x + y * y + z * z + w * w;
    const double s = 2 * Kovo::MathProc::inverse (squared_norm);
    MATRIX ret;
    ret.get (0, 0) = 1 - s * (y * y + z * z);
    ret.get (0, 1) = s * (x * y - z * w);
    ret.get (0, 2) = s * (x * z + y * w);
    ret.get (1, 0) = s * (x * y + z * w);
    ret.get (1, 1) = 1 - s * (x * x + z * z);
    ret.get (1, 2) = s * (y * z - x * w);
    ret.get (2, 0) = s * (x * z - y * w);
    ret.get (2, 1) = s * (y * z + x * w);
    ret.get (2, 2) = 1 - s * (x * x + y * y);
    ret.get (3, 3) = 1;
    return ret;
  }

  // Rotated first, then moved.
  static MATRIX compute_pose_matrix (const POSE &pose) {
    const MATRIX rotation = compute_rotation_matrix (pose[0], pose[1], pose[2], pose[3]);
    const MATRIX translation = MATRIX::make_translation (pose[4], pose[5], pose[6]);
    return translation * rotation;
  }

  // The pixel centre as fractions of the size; (0, 0) for a zero size.
  static PAIR compute_pixel_to_uv (const __int64 &x, const __int64 &y, const INDEX &size) {
    PAIR ret;
    ret[0] = (double (x) + 0.5) * Kovo::MathProc::inverse (double (size[0]));
    ret[1] = (double (y) + 0.5) * Kovo::MathProc::inverse (double (size[1]));
    return ret;
  }

  // The position held inside [0, W - 1e-9] x [0, H - 1e-9], so that u = 1
  // lands in the last column, never on W.
  static VECTOR compute_uv_to_pixel (const double &u, const double &v, const INDEX &size) {
    return VECTOR (clamp_position (u, double (size[0])), clamp_position (v, double (size[1])), 0, 1);
  }

  // Inside the image for every u, v once W, H >= 1.
  static INDEX compute_uv_to_pixel_index (const double &u, const double &v, const INDEX &size) {
    const VECTOR position = compute_uv_to_pixel (u, v, size);
    return compute_floor_index (position);
  }

  static INDEX compute_floor_index (const VECTOR &point) { return make_index (point[0], point[1]); }

  static INDEX compute_floor_index (const PAIR &point) { return make_index (point[0], point[1]); }

  // Halves round toward plus infinity: 2.5 gives 3 and -2.5 gives -2.
  static INDEX compute_round_index (const VECTOR &point) { return make_index (point[0] + 0.5, point[1] + 0.5); }

  static INDEX compute_round_index (const PAIR &point) { return make_index (point[0] + 0.5, point[1] + 0.5); }

  static VECTOR compute_pixel_center (const __int64 &x, const __int64 &y) {
    return VECTOR (double (x) + 0.5, double (y) + 0.5, 0, 1);
  }

  // A unit direction; a length within DBL_EPSILON of zero would give zero.
  static TRIPLE compute_uv_to_direction (const PAIR &uv) {
    const double azimuth = (0.5 - uv[0]) * TWO_PI;
    const double polar = uv[1] * PI;
    const double sin_polar = Kovo::MathProc::sin (polar);
    const double sin_azimuth = Kovo::MathProc::sin (azimuth);
    const double cos_azimuth = Kovo::MathProc::cos (azimuth);
    const double cos_polar = Kovo::MathProc::cos (polar);
    TRIPLE ret;
    ret[0] = sin_polar * sin_azimuth;
    ret[1] = -(sin_polar * cos_azimuth);
    ret[2] = cos_polar;
    const double length = Kovo::MathProc::sqrt (ret[0] * ret[0] + ret[1] * ret[1] + ret[2] * ret[2]);
    const double inverse_length = Kovo::MathProc::inverse (length);
    for (Kovo::LENGTH i = 0; i < 3; i++)
      ret[i] = ret[i] * inverse_length;
    return ret;
  }

  // The inverse of compute_uv_to_direction for a direction of any length. The
  // angles are multiplied by 1 / (2 pi) and 1 / pi, not divided. Signed zeros
  // count: (0, 1, 0) gives u = 0, (-0, 1, 0) gives u = 1, and the zero
  // direction gives (0, 0.5).
  static PAIR compute_direction_to_uv (const TRIPLE &direction) {
    const double m = -direction[1];
    const double length = Kovo::MathProc::sqrt (m * m + direction[0] * direction[0] + direction[2] * direction[2]);
    const double s = Kovo::MathProc::inverse (length);
    const double azimuth = Kovo::MathProc::arctan (s * direction[0], s * m);
    const double polar = Kovo::MathProc::arccos (s * direction[2]);
    PAIR ret;
    ret[0] = 0.5 - azimuth * INVERSE_TWO_PI;
    ret[1] = polar * INVERSE_PI;
    return ret;
  }

  // The plane holds q with n.x q.x + n.y q.y + n.z q.z + c = 0. A line parallel
  // to it (|n . d| < DBL_EPSILON) gives p itself; the w of p does not enter t.
  static VECTOR compute_line_plane_intersection (const VECTOR &p, const VECTOR &d, const VECTOR &n, const double &c) {
    const double k = Kovo::MathProc::inverse (dot (n, d));
    const double t = (-c - (n[0] * p[0] + n[1] * p[1] + n[2] * p[2])) * k;
    VECTOR ret;
    for (Kovo::LENGTH i = 0; i < 4; i++)
      ret[i] = p[i] + t * d[i];
    return ret;
  }

  // The unit normal of the unit edges from a; the zero direction for a
  // degenerate triangle. A point mixed with a direction fails the length's check.
  static VECTOR compute_triangle_normal (const VECTOR &a, const VECTOR &b, const VECTOR &c) {
    const VECTOR edge_ab = difference (b, a);
    const VECTOR e1 = scaled (edge_ab, Kovo::MathProc::inverse (edge_ab.magnitude ()));
    const VECTOR edge_ac = difference (c, a);
    const VECTOR e2 = scaled (edge_ac, Kovo::MathProc::inverse (edge_ac.magnitude ()));
    const VECTOR n = VECTOR (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0], 0);
    return scaled (n, Kovo::MathProc::inverse (n.magnitude ()));
  }

  // A test in the xy plane: p lies strictly inside, whatever the winding. A
  // point on an edge or a corner, within 1e-9, is outside.
  static bool compute_point_in_triangle (const VECTOR &p, const VECTOR &a, const VECTOR &b, const VECTOR &c) {
    const double turn_acp = compute_triangle_normal (a, c, p)[2];
    const double turn_cbp = compute_triangle_normal (c, b, p)[2];
    const double turn_bap = compute_triangle_normal (b, a, p)[2];
    if (ConsistencyCommonProc::is_zero (turn_acp))
      return false;
    if (ConsistencyCommonProc::is_zero (turn_cbp))
      return false;
    if (ConsistencyCommonProc::is_zero (turn_bap))
      return false;
    if (turn_acp > 0 && turn_cbp > 0 && turn_bap > 0)
      return true;
    return turn_acp < 0 && turn_cbp < 0 && turn_bap < 0;
  }

  // c and d strictly on opposite sides of ab, and a and b of cd: touching
  // ends, collinear and zero-length segments do not cross.
  static bool compute_segment_cross (const VECTOR &a, const VECTOR &b, const VECTOR &c, const VECTOR &d) {
    const double k1 = dot (compute_triangle_normal (a, c, b), compute_triangle_normal (a, d, b));
    const double k2 = dot (compute_triangle_normal (c, a, d), compute_triangle_normal (c, b, d));
    if (!ConsistencyCommonProc::is_negative (k1))
      return false;
    return ConsistencyCommonProc::is_negative (k2);
  }

  // The largest position is this much below the size.
  static constexpr double EDGE_GAP = 1e-9;

 private:
  static constexpr double PI = 3.141592653589793;
  static constexpr double TWO_PI = 6.283185307179586;
  static constexpr double INVERSE_PI = 0.3183098861837907;
  static constexpr double INVERSE_TWO_PI = 0.15915494309189535;

  static double clamp_position (const double &u, const double &size) {
    const double position = size * u;
    if (position < 0)
      return 0;
    const double largest = size - EDGE_GAP;
    // A position that is no number stays one, so that the samplers' weight
    // checks refuse it instead of sampling the last column.
    return Kovo::_MIN_ (position, largest);
  }

  // The largest integers not above x and y.
  static INDEX make_index (const double &x, const double &y) {
    INDEX ret;
    ret[0] = Kovo::Private::floor_to_int64 (x);
    ret[1] = Kovo::Private::floor_to_int64 (y);
    return ret;
  }

  // Over all four components.
  static double dot (const VECTOR &a, const VECTOR &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

  static VECTOR difference (const VECTOR &a, const VECTOR &b) {
    return VECTOR (a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
  }

  static VECTOR scaled (const VECTOR &a, const double &k) { return VECTOR (a[0] * k, a[1] * k, a[2] * k, a[3] * k); }
};

}  // namespace Pavix
