#pragma once
// The room as a triangle mesh and a floor plan drawn over it: the Wavefront
// OBJ text of every face of the Room, and the option file that names that
// mesh, sets the heights and the cell width of a free-space grid and draws
// the floor polygons whose cells the grid holds.
//
// Both texts are in the file frame, whose second axis points up: a room point
// (x, y, z), z up, is written as (x, z, y).
//
// The grid takes each cell whose centre lies in a polygon and puts the cell's
// points at its lower corner, at whole multiples of the cell width. Every
// polygon corner therefore lies on a cell border: no cell centre sits on a
// polygon's side, and a polygon side says exactly which column or row of
// points is the last one in. Since the room is shifted by Room::OFFSET, no
// point lies on a wall.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "room.h"

namespace Pavix::SampleProject {

// A room point in the file frame.
inline std::array<double, 3> file_frame (const double (&point)[3]) { return {point[0], point[2], point[1]}; }

// The OBJ text of the room: every face cut into subdivisions x subdivisions
// rectangles, each two triangles, "v x y z" lines of the face's own grid
// points followed by its "f a b c" lines (1-based, counting every vertex
// written before). Faces share no vertex. Each triangle turns counter-
// clockwise in the file frame seen from the side its face's normal points
// to, so a viewer shows the sides facing the room's free space.
// number gives a double's text.
template <class NUMBER>
std::string room_obj (const Room &room, const std::int64_t &subdivisions, const NUMBER &number) {
  const std::int64_t n = subdivisions;
  std::string ret;
  std::int64_t written = 0;
  for (const Face &face : room.faces ()) {
    const int u = face.mAxis == 0 ? 1 : 0;
    const int v = face.mAxis == 2 ? 1 : 2;
    // Grid point (i, j) of the face, i along u, j along v; the far border is
    // the face's own bound, not a sum that could miss it.
    const auto corner = [&] (const std::int64_t &i, const std::int64_t &j) {
      double point[3];
      point[face.mAxis] = face.mAt;
      point[u] = i == n ? face.mHigh[u] : face.mLow[u] + (face.mHigh[u] - face.mLow[u]) * double (i) / double (n);
      point[v] = j == n ? face.mHigh[v] : face.mLow[v] + (face.mHigh[v] - face.mLow[v]) * double (j) / double (n);
      return file_frame (point);
    };
    for (std::int64_t j = 0; j <= n; j++)
      for (std::int64_t i = 0; i <= n; i++) {
        const std::array<double, 3> p = corner (i, j);
        ret += "v " + number (p[0]) + " " + number (p[1]) + " " + number (p[2]) + "\n";
      }
    // The turn of (i, j), (i + 1, j), (i + 1, j + 1) against the normal, both in the file frame.
    const std::array<double, 3> a = corner (0, 0), b = corner (1, 0), c = corner (1, 1);
    const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double cross[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const double normal[3] = {face.mNormal[0], face.mNormal[1], face.mNormal[2]};
    const std::array<double, 3> towards = file_frame (normal);
    const bool along = cross[0] * towards[0] + cross[1] * towards[1] + cross[2] * towards[2] > 0;
    const auto index = [&] (const std::int64_t &i, const std::int64_t &j) {
      return std::to_string (written + j * (n + 1) + i + 1);
    };
    const auto triangle = [&] (const std::string &p, const std::string &q, const std::string &r) {
      ret += along ? "f " + p + " " + q + " " + r + "\n" : "f " + p + " " + r + " " + q + "\n";
    };
    for (std::int64_t j = 0; j < n; j++)
      for (std::int64_t i = 0; i < n; i++) {
        triangle (index (i, j), index (i + 1, j), index (i + 1, j + 1));
        triangle (index (i, j), index (i + 1, j + 1), index (i, j + 1));
      }
    written += (n + 1) * (n + 1);
  }
  return ret;
}

// The numbers of the option file and its three floor polygons, corners on
// the floor as (x, y) of the room frame, counter-clockwise seen from above.
struct FloorPlan {
  double mVoxelWidth;
  double mGroundHeight;
  double mCameraHeight;
  double mDistanceLimit;
  std::vector<std::vector<std::array<double, 2>>> mPolygons;
};

// The cell width, 10 cm: the inner wall is one cell thick, the door nine
// cells wide. The grid's lower points are 20 cm above the floor, below the
// box's top, so the box is walled off; its upper points at 1.5 m, below the
// door's lintel, so the door links the room's two halves. A kept point's
// distance is 0, so any positive limit keeps the largest linked group.
// written gives the double that a written number reads back as.
//
// The polygons, kept about 25 cm (more than two cells) inside the room
// except where said:
//   an L: a band along the front wall, across the whole room, up to half a
//     metre past the door, and an arm up the left side, over the box. Its
//     band crosses the inner wall, so the halves link only through the door;
//     its right end is the last column of points before the right-hand
//     outer wall, its side lying on the border just beyond that wall;
//   a band outside the room, beyond the right-hand wall from that border on,
//     as deep as the L's band: its points are the neighbours of the L's last
//     column across the wall and form a group of their own, walled off;
//   a diamond in the second half, over the top of the L's band, so that the
//     cells they share are drawn twice. Its half widths differ by one cell,
//     so its slanted sides pass through no cell centre.
template <class WRITTEN>
FloorPlan floor_plan (const Room &room, const WRITTEN &written) {
  constexpr double VOXEL = 0.1;
  constexpr double INSET = 0.25;
  FloorPlan ret;
  ret.mVoxelWidth = written (VOXEL);
  ret.mGroundHeight = written (Room::OFFSET + 0.2);
  ret.mCameraHeight = written (Room::OFFSET + 1.5);
  ret.mDistanceLimit = 10;
  // Cell borders by number: k is the border at k cell widths.
  const auto nearest = [&] (const double &metres) { return std::round (metres / VOXEL); };
  const double x0 = Room::OFFSET, y0 = Room::OFFSET;
  const double x1 = x0 + room.width (), y1 = y0 + room.depth ();
  const double left = nearest (x0 + INSET);
  const double front = nearest (y0 + INSET);
  const double back = nearest (y1 - INSET);
  // The border after the last column of points at or before the wall.
  const double beyond = std::floor (x1 / VOXEL) + 1;
  const double band = std::min (nearest (room.door_y () + Room::DOOR_WIDTH + 0.5), back - 3);
  const double arm = nearest (x0 + room.width () * 0.45);
  const double right = nearest (x1 - INSET);
  const double centre = nearest (x0 + room.width () * 0.72);
  const double wide = nearest (std::min (room.width () * 0.15, room.depth () * 0.2));
  const double across = std::max (2.0, std::min ({wide, back - band, right - centre - 1}));
  const auto polygon = [&] (std::initializer_list<std::array<double, 2>> corners) {
    std::vector<std::array<double, 2>> ret;
    for (const auto &corner : corners)
      ret.push_back ({written (corner[0] * VOXEL), written (corner[1] * VOXEL)});
    return ret;
  };
  ret.mPolygons.push_back (
      polygon ({{left, front}, {beyond, front}, {beyond, band}, {arm, band}, {arm, back}, {left, back}}));
  ret.mPolygons.push_back (polygon ({{beyond, front}, {beyond + 8, front}, {beyond + 8, band}, {beyond, band}}));
  ret.mPolygons.push_back (polygon (
      {{centre, band - across}, {centre + across + 1, band}, {centre, band + across}, {centre - across - 1, band}}));
  return ret;
}

// The option file of the plan, its polygons' corners on the floor
// (Room::OFFSET high) in the file frame. obj_file names the mesh inside
// "extras/"; number gives a double's text.
template <class NUMBER>
std::string option_json (const FloorPlan &plan, const std::string &obj_file, const NUMBER &number) {
  std::string ret = "{\n  \"camera_height\": " + number (plan.mCameraHeight) +
                    ",\n  \"ground_height\": " + number (plan.mGroundHeight) +
                    ",\n  \"voxel_width\": " + number (plan.mVoxelWidth) +
                    ",\n  \"distance_limit\": " + number (plan.mDistanceLimit) + ",\n  \"obj_file\": \"" + obj_file +
                    "\",\n  \"polygon\": [";
  for (std::size_t p = 0; p < plan.mPolygons.size (); p++) {
    ret += p == 0 ? "\n    {\"triangle\": [" : ",\n    {\"triangle\": [";
    for (std::size_t k = 0; k < plan.mPolygons[p].size (); k++) {
      const double point[3] = {plan.mPolygons[p][k][0], plan.mPolygons[p][k][1], Room::OFFSET};
      const std::array<double, 3> at = file_frame (point);
      ret += std::string (k == 0 ? "\n" : ",\n") + "      {\"position\": {\"x\": " + number (at[0]) +
             ", \"y\": " + number (at[1]) + ", \"z\": " + number (at[2]) + "}}";
    }
    ret += "\n    ]}";
  }
  ret += "\n  ]\n}\n";
  return ret;
}

}  // namespace Pavix::SampleProject
