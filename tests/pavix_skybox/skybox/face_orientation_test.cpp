// The orientation of the cube faces, the fault that matters most: on a
// panorama whose colour encodes each pixel's viewing direction, every face
// pixel shows its own direction, falls on its own face at its own position,
// and the faces meet without a seam; on real photographs the colours across
// every face edge differ no more than those between neighbouring pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/sampler_rows.h"
#include "pavix_skybox/skybox/cube_face_geometry.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/panorama_writer.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;
using namespace Pavix::SkyboxProcess::Private;
using Triple = std::array<double, 3>;

constexpr LENGTH SIDE = 32;

// Each channel one component of the unit direction of the pixel's centre.
unsigned char encode (const double &component) { return (unsigned char) std::lround (127.5 + 127.5 * component); }
double decode (const unsigned char &channel) { return (double (channel) - 127.5) / 127.5; }

void make_direction_panorama (SAMPLER_IMAGE &image, const LENGTH &width) {
  image.load_data ({width, width / 2});
  for (LENGTH y = 0; y < width / 2; y++)
    for (LENGTH x = 0; x < width; x++) {
      const auto d = Pavix::ConsistencyProc::compute_uv_to_direction (
          Pavix::ConsistencyProc::compute_pixel_to_uv (x, y, {width, width / 2}));
      image.get (x, y) = SAMPLER_PIXEL {encode (d[0]), encode (d[1]), encode (d[2])};
    }
}

Triple unit (const Triple &d) {
  const double length = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return {d[0] / length, d[1] / length, d[2] / length};
}

// The layout of the cube, written out here on its own so that the suite
// checks the faces against it and not against the matrices under test: the
// direction the pixel of a face at (a, b) looks along (top +z, +x, -y, -x,
// +y, bottom -z; the sides upright, following each other left to right)...
Triple direction_at (const LENGTH &face, const double &a, const double &b) {
  switch (face) {
    case 0: return unit ({2 * b - 1, 1 - 2 * a, 1});
    case 1: return unit ({1, 1 - 2 * a, 1 - 2 * b});
    case 2: return unit ({1 - 2 * a, -1, 1 - 2 * b});
    case 3: return unit ({-1, 2 * a - 1, 1 - 2 * b});
    case 4: return unit ({2 * a - 1, 1, 1 - 2 * b});
    default: return unit ({1 - 2 * b, 1 - 2 * a, -1});
  }
}

// ... and the face and position a direction falls on.
struct Position {
  LENGTH mFace;
  double mA;
  double mB;
};

Position face_of (const Triple &d) {
  const double ax = std::fabs (d[0]);
  const double ay = std::fabs (d[1]);
  const double az = std::fabs (d[2]);
  if (ax >= ay && ax >= az) {
    const double y = d[1] / ax;
    const double z = d[2] / ax;
    return d[0] >= 0 ? Position {1, (1 - y) / 2, (1 - z) / 2} : Position {3, (1 + y) / 2, (1 - z) / 2};
  }
  if (ay >= az) {
    const double x = d[0] / ay;
    const double z = d[2] / ay;
    return d[1] >= 0 ? Position {4, (1 + x) / 2, (1 - z) / 2} : Position {2, (1 - x) / 2, (1 - z) / 2};
  }
  const double x = d[0] / az;
  const double y = d[1] / az;
  return d[2] >= 0 ? Position {0, (1 - y) / 2, (1 + x) / 2} : Position {5, (1 - y) / 2, (1 - x) / 2};
}

// The faces as the writers make them, through the maps of the face matrices.
void sample_faces (Kovo::Buffer<SAMPLER_IMAGE, Kovo::ARGC<CUBE_FACES>> &faces, const SAMPLER_IMAGE &panorama,
                   const LENGTH &side) {
  const FACE_MATRICES matrices = compute_face_matrices ();
  FACE_MAPS maps;
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    compute_face_map (maps, face, side, matrices);
    sample_face (faces[face], panorama, maps[face], &Pavix::spherical_sampler_row);
  }
}

// The pixel just beyond each edge of each face: the face and pixel that the
// direction a small step past the edge falls on.
template <class VISIT>
void visit_seams (const LENGTH &side, VISIT &&visit) {
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    for (LENGTH i = 0; i < side; i++) {
      const double along = (double (i) + 0.5) / double (side);
      const double out = 0.5 / double (side);
      const double beyond[4][2] = {{along, -out}, {along, 1 + out}, {-out, along}, {1 + out, along}};
      const LENGTH inside[4][2] = {{i, 0}, {i, side - 1}, {0, i}, {side - 1, i}};
      for (LENGTH edge = 0; edge < 4; edge++) {
        const Position next = face_of (direction_at (face, beyond[edge][0], beyond[edge][1]));
        const LENGTH nx = std::min (side - 1, LENGTH (next.mA * double (side)));
        const LENGTH ny = std::min (side - 1, LENGTH (next.mB * double (side)));
        ASSERT_NE (next.mFace, face);
        visit (face, inside[edge][0], inside[edge][1], next.mFace, nx, ny);
      }
    }
}

