// pavix_sample_project <folder> [--points N] [--room W D H] [--extras <cover-folder>]
//                      [--skybox-type TYPE] [--panorama-width W] [--depthmap-width D] [--skybox-faces S]
//                      [--mesh-subdivisions N]
//
// Writes a small, coherent scan project of the synthetic room (room.h) into
// the folder, as the FinalFreeSpace, ImageROI18, Skybox and EasyFreeSpace processes read it:
//   data.json                         "skybox_type": TYPE (default SKYBOX_V7)
//   caches/split_data.json            FinalFreeSpace, Skybox and ImageROI18 enabled (FinalFreeSpace fed from
//                                     extras/ with --extras)
//   caches/panorama.json              the standpoints: ids, uuids, poses, pucks, visibles
//   caches/skybox.json                the same standpoints' uuids, groups and devices
//   caches/reconstruction/chunk.json  the chunk table of the point cloud
//   caches/reconstruction/final.bin   the point records, chunk by chunk, in the record store
//   caches/reimages/<uuid>.jpg        a 2048 x 1024 panorama of the room per standpoint
//   caches/images/<uuid>.jpg          the same panorama at W x W/2 (default 2048)
//   caches/depthmap_web/<uuid>.png    16-bit grey, D x D/2 (default 1024): millimetres from the camera to the
//                                     first hit along each panorama pixel's ray, 0 where it escapes
//   caches/skybox/<uuid>_skybox<f>.jpg  with --skybox-faces, cube faces f = 0 ... 5 of S x S cast from the room
//                                     as the processes map face pixels to panorama positions
//   extras/info.json, extras/final_freespace.png   copied from the cover folder (--extras)
//   extras/room.obj                   the room's faces, each cut into N x N rectangles of two triangles
//                                     (default N = 1), in the file frame whose second axis is up (room_mesh.h)
//   extras/option.json                the grid's heights, cell width and distance limit, the mesh's name and
//                                     three floor polygons over and beside the room, in the same frame
//   extras/images/<uuid>.jpg          the same file as caches/images/<uuid>.jpg, which ImageROI18 repairs
//                                     into caches/images/
//   extras/image-ROI.json             per standpoint its panorama's size and the rectangles to repair in it:
//                                     corners, edges, a single pixel, the nadir, or none (image_roi.h)
// Everything follows from the arguments and a fixed seed: two runs write the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/image/image.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/stream/number_parse.h"
#include "kovo/stream/number_text.h"
#include "pavix_common/consistency_geometry_proc.h"
#include "pavix_common/database_lite.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/skybox/cube_face_geometry.h"
#include "image_roi.h"
#include "room.h"
#include "room_mesh.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::LENGTH;
using Pavix::SampleProject::Colour;
using Pavix::SampleProject::Random;
using Pavix::SampleProject::Room;

// The record of caches/reconstruction/final.bin: 32 bytes, alignment 8.
struct PointRecord {
  std::int64_t mPanoramaIndex;
  float mPosition[3];
  float mNormal[3];
};
static_assert (sizeof (PointRecord) == 32 && alignof (PointRecord) == 8);

constexpr std::uint64_t SEED = 0X5A3D1E0F2B4C6A79ULL;
constexpr LENGTH PANORAMA_WIDTH = 2048;
constexpr LENGTH MOST_PANORAMA_WIDTH = 16384;
// Half the processes' panorama width, so that they resize the depth maps they read.
constexpr LENGTH DEPTHMAP_WIDTH = 1024;
constexpr LENGTH MOST_FACE_SIDE = 8192;
// 38 N^2 triangles: 162 gives about a million, 256 about two and a half.
constexpr LENGTH MOST_MESH_SUBDIVISIONS = 256;
constexpr char MESH_NAME[] = "room.obj";
constexpr __int64 JPEG_QUALITY = 95;
// The save takes a PNG's compression level times ten: level 6.
constexpr __int64 PNG_QUALITY = 60;
// The free-space grid's cell: standpoints sit near cell centres, never on a border.
constexpr double GRID = 0.36;
constexpr double CAMERA_HEIGHT = 1.6;
// Side of the square chunks of the chunk table, on x and y.
constexpr double CHUNK_WIDTH = 2.0;

struct Options {
  std::string mFolder;
  LENGTH mPoints = 200000;
  double mRoom[3] = {8, 6, 3};
  std::string mExtras;
  std::string mSkyboxType = "SKYBOX_V7";
  LENGTH mPanoramaWidth = PANORAMA_WIDTH;
  LENGTH mDepthmapWidth = DEPTHMAP_WIDTH;
  // 0: no cube faces are written.
  LENGTH mFaceSide = 0;
  LENGTH mMeshSubdivisions = 1;
};

struct Standpoint {
  std::int64_t mId;
  std::string mUuid;
  double mRotation[4];
  double mCamera[3];
  double mPuck[3];
  std::int64_t mDevice;
  std::int64_t mSubDevice;
  std::vector<std::int64_t> mVisibles;
};

