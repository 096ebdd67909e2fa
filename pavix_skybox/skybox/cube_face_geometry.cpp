/*
 * Builds the constant matrices that turn a position on a cube face into a viewing direction, and
 * runs that mapping backwards to find the face and position a direction hits. The upright set and
 * the suffixed set share their four side faces and differ in faces 0 and 5. The inverses are taken
 * from the upright set alone, so a position found with them follows its top and bottom, not the
 * turned ones. They are passed into direction_to_face, which therefore inverts nothing per
 * direction.
 */
#include "pavix_skybox/skybox/cube_face_geometry.h"

#include <algorithm>

#include "kovo/core/dynamic_assert.h"
#include "kovo/math/math_proc.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

using ROW = Kovo::Vector<double>;

// The matrix with these rows, built from its columns.
Kovo::Matrix<double> from_rows (const ROW &r0, const ROW &r1, const ROW &r2, const ROW &r3) {
  const auto column = [&] (const Kovo::LENGTH &x) { return Kovo::Vector<double> (r0[x], r1[x], r2[x], r3[x]); };
  return Kovo::Matrix<double> (column (0), column (1), column (2), column (3));
}

const ROW LAST_ROW (0, 0, 0, 1);

// Applied to (a, b, 0, 1) the rows give X = 2b - 1, Y = 1 - 2a, Z = 1, so the face's centre (0.5,
// 0.5) looks along (0, 0, 1). The 2 in the Z row meets the 0 and adds nothing, but without it the
// third column would be all zero and the matrix would have no inverse.
Kovo::Matrix<double> top_face () {
  return from_rows (ROW (0, 2, 0, -1), ROW (-2, 0, 0, 1), ROW (0, 0, 2, 1), LAST_ROW);
}

Kovo::Matrix<double> bottom_face () {
  return from_rows (ROW (0, -2, 0, 1), ROW (-2, 0, 0, 1), ROW (0, 0, -2, -1), LAST_ROW);
}

// The four upright side faces, shared by every face set.
void set_side_faces (FACE_MATRICES &faces) {
  faces[1] = from_rows (ROW (0, 0, 2, 1), ROW (-2, 0, 0, 1), ROW (0, -2, 0, 1), LAST_ROW);
  faces[2] = from_rows (ROW (-2, 0, 0, 1), ROW (0, 0, -2, -1), ROW (0, -2, 0, 1), LAST_ROW);
  faces[3] = from_rows (ROW (0, 0, -2, -1), ROW (2, 0, 0, -1), ROW (0, -2, 0, 1), LAST_ROW);
  faces[4] = from_rows (ROW (2, 0, 0, -1), ROW (0, 0, 2, 1), ROW (0, -2, 0, 1), LAST_ROW);
}

}  // namespace

FACE_MATRICES compute_face_matrices () {
  FACE_MATRICES ret;
  ret[0] = top_face ();
  set_side_faces (ret);
  ret[5] = bottom_face ();
  return ret;
}

NDS_mSkyboxTextureMatrix compute_suffixed_face_matrices () {
  NDS_mSkyboxTextureMatrix ret;
  const char *const suffixes[CUBE_FACES] = {"_u", "_r", "_f", "_l", "_b", "_d"};
  for (Kovo::LENGTH i = 0; i < CUBE_FACES; i++)
    ret.mFaceSuffix[i] = Kovo::String<char> (suffixes[i]);
  // At (a, b) the turned top face shows the upright one at (b, 1 - a), the
  // turned bottom face the upright one at (1 - b, a).
  ret.mFaceMatrix[0] = from_rows (ROW (-2, 0, 0, 1), ROW (0, -2, 0, 1), ROW (0, 0, 2, 1), LAST_ROW);
  set_side_faces (ret.mFaceMatrix);
  ret.mFaceMatrix[5] = from_rows (ROW (-2, 0, 0, 1), ROW (0, 2, 0, -1), ROW (0, 0, -2, -1), LAST_ROW);
  return ret;
}

FACE_MATRICES compute_inverse_face_matrices () {
  const FACE_MATRICES faces = compute_face_matrices ();
  FACE_MATRICES ret;
  for (Kovo::LENGTH i = 0; i < CUBE_FACES; i++)
    ret[i] = faces[i].inverse ();
  return ret;
}

FACE_POSITION direction_to_face (const DIRECTION &direction, const DIRECTION &magnitude,
                                 const Kovo::Vector<double> &vector, const FACE_MATRICES &inverse) {
  const double x = direction[0];
  const double y = direction[1];
  const double z = direction[2];
  const double ax = magnitude[0];
  const double ay = magnitude[1];
  const double az = magnitude[2];
  FACE_POSITION ret;
  double scale = 0;
  if (ax >= std::max (ay, az)) {
    ret.mFace = x >= 0 ? 1 : 3;
    scale = Kovo::MathProc::inverse (ax);
  } else if (ay >= std::max (az, ax)) {
    ret.mFace = y >= 0 ? 4 : 2;
    scale = Kovo::MathProc::inverse (ay);
  } else {
    ret.mFace = z >= 0 ? 0 : 5;
    scale = Kovo::MathProc::inverse (az);
  }
  // The dominant component becomes exactly +1 or -1, a point of the face plane.
  const Kovo::Vector<double> scaled (scale * vector[0], scale * vector[1], scale * vector[2], scale * vector[3]);
  // The fourth component of vector is 0 and stays 0 when scaled; adding 1 there lets the inverse's
  // constant column take effect. The direction (2, 1, 0) has scale 0.5 and becomes (1, 0.5, 0, 1)
  // on face 1, where 1 - 2a = 0.5 and 1 - 2b = 0 give a = 0.25, b = 0.5.
  const Kovo::Vector<double> point = scaled + Kovo::Vector<double> (0, 0, 0, 1);
  const Kovo::Vector<double> texture = inverse[ret.mFace] * point;
  ret.mCoordinates[0] = texture[0];
  ret.mCoordinates[1] = texture[1];
  return ret;
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