int colour_distance (const SAMPLER_PIXEL &a, const SAMPLER_PIXEL &b) {
  int ret = 0;
  for (LENGTH k = 0; k < 3; k++)
    ret += std::abs (int (a[k]) - int (b[k]));
  return ret;
}

TEST (FaceOrientation, EveryFacePixelShowsItsOwnDirection) {
  SAMPLER_IMAGE panorama;
  make_direction_panorama (panorama, 1024);
  Kovo::Buffer<SAMPLER_IMAGE, Kovo::ARGC<CUBE_FACES>> faces;
  sample_faces (faces, panorama, SIDE);
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    for (LENGTH y = 0; y < SIDE; y++)
      for (LENGTH x = 0; x < SIDE; x++) {
        const double a = (double (x) + 0.5) / SIDE;
        const double b = (double (y) + 0.5) / SIDE;
        const SAMPLER_PIXEL &pixel = faces[face].get (x, y);
        const Triple shown = unit ({decode (pixel[0]), decode (pixel[1]), decode (pixel[2])});
        const Triple expected = direction_at (face, a, b);
        // The colours hold each component to 1/255: within half a face pixel.
        const double cosine = shown[0] * expected[0] + shown[1] * expected[1] + shown[2] * expected[2];
        ASSERT_GT (cosine, std::cos (0.5 * M_PI / 2 / SIDE)) << "face " << face << " (" << x << ", " << y << ")";
        const Position position = face_of (shown);
        // Pixels on an edge may show their neighbour's side of it.
        const bool on_edge = x == 0 || y == 0 || x == SIDE - 1 || y == SIDE - 1;
        if (!on_edge) {
          ASSERT_EQ (position.mFace, face) << "(" << x << ", " << y << ")";
          EXPECT_NEAR (position.mA * SIDE, a * SIDE, 1.0) << "face " << face;
          EXPECT_NEAR (position.mB * SIDE, b * SIDE, 1.0) << "face " << face;
        }
      }
  // Across every edge the neighbour's first pixel looks just one pixel on.
  visit_seams (SIDE, [&] (LENGTH face, LENGTH x, LENGTH y, LENGTH next, LENGTH nx, LENGTH ny) {
    const SAMPLER_PIXEL &here = faces[face].get (x, y);
    const SAMPLER_PIXEL &there = faces[next].get (nx, ny);
    const Triple a = unit ({decode (here[0]), decode (here[1]), decode (here[2])});
    const Triple b = unit ({decode (there[0]), decode (there[1]), decode (there[2])});
    const double angle = std::acos (std::min (1.0, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]));
    EXPECT_LT (angle, 2.5 * (M_PI / 2) / SIDE) << "face " << face << " (" << x << ", " << y << ") to " << next;
  });
}

TEST (FaceOrientation, RealPhotographsMeetWithoutASeam) {
  constexpr LENGTH PHOTO_SIDE = 256;
  for (const char *name : {"petra.jpg", "taj-mahal.jpg"}) {
    SAMPLER_IMAGE photo;
    photo.load_data_file (Kovo::String<char> ((std::string (PAVIX_PANORAMAS) + "/" + name).c_str ()));
    Kovo::Buffer<SAMPLER_IMAGE, Kovo::ARGC<CUBE_FACES>> faces;
    sample_faces (faces, photo, PHOTO_SIDE);
    // Neighbouring pixels inside the faces, for the scale of a step.
    double inside = 0;
    LENGTH inside_count = 0;
    for (LENGTH face = 0; face < CUBE_FACES; face++)
      for (LENGTH i = 0; i < PHOTO_SIDE; i++) {
        inside += colour_distance (faces[face].get (i, 0), faces[face].get (i, 1));
        inside += colour_distance (faces[face].get (0, i), faces[face].get (1, i));
        inside_count += 2;
      }
    double across = 0;
    LENGTH across_count = 0;
    visit_seams (PHOTO_SIDE, [&] (LENGTH face, LENGTH x, LENGTH y, LENGTH next, LENGTH nx, LENGTH ny) {
      across += colour_distance (faces[face].get (x, y), faces[next].get (nx, ny));
      across_count++;
    });
    EXPECT_LT (across / double (across_count), 1.5 * inside / double (inside_count) + 1) << name;
  }
}

}  // namespace