struct Chunk {
  std::string mNode;
  double mCenter[3];
  double mBound[3][2];
  LENGTH mBegin;
  LENGTH mLength;
};

Kovo::String<char> kovo_text (const std::string &text) { return Kovo::String<char> (text.c_str ()); }

// Doubles at 13 significant digits, the precision of the framework's text
// writer, and integers, as NumberText writes them.
constexpr LENGTH PRECISION = 13;

std::string number (const double &value) {
  char digits[64] = {};
  LENGTH first = 64;
  Kovo::NumberText<char>::compute_write_number (
      value, PRECISION, Kovo::Buffer<char, ARGC<-5>> (ARGVP0, reinterpret_cast<char (*)[]> (&digits), 64), first);
  return std::string (&digits[first], std::size_t (64 - first));
}

std::string number (const std::int64_t &value) {
  char digits[32] = {};
  LENGTH first = 32;
  Kovo::NumberText<char>::compute_write_number (
      __int64 (value), Kovo::Buffer<char, ARGC<-5>> (ARGVP0, reinterpret_cast<char (*)[]> (&digits), 32), first);
  return std::string (&digits[first], std::size_t (32 - first));
}

// The double that the framework's reader makes of the text of value (its
// decimal conversion is good to about 14 digits, not correctly rounded).
// Every number that reaches a file and is used again goes through this
// first, so the generator renders and samples with exactly what the
// processes will read; the text of that double is the text it came from.
double written (const double &value) {
  const std::string text = number (value);
  Kovo::String<unsigned char> bytes (LENGTH (text.size ()));
  for (std::size_t i = 0; i < text.size (); i++)
    bytes.get (LENGTH (i)) = (unsigned char) (text[i]);
  const double ret = Kovo::text_to_double (bytes);
  if (number (ret) != text)
    throw std::logic_error ("the text of " + text + " does not read back");
  return ret;
}

void save_text (const std::string &path, const std::string &text) {
  const Kovo::Buffer<unsigned char, ARGC<-4>> buffer (
      ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), LENGTH (text.size ()));
  Kovo::FileSystemProc::save_file (kovo_text (path), buffer);
}

void copy_file (const std::string &from, const std::string &to) {
  const auto data = Kovo::FileSystemProc::load_file (kovo_text (from));
  Kovo::FileSystemProc::save_file (kovo_text (to),
                                   Kovo::Buffer<unsigned char, ARGC<-4>> (ARGVP0, &data.self (), data.size ()));
}

std::string uuid_of (Random &random) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string ret;
  for (int i = 0; i < 32; i++) {
    if (i == 8 || i == 12 || i == 16 || i == 20)
      ret += '-';
    ret += HEX[random.next () >> 60];
  }
  return ret;
}

// A coordinate on the grid's cell centres (plus the room's offset), kept
// half a metre inside the room.
double snap (const double &fraction, const double &size) {
  const double position = std::clamp (fraction * size, 0.5, size - 0.5);
  return written (Room::OFFSET + std::round (position / GRID) * GRID);
}

// Four standpoints, two on each side of the inner wall, each turned its own
// way so that a wrong pose shows; a standpoint lists those it sees directly.
std::vector<Standpoint> make_standpoints (const Room &room, Random &random) {
  const double PLACES[4][3] = {{0.3, 0.25, 0}, {0.15, 0.85, 90}, {0.75, 0.3, 210}, {0.7, 0.8, 315}};
  std::vector<Standpoint> ret;
  for (int i = 0; i < 4; i++) {
    Standpoint standpoint;
    standpoint.mId = 100 + 7 * i;
    standpoint.mUuid = uuid_of (random);
    const double half_angle = PLACES[i][2] * 3.14159265358979323846 / 360;
    standpoint.mRotation[0] = 0;
    standpoint.mRotation[1] = 0;
    // Not quite of unit length once written; the pose matrix divides by the norm.
    standpoint.mRotation[2] = written (std::sin (half_angle));
    standpoint.mRotation[3] = written (std::cos (half_angle));
    standpoint.mCamera[0] = snap (PLACES[i][0], room.width ());
    standpoint.mCamera[1] = snap (PLACES[i][1], room.depth ());
    standpoint.mCamera[2] = written (Room::OFFSET + CAMERA_HEIGHT);
    standpoint.mPuck[0] = standpoint.mCamera[0];
    standpoint.mPuck[1] = standpoint.mCamera[1];
    standpoint.mPuck[2] = written (Room::OFFSET);
    standpoint.mDevice = i / 2;
    standpoint.mSubDevice = i % 2;
    ret.push_back (standpoint);
  }
  for (Standpoint &viewer : ret)
    for (const Standpoint &other : ret)
      if (&viewer != &other && room.sees (viewer.mCamera, other.mCamera))
        viewer.mVisibles.push_back (other.mId);
  return ret;
}

