// The cube faces: each face's matrix, the turned faces of the customer cache,
// the exact inverses, and the face a direction falls on with its coordinates.

#include "pavix_skybox/skybox/cube_face_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/support/text.h"

namespace {

using Kovo::LENGTH;
using namespace Pavix::SkyboxProcess::Private;

using Triple = std::array<double, 3>;

// Multiplies the homogeneous point (a, b, 0, 1) by a face matrix. The fourth component has to come
// out as exactly 1, so the first three are the direction as they stand and no division by it is
// needed.
Triple direction_of (const Kovo::Matrix<double> &face, const double &a, const double &b) {
  const Kovo::Vector<double> point = face * Kovo::Vector<double> (a, b, 0, 1);
  EXPECT_EQ (point[3], 1.0);
  return {point[0], point[1], point[2]};
}

// Hands one direction over in the three forms the lookup takes: its components, their magnitudes,
// and a vector with fourth component 0. The direction need not have unit length; (0, -3, 3) and
// (0, 0, 2) are looked up below as they are.
FACE_POSITION face_of (const Triple &d, const FACE_MATRICES &inverse) {
  return direction_to_face (DIRECTION {d[0], d[1], d[2]},
                            DIRECTION {std::fabs (d[0]), std::fabs (d[1]), std::fabs (d[2])},
                            Kovo::Vector<double> (d[0], d[1], d[2], 0), inverse);
}

// Each face's direction at (a, b), from the closed forms of the face planes.
Triple expected_direction (const LENGTH &face, const double &a, const double &b) {
  // On each face one component is fixed at 1 or -1 and the other two run from -1 to 1 as a and b
  // run from 0 to 1. Face 0 at (0.25, 0.5) gives (2 * 0.5 - 1, 1 - 2 * 0.25, 1) = (0, 0.5, 1).
  switch (face) {
    case 0: return {2 * b - 1, 1 - 2 * a, 1};
    case 1: return {1, 1 - 2 * a, 1 - 2 * b};
    case 2: return {1 - 2 * a, -1, 1 - 2 * b};
    case 3: return {-1, 2 * a - 1, 1 - 2 * b};
    case 4: return {2 * a - 1, 1, 1 - 2 * b};
    default: return {1 - 2 * b, 1 - 2 * a, -1};
  }
}

TEST (CubeFaceGeometry, EveryFaceCarriesItsPixelsOntoItsPlane) {
  const FACE_MATRICES faces = compute_face_matrices ();
  // The sample coordinates are sums of powers of two, so products such as 2 * 0.8125 - 1 = 0.625
  // carry no rounding and the doubles can be compared for equality.
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    for (const double a : {0.125, 0.5, 0.8125})
      for (const double b : {0.0625, 0.375, 0.9375})
        EXPECT_EQ (direction_of (faces[face], a, b), expected_direction (face, a, b))
            << "face " << face << " at " << a << ", " << b;
  // The first pixel of a 2048-pixel top face, and the centre of the front face
  // looking at the middle of the panorama.
  EXPECT_EQ (direction_of (faces[0], 0.5 / 2048, 0.5 / 2048), (Triple {-0.99951171875, 0.99951171875, 1}));
  EXPECT_EQ (direction_of (faces[2], 0.5, 0.5), (Triple {0, -1, 0}));
}

TEST (CubeFaceGeometry, TheCustomerCacheTurnsOnlyItsTopAndBottomFaces) {
  const FACE_MATRICES faces = compute_face_matrices ();
  const NDS_mSkyboxTextureMatrix turned = compute_suffixed_face_matrices ();
  const char *const suffixes[CUBE_FACES] = {"_u", "_r", "_f", "_l", "_b", "_d"};
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    EXPECT_EQ (kovo_test::text_of (turned.mFaceSuffix[face]), suffixes[face]) << face;
  // One point worked by hand shows the turn: the plain top face looks along (0, 0.5, 1) at (0.25,
  // 0.5), while the turned one looks along (0.5, 0, 1), which the plain face shows at (0.5, 0.75).
  EXPECT_EQ (direction_of (turned.mFaceMatrix[0], 0.25, 0.5), (Triple {0.5, 0, 1}));
  EXPECT_EQ (direction_of (faces[0], 0.25, 0.5), (Triple {0, 0.5, 1}));
  for (const double a : {0.125, 0.5, 0.8125})
    for (const double b : {0.0625, 0.375, 0.9375}) {
      // Top and bottom turn by a quarter in opposite senses: (a, b) reads the plain top at (b, 1 -
      // a) but the plain bottom at (1 - b, a). Using one rule for both would leave one of them
      // half a turn out.
      EXPECT_EQ (direction_of (turned.mFaceMatrix[0], a, b), direction_of (faces[0], b, 1 - a));
      EXPECT_EQ (direction_of (turned.mFaceMatrix[5], a, b), direction_of (faces[5], 1 - b, a));
      for (LENGTH face = 1; face < 5; face++)
        EXPECT_EQ (direction_of (turned.mFaceMatrix[face], a, b), direction_of (faces[face], a, b));
    }
}

TEST (CubeFaceGeometry, TheInversesAreExact) {
  // Of each face's three rows the first yields a, the second b, and the third is 0 on the face's
  // plane. For face 0 the direction (0, 0.5, 1) gives a = -0.25 + 0.5 = 0.25, b = 0 + 0.5 = 0.5
  // and 0.5 - 0.5 = 0.
  const double rows[CUBE_FACES][3][4] = {
      {{0, -0.5, 0, 0.5}, {0.5, 0, 0, 0.5}, {0, 0, 0.5, -0.5}},
      {{0, -0.5, 0, 0.5}, {0, 0, -0.5, 0.5}, {0.5, 0, 0, -0.5}},
      {{-0.5, 0, 0, 0.5}, {0, 0, -0.5, 0.5}, {0, -0.5, 0, -0.5}},
      {{0, 0.5, 0, 0.5}, {0, 0, -0.5, 0.5}, {-0.5, 0, 0, -0.5}},
      {{0.5, 0, 0, 0.5}, {0, 0, -0.5, 0.5}, {0, 0.5, 0, -0.5}},
      {{0, -0.5, 0, 0.5}, {-0.5, 0, 0, 0.5}, {0, 0, -0.5, -0.5}},
  };
  const FACE_MATRICES inverse = compute_inverse_face_matrices ();
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    for (LENGTH y = 0; y < 4; y++)
      for (LENGTH x = 0; x < 4; x++) {
        // The table leaves out the fourth row, which is 0, 0, 0, 1 for each face.
        const double expected = y < 3 ? rows[face][y][x] : (x == 3 ? 1 : 0);
        // +0 and -0 alike: the inverse's zeros carry the signs of its cofactors.
        EXPECT_TRUE (inverse[face].get (y, x) == expected) << "face " << face << " (" << y << ", " << x << ")";
      }
}

TEST (CubeFaceGeometry, ADirectionFindsItsFaceWithTiesToXThenY) {
  struct Case {
    Triple mDirection;
    LENGTH mFace;
    double mA;
    double mB;
  };
  // Ties at work: (1, 1, 1) goes to x and face 1, and (0, -3, 3) goes to y and face 2, where
  // dividing by 3 gives b = (1 - 1) / 2 = 0. The zero direction ties on all axes; its -0.0 counts
  // as not negative, so it lands on the centre of face 1 and not on face 3.
  const Case cases[] = {
      {{1, 1, 0}, 1, 0, 0.5},       {{-1, 1, 0}, 3, 1, 0.5},    {{0, 1, 1}, 4, 0.5, 0},
      {{0, 0, -1}, 5, 0.5, 0.5},    {{1, 1, 1}, 1, 0, 0},       {{0, -3, 3}, 2, 0.5, 0},
      {{0, 0, 2}, 0, 0.5, 0.5},     {{-0.0, 0, 0}, 1, 0.5, 0.5},
  };
  const FACE_MATRICES inverse = compute_inverse_face_matrices ();
  for (const Case &c : cases) {
    const FACE_POSITION found = face_of (c.mDirection, inverse);
    EXPECT_EQ (found.mFace, c.mFace) << c.mDirection[0] << " " << c.mDirection[1] << " " << c.mDirection[2];
    EXPECT_DOUBLE_EQ (found.mCoordinates[0], c.mA) << c.mDirection[0] << " " << c.mDirection[1];
    EXPECT_DOUBLE_EQ (found.mCoordinates[1], c.mB) << c.mDirection[0] << " " << c.mDirection[1];
  }
  // No tie here: y dominates, and dividing by 0.9 leaves x = 2/9 and z = 1/3, so a = (1 - 2/9) / 2
  // = 7/18 and b = (1 - 1/3) / 2 = 1/3. Neither is exact in binary, hence the tolerance.
  const FACE_POSITION front = face_of ({0.2, -0.9, 0.3}, inverse);
  EXPECT_EQ (front.mFace, 2);
  EXPECT_NEAR (front.mCoordinates[0], 7.0 / 18, 1e-15);
  EXPECT_NEAR (front.mCoordinates[1], 1.0 / 3, 1e-15);
}

// Every pixel of every face comes back to its own face and position; just
// beyond each edge lies the neighbour the face layout gives.
TEST (CubeFaceGeometry, FacePixelsComeBackAndEdgesLeadToTheirNeighbours) {
  const FACE_MATRICES faces = compute_face_matrices ();
  const FACE_MATRICES inverse = compute_inverse_face_matrices ();
  constexpr LENGTH SIDE = 16;
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    for (LENGTH y = 0; y < SIDE; y++)
      for (LENGTH x = 0; x < SIDE; x++) {
        const double a = (x + 0.5) / SIDE;
        const double b = (y + 0.5) / SIDE;
        const FACE_POSITION found = face_of (direction_of (faces[face], a, b), inverse);
        // Coordinates on a wrong face would mean nothing, so a wrong face stops the test here.
        // Pixel centres stay at least 1/32 inside the edges, which keeps ties out of the result.
        ASSERT_EQ (found.mFace, face) << x << ", " << y;
        EXPECT_NEAR (found.mCoordinates[0], a, 1e-12);
        EXPECT_NEAR (found.mCoordinates[1], b, 1e-12);
      }
  // Beyond row 0, the last row, column 0 and the last column.
  const LENGTH neighbours[CUBE_FACES][4] = {{3, 1, 4, 2}, {0, 5, 4, 2}, {0, 5, 1, 3},
                                            {0, 5, 2, 4}, {0, 5, 3, 1}, {1, 3, 4, 2}};
  const NDS_mSkyboxTextureMatrix turned = compute_suffixed_face_matrices ();
  // These rows are the plain ones reordered by the quarter turns. Beyond row 0 the turned top at
  // (0.5, -0.001) is the plain top at (-0.001, 0.5), past its column 0, where face 4 lies.
  const LENGTH turned_neighbours[2][4] = {{4, 2, 1, 3}, {2, 4, 1, 3}};
  // A small step past an edge lifts one component just over the fixed one: face 2 at a = -0.001
  // looks along (1.002, -1, 0), so x wins and face 1 is found.
  constexpr double OUT = 1e-3;
  const double beyond[4][2] = {{0.5, -OUT}, {0.5, 1 + OUT}, {-OUT, 0.5}, {1 + OUT, 0.5}};
  for (LENGTH edge = 0; edge < 4; edge++) {
    for (LENGTH face = 0; face < CUBE_FACES; face++)
      EXPECT_EQ (face_of (direction_of (faces[face], beyond[edge][0], beyond[edge][1]), inverse).mFace,
                 neighbours[face][edge])
          << "face " << face << " edge " << edge;
    EXPECT_EQ (face_of (direction_of (turned.mFaceMatrix[0], beyond[edge][0], beyond[edge][1]), inverse).mFace,
               turned_neighbours[0][edge])
        << "turned top, edge " << edge;
    EXPECT_EQ (face_of (direction_of (turned.mFaceMatrix[5], beyond[edge][0], beyond[edge][1]), inverse).mFace,
               turned_neighbours[1][edge])
        << "turned bottom, edge " << edge;
  }
}

}  // namespace
