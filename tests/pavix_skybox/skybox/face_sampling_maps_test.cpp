// The sampling maps: face pixels to panorama coordinates, panorama pixels to
// faces, the order of the faces around the horizon, and the pool's lines.

#include "pavix_skybox/skybox/face_sampling_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using namespace Pavix::SkyboxProcess::Private;

void expect_point (const SAMPLE_POINT &point, const double &u, const double &v) {
  EXPECT_NEAR (point[0], u, 1e-13);
  EXPECT_NEAR (point[1], v, 1e-13);
}

TEST (FaceSamplingMaps, FacePixelsLookAtTheirPanoramaPoints) {
  FACE_MAPS maps;
  kovo_test::StdoutCapture capture;
  compute_face_maps (maps, 3, 2, compute_face_matrices ());
  const std::string console = capture.text ();
  EXPECT_EQ (console.rfind ("async processing 6\ntime costs : ", 0), 0u) << console;
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    EXPECT_EQ (maps[face].width (), (Kovo::Array<LENGTH, Kovo::ARGC<2>> {2, 2}));
  expect_point (maps[0].get (0, 0), 0.875, 0.19591327601530);
  expect_point (maps[2].get (0, 0), 0.42620819117478, 0.36613976359938);
  expect_point (maps[5].get (0, 0), 0.125, 0.80408672398470);
  expect_point (maps[4].get (1, 1), 0.07379180882522, 0.63386023640062);
}

// From left to right the panorama shows faces 4, 1, 2, 3 and 4 again around
// the horizon, face 0 above and face 5 below.
TEST (FaceSamplingMaps, FaceCentresLieWhereThePanoramaShowsThem) {
  FACE_MAPS maps;
  const FACE_MATRICES matrices = compute_face_matrices ();
  const double centres[CUBE_FACES][2] = {{-1, 0}, {0.25, 0.5}, {0.5, 0.5}, {0.75, 0.5}, {0, 0.5}, {-1, 1}};
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    // An odd side puts a pixel centre at the face centre.
    compute_face_map (maps, face, 3, matrices);
    const SAMPLE_POINT &centre = maps[face].get (1, 1);
    if (centres[face][0] >= 0) {
      EXPECT_NEAR (std::fmod (centre[0], 1.0), centres[face][0], 1e-15) << face;
    }
    EXPECT_NEAR (centre[1], centres[face][1], 1e-15) << face;
  }
  // Just left of and above the panorama centre, on a face of 2048.
  compute_face_map (maps, 2, 2048, matrices);
  expect_point (maps[2].get (1023, 1023), 0.49992228763162, 0.49984457528177);
}

TEST (FaceSamplingMaps, PanoramaPixelsFindTheirFaces) {
  PANORAMA_MAP map;
  kovo_test::StdoutCapture capture;
  compute_panorama_map (map, 4, 4, 2, compute_inverse_face_matrices ());
  const std::string console = capture.text ();
  EXPECT_EQ (console.rfind ("async processing 1\ntime costs : ", 0), 0u) << console;
  const double low = (1 - 1 / std::sqrt (2.0)) / 2;
  const double high = (1 + 1 / std::sqrt (2.0)) / 2;
  const double row0[4][2] = {{low, high}, {high, high}, {high, low}, {low, low}};
  for (LENGTH x = 0; x < 4; x++) {
    EXPECT_EQ (map.get (x, 0).mFace, 0) << x;
    EXPECT_EQ (map.get (x, 1).mFace, 5) << x;
    EXPECT_NEAR (map.get (x, 0).mCoord[0], row0[x][0], 1e-12) << x;
    EXPECT_NEAR (map.get (x, 0).mCoord[1], row0[x][1], 1e-12) << x;
  }
}

// Rows split over the workers give the cells and points one worker gives.
TEST (FaceSamplingMaps, SplitRowsGiveTheSameMaps) {
  kovo_test::StdoutCapture capture;
  PANORAMA_MAP alone;
  PANORAMA_MAP split;
  compute_panorama_map (alone, 1, 64, 33, compute_inverse_face_matrices ());
  compute_panorama_map (split, 5, 64, 33, compute_inverse_face_matrices ());
  for (LENGTH y = 0; y < 33; y++)
    for (LENGTH x = 0; x < 64; x++) {
      ASSERT_EQ (split.get (x, y).mFace, alone.get (x, y).mFace);
      ASSERT_TRUE (split.get (x, y).mCoord == alone.get (x, y).mCoord);
    }
  FACE_MAPS one;
  FACE_MAPS several;
  compute_face_maps (one, 1, 37, compute_face_matrices ());
  compute_face_maps (several, 7, 37, compute_face_matrices ());
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    for (LENGTH y = 0; y < 37; y++)
      for (LENGTH x = 0; x < 37; x++)
        ASSERT_TRUE (several[face].get (x, y) == one[face].get (x, y));
}

TEST (FaceSamplingMaps, SizesAndThreadCountsThatCannotWork) {
  FACE_MAPS maps;
  const FACE_MATRICES matrices = compute_face_matrices ();
  compute_face_map (maps, 0, 0, matrices);
  EXPECT_EQ (maps[0].size (), 0);
  EXPECT_TRUE (kovo_test::fails_with ([&] { compute_face_map (maps, 1, -1, matrices); }, "cx_ >= 0"));
  kovo_test::StdoutCapture capture;
  EXPECT_TRUE (kovo_test::fails_with ([&] { compute_face_maps (maps, 0, 2, matrices); }, "count > 0"));
  PANORAMA_MAP map;
  EXPECT_TRUE (kovo_test::fails_with (
      [&] { compute_panorama_map (map, 1, 4, -2, compute_inverse_face_matrices ()); }, "cy_ >= 0"));
}

// A side that fails while a face's maps are made, with several workers on
// each face: the run ends with the failure, and no worker is left waiting
// for maps that were never made.
TEST (FaceSamplingMaps, MapsThatCannotBeMadeFailEveryWorker) {
  const FACE_MATRICES matrices = compute_face_matrices ();
  kovo_test::StdoutCapture capture;
  for (const __int64 threads : {2, 4, 15}) {
    FACE_MAPS maps;
    EXPECT_TRUE (kovo_test::fails_with ([&] { compute_face_maps (maps, threads, -3, matrices); }, "cx_ >= 0"))
        << threads;
  }
}

}  // namespace