// The nearest standpoint that sees the point, so that the panorama which
// colours it shows it; the nearest of all when none does (a point under the
// box's edge, say). Ties go to the first standpoint.
std::int64_t nearest_seeing (const Room &room, const std::vector<Standpoint> &standpoints, const double (&point)[3]) {
  std::vector<std::pair<double, std::size_t>> by_distance;
  for (std::size_t i = 0; i < standpoints.size (); i++) {
    double distance = 0;
    for (int a = 0; a < 3; a++)
      distance += (point[a] - standpoints[i].mCamera[a]) * (point[a] - standpoints[i].mCamera[a]);
    by_distance.emplace_back (distance, i);
  }
  std::sort (by_distance.begin (), by_distance.end ());
  for (const auto &entry : by_distance)
    if (room.sees (standpoints[entry.second].mCamera, point))
      return std::int64_t (entry.second);
  return std::int64_t (by_distance.front ().second);
}

// Points uniformly over the faces (by area), each with its face's normal and
// the standpoint that colours it, then grouped chunk by chunk.
std::vector<PointRecord> make_points (const Room &room, const std::vector<Standpoint> &standpoints, const LENGTH &count,
                                      Random &random) {
  const auto &faces = room.faces ();
  std::vector<double> area_up_to;
  double total_area = 0;
  for (const auto &face : faces) {
    total_area += Room::area (face);
    area_up_to.push_back (total_area);
  }
  std::vector<PointRecord> ret (static_cast<std::size_t> (count));
  for (auto &record : ret) {
    // Drawn again while it falls where nothing sees it.
    const Pavix::SampleProject::Face *face = nullptr;
    double point[3];
    do {
      const double drawn = random.unit () * total_area;
      const std::size_t face_index = std::min (
          std::size_t (std::upper_bound (area_up_to.begin (), area_up_to.end (), drawn) - area_up_to.begin ()),
          faces.size () - 1);
      face = &faces[face_index];
      for (int a = 0; a < 3; a++)
        point[a] = a == face->mAxis ? face->mAt : face->mLow[a] + random.unit () * (face->mHigh[a] - face->mLow[a]);
    } while (room.solid (point));
    record.mPanoramaIndex = nearest_seeing (room, standpoints, point);
    for (int a = 0; a < 3; a++) {
      record.mPosition[a] = float (point[a]);
      record.mNormal[a] = face->mNormal[a];
    }
  }
  return ret;
}

LENGTH chunk_columns (const Room &room) { return LENGTH (std::ceil (room.width () / CHUNK_WIDTH)); }
LENGTH chunk_rows (const Room &room) { return LENGTH (std::ceil (room.depth () / CHUNK_WIDTH)); }

LENGTH chunk_of (const Room &room, const PointRecord &point) {
  const LENGTH column = std::clamp (LENGTH (std::floor ((point.mPosition[0] - Room::OFFSET) / CHUNK_WIDTH)), LENGTH (0),
                                    chunk_columns (room) - 1);
  const LENGTH row = std::clamp (LENGTH (std::floor ((point.mPosition[1] - Room::OFFSET) / CHUNK_WIDTH)), LENGTH (0),
                                 chunk_rows (room) - 1);
  return row * chunk_columns (room) + column;
}

// Groups the points by chunk (a counting sort, so each chunk keeps its
// sampling order) and gives each non-empty chunk its range and bounds.
std::vector<Chunk> make_chunks (const Room &room, std::vector<PointRecord> &points) {
  const LENGTH columns = chunk_columns (room);
  std::vector<LENGTH> starts (static_cast<std::size_t> (columns * chunk_rows (room) + 1), 0);
  for (const PointRecord &point : points)
    starts[std::size_t (chunk_of (room, point) + 1)]++;
  for (std::size_t i = 1; i < starts.size (); i++)
    starts[i] += starts[i - 1];
  std::vector<PointRecord> sorted (points.size ());
  std::vector<LENGTH> next (starts);
  for (const PointRecord &point : points)
    sorted[std::size_t (next[std::size_t (chunk_of (room, point))]++)] = point;
  points = std::move (sorted);
  std::vector<Chunk> ret;
  for (LENGTH k = 0; k + 1 < LENGTH (starts.size ()); k++) {
    Chunk chunk;
    chunk.mBegin = starts[std::size_t (k)];
    chunk.mLength = starts[std::size_t (k + 1)] - chunk.mBegin;
    if (chunk.mLength == 0)
      continue;
    chunk.mNode = "r" + std::to_string (k);
    chunk.mCenter[0] = written (Room::OFFSET + (double (k % columns) + 0.5) * CHUNK_WIDTH);
    chunk.mCenter[1] = written (Room::OFFSET + (double (k / columns) + 0.5) * CHUNK_WIDTH);
    chunk.mCenter[2] = written (Room::OFFSET + room.height () * 0.5);
    for (auto &bound : chunk.mBound) {
      bound[0] = std::numeric_limits<double>::infinity ();
      bound[1] = -std::numeric_limits<double>::infinity ();
    }
    for (LENGTH i = chunk.mBegin; i < chunk.mBegin + chunk.mLength; i++)
      for (int a = 0; a < 3; a++) {
        chunk.mBound[a][0] = std::min (chunk.mBound[a][0], double (points[std::size_t (i)].mPosition[a]));
        chunk.mBound[a][1] = std::max (chunk.mBound[a][1], double (points[std::size_t (i)].mPosition[a]));
      }
    ret.push_back (chunk);
  }
  return ret;
}

