#pragma once
// Room: the synthetic scene of the sample project. A rectangular room of
// W x D x H with a floor, four outer walls, an inner wall across x = W / 2
// with a door in it, and a low box; every surface is an axis-aligned
// rectangle of its own clear colour (the floor a checker of two), so that a
// panorama rendered from it and a point cloud sampled on it agree, and a
// cover coloured from the panoramas shows where each point came from.
//
// The whole room is shifted by OFFSET on every axis so that no wall, no
// floor and no standpoint lies on a rounding boundary of the free-space grid.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Pavix::SampleProject {

struct Colour {
  unsigned char mB;
  unsigned char mG;
  unsigned char mR;
};

// One face: the plane mAxis = mAt, bounded by [mLow, mHigh] on the other two
// axes (indexed by axis, the plane's own axis ignored); mNormal points into
// the room's free space.
struct Face {
  int mAxis;
  double mAt;
  double mLow[3];
  double mHigh[3];
  float mNormal[3];
  Colour mColour;
  bool mChecker;
};

struct Hit {
  double mDistance = std::numeric_limits<double>::infinity ();
  const Face *mFace = nullptr;
  double mPoint[3] = {0, 0, 0};
};

// splitmix64: the same sequence on every platform and standard library.
class Random {
 public:
  explicit Random (const std::uint64_t &seed) : mState (seed) {}

  std::uint64_t next () {
    mState += 0X9E3779B97F4A7C15ULL;
    std::uint64_t z = mState;
    z = (z ^ (z >> 30)) * 0XBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0X94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1), 53 bits.
  double unit () { return double (next () >> 11) * (1.0 / 9007199254740992.0); }

 private:
  std::uint64_t mState;
};

class Room {
 public:
  static constexpr double OFFSET = 0.013;
  static constexpr double WALL_HALF = 0.05;
  static constexpr double DOOR_WIDTH = 0.9;
  static constexpr double DOOR_HEIGHT = 2.1;
  static constexpr double BOX_HEIGHT = 0.45;
  static constexpr double CHECKER = 0.6;
  // Seen where a ray leaves the room (there is no ceiling).
  static constexpr Colour SKY = {235, 206, 135};

  Room (const double &width, const double &depth, const double &height)
      : mWidth (width), mDepth (depth), mHeight (height) {
    const double o = OFFSET;
    const double x0 = o, x1 = o + width, y0 = o, y1 = o + depth, z0 = o, z1 = o + height;
    // Floor: a checker of light grey and dark blue.
    add (2, z0, x0, x1, y0, y1, 0, 0, 1, {200, 200, 200}, true);
    // Outer walls: red, green, blue, yellow.
    add (0, x0, y0, y1, z0, z1, 1, 0, 0, {40, 40, 220}, false);
    add (0, x1, y0, y1, z0, z1, -1, 0, 0, {40, 200, 40}, false);
    add (1, y0, x0, x1, z0, z1, 0, 1, 0, {220, 60, 40}, false);
    add (1, y1, x0, x1, z0, z1, 0, -1, 0, {40, 220, 230}, false);
    // Inner wall across the room, door at a third of the depth.
    const double xw = wall_x ();
    const double d0 = door_y ();
    const double d1 = d0 + DOOR_WIDTH;
    const double dz = z0 + DOOR_HEIGHT;
    for (const double side : {-1.0, 1.0}) {
      const double at = xw + side * WALL_HALF;
      const Colour c = side < 0 ? Colour {200, 40, 200} : Colour {20, 130, 250};
      add (0, at, y0, d0, z0, z1, float (side), 0, 0, c, false);
      add (0, at, d1, y1, z0, z1, float (side), 0, 0, c, false);
      add (0, at, d0, d1, dz, z1, float (side), 0, 0, c, false);
    }
    // Door jambs and lintel: white.
    add (1, d0, xw - WALL_HALF, xw + WALL_HALF, z0, dz, 0, 1, 0, {250, 250, 250}, false);
    add (1, d1, xw - WALL_HALF, xw + WALL_HALF, z0, dz, 0, -1, 0, {250, 250, 250}, false);
    add (2, dz, xw - WALL_HALF, xw + WALL_HALF, d0, d1, 0, 0, -1, {250, 250, 250}, false);
    // Low box in the first half: an orange top over brown sides.
    mBox[0][0] = o + width * 0.18;
    mBox[0][1] = mBox[0][0] + 0.8;
    mBox[1][0] = o + depth * 0.62;
    mBox[1][1] = mBox[1][0] + 0.6;
    const double bx0 = mBox[0][0], bx1 = mBox[0][1], by0 = mBox[1][0], by1 = mBox[1][1];
    const double bz = z0 + BOX_HEIGHT;
    add (2, bz, bx0, bx1, by0, by1, 0, 0, 1, {0, 140, 255}, false);
    add (0, bx0, by0, by1, z0, bz, -1, 0, 0, {30, 60, 110}, false);
    add (0, bx1, by0, by1, z0, bz, 1, 0, 0, {30, 60, 110}, false);
    add (1, by0, bx0, bx1, z0, bz, 0, -1, 0, {30, 60, 110}, false);
    add (1, by1, bx0, bx1, z0, bz, 0, 1, 0, {30, 60, 110}, false);
  }

