#pragma once
// The cube of the Skybox faces. Faces 0 to 5 lie on the planes +z (top), +x,
// -y, -x, +y and -z (bottom) of the cube [-1, 1]^3. Pixel (x, y) of an S x S
// face has the texture coordinates a = (x + 0.5) / S, b = (y + 0.5) / S; each
// face has a constant matrix that carries (a, b, 0, 1) to a point (X, Y, Z, 1)
// of its plane, and (X, Y, Z) is the pixel's viewing direction. The side faces
// stand upright (row 0 toward +z) and follow each other from left to right in
// the panorama in the order 1, 2, 3, 4.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/tags.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

inline constexpr Kovo::LENGTH CUBE_FACES = 6;
// The face that shows the bottom of the panorama.
inline constexpr Kovo::LENGTH BOTTOM_FACE = 5;

using FACE_MATRICES = Kovo::Buffer<Kovo::Matrix<double>, Kovo::ARGC<CUBE_FACES>>;
using FACE_SUFFIXES = Kovo::Buffer<Kovo::String<char>, Kovo::ARGC<CUBE_FACES>>;
using FACE_COORDINATES = Kovo::Array<double, Kovo::ARGC<2>>;
using DIRECTION = Kovo::Array<double, Kovo::ARGC<3>>;

// The customer-cache variant's faces: its file-name suffixes "_u", "_r", "_f",
// "_l", "_b", "_d" and its matrices, whose top and bottom faces are turned by
// a quarter turn so that their edges toward face 2 lie at the bottom and at
// the top.
struct NDS_mSkyboxTextureMatrix {
  FACE_SUFFIXES mFaceSuffix;
  FACE_MATRICES mFaceMatrix;
};

// The matrices of either kind of texture-matrix value.
inline const FACE_MATRICES &face_matrices_of (const FACE_MATRICES &matrices) { return matrices; }
inline const FACE_MATRICES &face_matrices_of (const NDS_mSkyboxTextureMatrix &value) { return value.mFaceMatrix; }

// The face a direction falls on, and where on it.
struct FACE_POSITION {
  __int64 mFace = 0;
  FACE_COORDINATES mCoordinates;
};

// M0 to M5 in face order.
FACE_MATRICES compute_face_matrices ();

// M0', M1 to M4, M5' and the suffixes.
NDS_mSkyboxTextureMatrix compute_suffixed_face_matrices ();

// The inverses of M0 to M5, which carry a point of a face plane back to the
// face's texture coordinates.
FACE_MATRICES compute_inverse_face_matrices ();

// The face of a direction d: the one whose axis is d's largest component in
// magnitude, ties going to the x faces before the y faces and to the y faces
// before the z faces; and d's texture coordinates on it. `magnitude` holds
// |x|, |y|, |z| and `vector` is (x, y, z, 0); the length of d does not matter.
FACE_POSITION direction_to_face (const DIRECTION &direction, const DIRECTION &magnitude,
                                 const Kovo::Vector<double> &vector, const FACE_MATRICES &inverse);

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