std::string panorama_json (const std::vector<Standpoint> &standpoints) {
  std::string ret = "{\n  \"sweepLocations\": [";
  for (std::size_t i = 0; i < standpoints.size (); i++) {
    const Standpoint &standpoint = standpoints[i];
    ret += i == 0 ? "\n" : ",\n";
    ret += "    {\"id\": " + number (standpoint.mId) + ", \"uuid\": \"" + standpoint.mUuid +
           "\", \"group\": 0, \"subgroup\": 0, \"device\": " + number (standpoint.mDevice) +
           ", \"subdevice\": " + number (standpoint.mSubDevice) + ",\n";
    ret += "     \"pose\": {\"rotation\": {\"x\": " + number (standpoint.mRotation[0]) +
           ", \"y\": " + number (standpoint.mRotation[1]) + ", \"z\": " + number (standpoint.mRotation[2]) +
           ", \"w\": " + number (standpoint.mRotation[3]) + "},\n";
    ret += "              \"translation\": {\"x\": " + number (standpoint.mCamera[0]) +
           ", \"y\": " + number (standpoint.mCamera[1]) + ", \"z\": " + number (standpoint.mCamera[2]) + "}},\n";
    ret += "     \"puck\": {\"x\": " + number (standpoint.mPuck[0]) + ", \"y\": " + number (standpoint.mPuck[1]) +
           ", \"z\": " + number (standpoint.mPuck[2]) + "},\n     \"visibles\": [";
    for (std::size_t j = 0; j < standpoint.mVisibles.size (); j++)
      ret += (j == 0 ? "" : ", ") + number (standpoint.mVisibles[j]);
    ret += "]}";
  }
  ret += "\n  ]\n}\n";
  return ret;
}

// What the Skybox process reads of the standpoints: their uuids, groups and devices.
std::string skybox_json (const std::vector<Standpoint> &standpoints) {
  std::string ret = "{\n  \"sweepLocations\": [";
  for (std::size_t i = 0; i < standpoints.size (); i++) {
    const Standpoint &standpoint = standpoints[i];
    ret += i == 0 ? "\n" : ",\n";
    ret += "    {\"uuid\": \"" + standpoint.mUuid + "\", \"group\": 0, \"subgroup\": 0, \"device\": " +
           number (standpoint.mDevice) + ", \"subdevice\": " + number (standpoint.mSubDevice) + "}";
  }
  ret += "\n  ]\n}\n";
  return ret;
}

std::string chunk_json (const std::vector<Chunk> &chunks) {
  std::string ret = "{\n  \"chunk\": [";
  for (std::size_t i = 0; i < chunks.size (); i++) {
    const Chunk &chunk = chunks[i];
    ret += i == 0 ? "\n" : ",\n";
    ret += "    {\"node\": \"" + chunk.mNode + "\", \"width\": " + number (CHUNK_WIDTH) +
           ", \"center\": {\"x\": " + number (chunk.mCenter[0]) + ", \"y\": " + number (chunk.mCenter[1]) +
           ", \"z\": " + number (chunk.mCenter[2]) + "},\n     \"bound\": {";
    const char *const AXIS_NAMES[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; a++)
      ret += std::string (a == 0 ? "" : ", ") + "\"min_" + AXIS_NAMES[a] + "\": " + number (chunk.mBound[a][0]) +
             ", \"max_" + AXIS_NAMES[a] + "\": " + number (chunk.mBound[a][1]);
    ret += "},\n     \"length\": " + number (std::int64_t (chunk.mLength)) +
           ", \"begin\": " + number (std::int64_t (chunk.mBegin)) +
           ", \"end\": " + number (std::int64_t (chunk.mBegin + chunk.mLength)) + "}";
  }
  ret += "\n  ]\n}\n";
  return ret;
}

void put_big_endian (char (&bytes)[8], const std::uint64_t &value) {
  for (int i = 0; i < 8; i++)
    bytes[i] = char ((value >> (8 * (7 - i))) & 0XFF);
}