  double width () const { return mWidth; }
  double depth () const { return mDepth; }
  double height () const { return mHeight; }
  double wall_x () const { return OFFSET + mWidth * 0.5; }
  double door_y () const { return OFFSET + mDepth / 3; }
  const std::vector<Face> &faces () const { return mFaces; }

  static double area (const Face &face) {
    double ret = 1;
    for (int a = 0; a < 3; a++)
      if (a != face.mAxis)
        ret *= face.mHigh[a] - face.mLow[a];
    return ret;
  }

  // The colour of a point on a face; the floor's checker by its square.
  static Colour colour (const Face &face, const double (&point)[3]) {
    if (!face.mChecker)
      return face.mColour;
    const long long column = (long long) std::floor ((point[0] - OFFSET) / CHECKER);
    const long long row = (long long) std::floor ((point[1] - OFFSET) / CHECKER);
    return ((column + row) & 1) == 0 ? face.mColour : Colour {90, 40, 20};
  }

  // The nearest face that the ray from origin along direction meets at a
  // distance in (near, far).
  Hit cast (const double (&origin)[3], const double (&direction)[3], const double &near, const double &far) const {
    Hit ret;
    ret.mDistance = far;
    for (const Face &face : mFaces) {
      const double step = direction[face.mAxis];
      if (step == 0)
        continue;
      const double t = (face.mAt - origin[face.mAxis]) / step;
      if (!(t > near && t < ret.mDistance))
        continue;
      double point[3];
      bool inside = true;
      for (int a = 0; a < 3; a++) {
        point[a] = a == face.mAxis ? face.mAt : origin[a] + t * direction[a];
        if (a != face.mAxis && (point[a] < face.mLow[a] || point[a] > face.mHigh[a]))
          inside = false;
      }
      if (!inside)
        continue;
      ret.mDistance = t;
      ret.mFace = &face;
      for (int a = 0; a < 3; a++)
        ret.mPoint[a] = point[a];
    }
    return ret;
  }

  // Whether a point lies inside the inner wall's slab (its door opening and
  // the opening's sides excluded) or inside the box: no surface point there
  // can be seen, such as the floor under either.
  bool solid (const double (&point)[3]) const {
    const double x = point[0], y = point[1], z = point[2];
    const double z0 = OFFSET;
    const double xw = wall_x ();
    const double d0 = door_y ();
    const bool door = y >= d0 && y <= d0 + DOOR_WIDTH && z >= z0 && z <= z0 + DOOR_HEIGHT;
    if (x > xw - WALL_HALF && x < xw + WALL_HALF && z < z0 + mHeight && !door)
      return true;
    return x > mBox[0][0] && x < mBox[0][1] && y > mBox[1][0] && y < mBox[1][1] && z >= z0 && z < z0 + BOX_HEIGHT;
  }

  // Whether the straight segment between two points meets no face.
  bool sees (const double (&a)[3], const double (&b)[3]) const {
    const double direction[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return cast (a, direction, 1e-9, 1 - 1e-9).mFace == nullptr;
  }

 private:
  // The plane's axis and position, the bounds of the other two axes in axis
  // order, the normal and the colour.
  void add (const int &axis, const double &at, const double &l1, const double &h1, const double &l2, const double &h2,
            const float &nx, const float &ny, const float &nz, const Colour &colour, const bool &checker) {
    Face face {axis, at, {0, 0, 0}, {0, 0, 0}, {nx, ny, nz}, colour, checker};
    const int u = axis == 0 ? 1 : 0;
    const int v = axis == 2 ? 1 : 2;
    face.mLow[u] = l1;
    face.mHigh[u] = h1;
    face.mLow[v] = l2;
    face.mHigh[v] = h2;
    mFaces.push_back (face);
  }

  double mWidth;
  double mDepth;
  double mHeight;
  // The box's x and y ranges.
  double mBox[2][2];
  std::vector<Face> mFaces;
};

}  // namespace Pavix::SampleProject