// The store writes its header (linked for writing, it holds no records); the
// records follow it chunk by chunk, the last chunk padded with zeros, and the
// header's record and chunk counts are set to match. The result is checked
// by linking it for reading.
void save_points (const std::string &path, const std::vector<PointRecord> &points) {
  using Store = Pavix::DatabaseLite<PointRecord>;
  constexpr LENGTH CHUNK_BYTES = Store::CHUNK_SIZE::compile ();
  constexpr LENGTH RECORDS_PER_CHUNK = CHUNK_BYTES / LENGTH (sizeof (PointRecord));
  {
    Store writer (kovo_text (path));
    writer.link (false, true);
  }
  const LENGTH count = LENGTH (points.size ());
  const LENGTH chunks = (count + RECORDS_PER_CHUNK - 1) / RECORDS_PER_CHUNK;
  {
    std::fstream file (path, std::ios::in | std::ios::out | std::ios::binary);
    // Header fields: two gaps, the tag, a gap and the 4-byte mark (22 bytes),
    // then a gap before each 8-byte number: size, alignment, count, per chunk,
    // chunk size, chunk count.
    constexpr std::streamoff COUNT_AT = 22 + 2 * 10 + 2;
    constexpr std::streamoff CHUNK_COUNT_AT = 22 + 5 * 10 + 2;
    char field[8];
    put_big_endian (field, std::uint64_t (count));
    file.seekp (COUNT_AT);
    file.write (field, 8);
    put_big_endian (field, std::uint64_t (chunks));
    file.seekp (CHUNK_COUNT_AT);
    file.write (field, 8);
    file.seekp (CHUNK_BYTES);
    std::vector<char> chunk (static_cast<std::size_t> (CHUNK_BYTES));
    for (LENGTH c = 0; c < chunks; c++) {
      std::fill (chunk.begin (), chunk.end (), '\0');
      const LENGTH records = std::min (RECORDS_PER_CHUNK, count - c * RECORDS_PER_CHUNK);
      std::memcpy (chunk.data (), &points[std::size_t (c * RECORDS_PER_CHUNK)],
                   std::size_t (records) * sizeof (PointRecord));
      file.write (chunk.data (), std::streamsize (CHUNK_BYTES));
    }
    file.flush ();
    if (!file)
      throw std::runtime_error ("cannot write " + path);
  }
  Store reader (kovo_text (path));
  reader.link (true, false);
  if (reader.length () != count ||
      (count > 0 && std::memcmp (&points.back (), &static_cast<const PointRecord &> (reader.get (count - 1)),
                                 sizeof (PointRecord)) != 0))
    throw std::runtime_error ("the record store does not read back: " + path);
}

// What a standpoint sees at the panorama position (u, v): the ray along the
// camera-frame direction of (u, v), turned into the world by the pose's
// rotation (the same matrix the processes build from the quaternion), and
// its first hit in the room, none where it leaves through the open top.
// Panorama pixels, depth pixels and cube-face pixels all look through this.
Pavix::SampleProject::Hit cast_view (const Room &room, const Standpoint &standpoint,
                                     const Pavix::ConsistencyGeometryProc::MATRIX &rotation, const double &u,
                                     const double &v) {
  constexpr double PI = 3.14159265358979323846;
  const double theta = v * PI;
  const double phi = (0.5 - u) * 2 * PI;
  const double view[3] = {std::sin (theta) * std::sin (phi), -std::sin (theta) * std::cos (phi), std::cos (theta)};
  double direction[3];
  for (int a = 0; a < 3; a++)
    direction[a] = rotation.get (a, 0) * view[0] + rotation.get (a, 1) * view[1] + rotation.get (a, 2) * view[2];
  return room.cast (standpoint.mCamera, direction, 1e-6, std::numeric_limits<double>::infinity ());
}

Pavix::ConsistencyGeometryProc::MATRIX rotation_of (const Standpoint &standpoint) {
  return Pavix::ConsistencyGeometryProc::compute_rotation_matrix (standpoint.mRotation[0], standpoint.mRotation[1],
                                                                  standpoint.mRotation[2], standpoint.mRotation[3]);
}

Colour colour_of (const Pavix::SampleProject::Hit &hit) {
  return hit.mFace == nullptr ? Room::SKY : Room::colour (*hit.mFace, hit.mPoint);
}

// Every pixel of a width x width / 2 panorama-shaped picture, row by row,
// made by pixel_of from the hit seen at the pixel centre's (u, v).
template <class PIXEL, class PIXEL_OF>
std::vector<PIXEL> cast_panorama (const Room &room, const Standpoint &standpoint, const LENGTH &width,
                                  const PIXEL_OF &pixel_of) {
  const LENGTH height = width / 2;
  const Pavix::ConsistencyGeometryProc::MATRIX rotation = rotation_of (standpoint);
  std::vector<PIXEL> ret (static_cast<std::size_t> (width * height));
  for (LENGTH y = 0; y < height; y++) {
    const double v = (double (y) + 0.5) / double (height);
    for (LENGTH x = 0; x < width; x++) {
      const double u = (double (x) + 0.5) / double (width);
      ret[std::size_t (y * width + x)] = pixel_of (cast_view (room, standpoint, rotation, u, v));
    }
  }
  return ret;
}

// The panorama of a standpoint, width x width / 2.
std::vector<Colour> render_panorama (const Room &room, const Standpoint &standpoint, const LENGTH &width) {
  return cast_panorama<Colour> (room, standpoint, width, colour_of);
}

// The distance from the camera to the first hit in millimetres, rounded and
// held to what 16 bits hold; 0 where the ray meets nothing.
unsigned short millimetres (const Standpoint &standpoint, const Pavix::SampleProject::Hit &hit) {
  if (hit.mFace == nullptr)
    return 0;
  double squared = 0;
  for (int a = 0; a < 3; a++)
    squared += (hit.mPoint[a] - standpoint.mCamera[a]) * (hit.mPoint[a] - standpoint.mCamera[a]);
  return (unsigned short) (std::min (std::round (std::sqrt (squared) * 1000), 65535.0));
}

// The depth map of a standpoint, width x width / 2: each pixel the depth
// along the ray of the panorama pixel at the same place and width.
std::vector<unsigned short> render_depth_map (const Room &room, const Standpoint &standpoint, const LENGTH &width) {
  return cast_panorama<unsigned short> (room, standpoint, width, [&] (const Pavix::SampleProject::Hit &hit) {
    return millimetres (standpoint, hit);
  });
}

// One side x side cube face, cast straight from the room: pixel (x, y) goes
// to its texture coordinates, the face's matrix carries them to a direction,
// and that direction's panorama position is the one the processes sample
// for the pixel, so the face shows what the panorama shows there.
std::vector<Colour> render_face (const Room &room, const Standpoint &standpoint, const Kovo::Matrix<double> &face,
                                 const LENGTH &side) {
  const Pavix::ConsistencyGeometryProc::MATRIX rotation = rotation_of (standpoint);
  const Pavix::ConsistencyGeometryProc::INDEX size {side, side};
  std::vector<Colour> ret (static_cast<std::size_t> (side * side));
  for (LENGTH y = 0; y < side; y++)
    for (LENGTH x = 0; x < side; x++) {
      const Pavix::ConsistencyGeometryProc::PAIR texture =
          Pavix::ConsistencyGeometryProc::compute_pixel_to_uv (x, y, size);
      const Kovo::Vector<double> direction = face * Kovo::Vector<double> (texture[0], texture[1], 0, 1);
      const Pavix::ConsistencyGeometryProc::PAIR uv =
          Pavix::ConsistencyGeometryProc::compute_direction_to_uv ({direction[0], direction[1], direction[2]});
      ret[std::size_t (y * side + x)] = colour_of (cast_view (room, standpoint, rotation, uv[0], uv[1]));
    }
  return ret;
}

// The codec library is called from the main thread only: its lazily built
// state is not meant for first use from several threads at once.
void save_colours (const std::vector<Colour> &pixels, const LENGTH &width, const LENGTH &height,
                   const std::string &path) {
  Kovo::Image<Pavix::ImageProc::BGR> image;
  image.load_data ({width, height});
  for (LENGTH y = 0; y < height; y++)
    for (LENGTH x = 0; x < width; x++) {
      const Colour &colour = pixels[std::size_t (y * width + x)];
      Pavix::ImageProc::BGR &pixel = image.get (x, y);
      pixel[0] = colour.mB;
      pixel[1] = colour.mG;
      pixel[2] = colour.mR;
    }
  Pavix::ImageProc::compute_image_save (image, kovo_text (path), JPEG_QUALITY);
}

void save_panorama (const std::vector<Colour> &pixels, const LENGTH &width, const std::string &path) {
  save_colours (pixels, width, width / 2, path);
}

// One channel of 16 bits, width x width / 2, from the main thread as above.
void save_depth_map (const std::vector<unsigned short> &depths, const LENGTH &width, const std::string &path) {
  const LENGTH height = width / 2;
  Kovo::Image<unsigned short> image;
  image.load_data ({width, height});
  for (LENGTH y = 0; y < height; y++)
    for (LENGTH x = 0; x < width; x++)
      image.get (x, y) = depths[std::size_t (y * width + x)];
  Pavix::ImageProc::compute_image_save (image, kovo_text (path), PNG_QUALITY);
}

void usage (const char *why) {
  std::fprintf (stderr,
                "pavix_sample_project: %s\nusage: pavix_sample_project <folder> [--points N] [--room W D H] "
                "[--extras <cover-folder>] [--skybox-type TYPE] [--panorama-width W] [--depthmap-width D] "
                "[--skybox-faces S] [--mesh-subdivisions N]\n",
                why);
  std::exit (2);
}

double positive (const char *text, const double &least, const char *what) {
  char *end = nullptr;
  const double ret = std::strtod (text, &end);
  if (end == text || *end != '\0' || !(ret >= least) || !std::isfinite (ret))
    usage (what);
  return ret;
}

// An even size from 2 to most: the panoramas and depth maps are twice as wide
// as high, and the cube faces keep to the same sizes.
LENGTH even_size (const char *text, const LENGTH &most, const std::string &what) {
  const std::string why = what + " takes an even size from 2 to " + std::to_string (most);
  const double size = positive (text, 2, why.c_str ());
  if (size > double (most) || size != std::floor (size) || std::fmod (size, 2) != 0)
    usage (why.c_str ());
  return LENGTH (size);
}

Options parse (const int argc, char **argv) {
  Options ret;
  for (int i = 1; i < argc; i++) {
    const std::string argument = argv[i];
    if (argument == "--points" && i + 1 < argc) {
      const double count = positive (argv[++i], 1, "--points takes a count from 1 to 10000000");
      if (count > 1e7 || count != std::floor (count))
        usage ("--points takes a count from 1 to 10000000");
      ret.mPoints = LENGTH (count);
    } else if (argument == "--room" && i + 3 < argc) {
      // Room for the inner wall's door and two standpoints on each side.
      ret.mRoom[0] = positive (argv[++i], 3, "--room takes a width of at least 3 m");
      ret.mRoom[1] = positive (argv[++i], 3, "--room takes a depth of at least 3 m");
      ret.mRoom[2] = positive (argv[++i], 2.4, "--room takes a height of at least 2.4 m");
    } else if (argument == "--extras" && i + 1 < argc) {
      ret.mExtras = argv[++i];
    } else if (argument == "--skybox-type" && i + 1 < argc) {
      // Written into a JSON string as it is, so it holds no quote, backslash or control byte.
      ret.mSkyboxType = argv[++i];
      for (const char c : ret.mSkyboxType)
        if (c == '"' || c == '\\' || (unsigned char) (c) < 0x20)
          usage ("--skybox-type takes a text without quotes, backslashes or control characters");
    } else if (argument == "--panorama-width" && i + 1 < argc) {
      ret.mPanoramaWidth = even_size (argv[++i], MOST_PANORAMA_WIDTH, argument);
    } else if (argument == "--depthmap-width" && i + 1 < argc) {
      ret.mDepthmapWidth = even_size (argv[++i], MOST_PANORAMA_WIDTH, argument);
    } else if (argument == "--skybox-faces" && i + 1 < argc) {
      ret.mFaceSide = even_size (argv[++i], MOST_FACE_SIDE, argument);
    } else if (argument == "--mesh-subdivisions" && i + 1 < argc) {
      const std::string why = "--mesh-subdivisions takes a count from 1 to " + std::to_string (MOST_MESH_SUBDIVISIONS);
      const double count = positive (argv[++i], 1, why.c_str ());
      if (count > double (MOST_MESH_SUBDIVISIONS) || count != std::floor (count))
        usage (why.c_str ());
      ret.mMeshSubdivisions = LENGTH (count);
    } else if (argument.rfind ("--", 0) != 0 && ret.mFolder.empty ()) {
      ret.mFolder = argument;
    } else {
      usage (("unexpected argument " + argument).c_str ());
    }
  }
  if (ret.mFolder.empty ())
    usage ("no folder given");
  while (ret.mFolder.size () > 1 && ret.mFolder.back () == '/')
    ret.mFolder.pop_back ();
  return ret;
}

// Everything drawn for one standpoint.
struct Rendering {
  std::vector<Colour> mPanorama;
  // At the Skybox width; empty when that is the default width.
  std::vector<Colour> mSkyboxPanorama;
  std::vector<unsigned short> mDepthMap;
  // Empty without --skybox-faces.
  std::vector<std::vector<Colour>> mFaces;
};

Rendering render_standpoint (const Room &room, const Standpoint &standpoint, const Options &options,
                             const Pavix::SkyboxProcess::Private::FACE_MATRICES &faces) {
  Rendering ret;
  ret.mPanorama = render_panorama (room, standpoint, PANORAMA_WIDTH);
  if (options.mPanoramaWidth != PANORAMA_WIDTH)
    ret.mSkyboxPanorama = render_panorama (room, standpoint, options.mPanoramaWidth);
  ret.mDepthMap = render_depth_map (room, standpoint, options.mDepthmapWidth);
  if (options.mFaceSide > 0)
    for (LENGTH f = 0; f < Pavix::SkyboxProcess::Private::CUBE_FACES; f++)
      ret.mFaces.push_back (render_face (room, standpoint, faces[f], options.mFaceSide));
  return ret;
}

// One rendering thread per standpoint; a failure in any of them is passed on
// once all have ended.
std::vector<Rendering> render_all (const Room &room, const std::vector<Standpoint> &standpoints,
                                   const Options &options) {
  const Pavix::SkyboxProcess::Private::FACE_MATRICES faces = Pavix::SkyboxProcess::Private::compute_face_matrices ();
  std::vector<Rendering> ret (standpoints.size ());
  std::vector<std::exception_ptr> failures (standpoints.size ());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < standpoints.size (); i++)
    threads.emplace_back ([&, i] () {
      try {
        ret[i] = render_standpoint (room, standpoints[i], options, faces);
      } catch (...) {
        failures[i] = std::current_exception ();
      }
    });
  for (auto &thread : threads)
    thread.join ();
  for (const auto &failure : failures)
    if (failure)
      std::rethrow_exception (failure);
  return ret;
}

// The Skybox panorama is the FinalFreeSpace one when their width is the same;
// ImageROI18 reads a copy of it from extras/images/ and writes its repair over
// the one in caches/images/.
void save_rendering (const Rendering &rendering, const std::string &uuid, const Options &options,
                     const std::string &root) {
  save_panorama (rendering.mPanorama, PANORAMA_WIDTH, root + "caches/reimages/" + uuid + ".jpg");
  save_panorama (rendering.mSkyboxPanorama.empty () ? rendering.mPanorama : rendering.mSkyboxPanorama,
                 options.mPanoramaWidth, root + "caches/images/" + uuid + ".jpg");
  copy_file (root + "caches/images/" + uuid + ".jpg", root + "extras/images/" + uuid + ".jpg");
  save_depth_map (rendering.mDepthMap, options.mDepthmapWidth, root + "caches/depthmap_web/" + uuid + ".png");
  for (std::size_t f = 0; f < rendering.mFaces.size (); f++)
    save_colours (rendering.mFaces[f], options.mFaceSide, options.mFaceSide,
                  root + "caches/skybox/" + uuid + "_skybox" + std::to_string (f) + ".jpg");
}

void generate (const Options &options) {
  const std::string root = options.mFolder + "/";
  for (const char *folder :
       {"caches/reconstruction", "caches/reimages", "caches/images", "caches/depthmap_web", "extras/images"})
    Kovo::FileSystemProc::build_directory (kovo_text (root + folder));
  if (options.mFaceSide > 0)
    Kovo::FileSystemProc::build_directory (kovo_text (root + "caches/skybox"));
  const Room room (options.mRoom[0], options.mRoom[1], options.mRoom[2]);
  Random random (SEED);
  const std::vector<Standpoint> standpoints = make_standpoints (room, random);
  std::vector<PointRecord> points = make_points (room, standpoints, options.mPoints, random);
  const std::vector<Chunk> chunks = make_chunks (room, points);

  const bool extras = !options.mExtras.empty ();
  Kovo::FileSystemProc::build_directory (kovo_text (root + "extras"));
  if (extras) {
    copy_file (options.mExtras + "/info.json", root + "extras/info.json");
    copy_file (options.mExtras + "/final_freespace.png", root + "extras/final_freespace.png");
  }
  save_text (root + "data.json", "{\n  \"skybox_type\": \"" + options.mSkyboxType + "\"\n}\n");
  save_text (root + "caches/split_data.json",
             std::string ("{\n  \"FinalFreeSpaceProcess\": {\"mUseExtraFinalFreeSpace\": ") + (extras ? "true" : "false") +
                 "},\n  \"SkyboxProcess\": {},\n  \"ImageROI18Process\": {}\n}\n");
  save_text (root + "caches/panorama.json", panorama_json (standpoints));
  save_text (root + "caches/skybox.json", skybox_json (standpoints));
  save_text (root + "caches/reconstruction/chunk.json", chunk_json (chunks));
  save_points (root + "caches/reconstruction/final.bin", points);
  const auto text = [] (const double &value) { return number (value); };
  save_text (root + "extras/" + MESH_NAME, Pavix::SampleProject::room_obj (room, options.mMeshSubdivisions, text));
  save_text (root + "extras/option.json",
             Pavix::SampleProject::option_json (Pavix::SampleProject::floor_plan (room, written), MESH_NAME, text));

  std::vector<std::string> uuids;
  for (const Standpoint &standpoint : standpoints)
    uuids.push_back (standpoint.mUuid);
  save_text (root + "extras/image-ROI.json",
             Pavix::SampleProject::image_roi_json (uuids, options.mPanoramaWidth, options.mPanoramaWidth / 2));

  const std::vector<Rendering> renderings = render_all (room, standpoints, options);
  for (std::size_t i = 0; i < standpoints.size (); i++)
    save_rendering (renderings[i], standpoints[i].mUuid, options, root);
  Kovo::ConsoleProc::info ("sample project in ", kovo_text (options.mFolder), ": ", __int64 (points.size ()), " points in ",
                           __int64 (chunks.size ()), " chunks, ", __int64 (standpoints.size ()), " panoramas");
}

}  // namespace

int main (int argc, char **argv) {
  const Options options = parse (argc, argv);
  try {
    generate (options);
  } catch (const std::exception &e) {
    std::fprintf (stderr, "pavix_sample_project: %s\n", e.what ());
    return 1;
  }
  return 0;
}
