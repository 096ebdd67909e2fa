// pavix_sample_project <folder> [--points N] [--room W D H] [--extras <cover-folder>]
//
// Writes a small, coherent scan project of the synthetic room (room.h) into
// the folder, as the FinalFreeSpace process reads it:
//   caches/split_data.json            the process enabled (with --extras, fed from extras/)
//   caches/panorama.json              the standpoints: ids, uuids, poses, pucks, visibles
//   caches/reconstruction/chunk.json  the chunk table of the point cloud
//   caches/reconstruction/final.bin   the point records, chunk by chunk, in the record store
//   caches/reimages/<uuid>.jpg        a 2048 x 1024 panorama of the room per standpoint
//   extras/info.json, extras/final_freespace.png   copied from the cover folder (--extras)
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
#include "room.h"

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
constexpr LENGTH PANORAMA_HEIGHT = 1024;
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
  char r1x[64] = {};
  LENGTH ix = 64;
  Kovo::NumberText<char>::compute_write_number (value, PRECISION, Kovo::Buffer<char, ARGC<-5>> (ARGVP0, reinterpret_cast<char (*)[]> (&r1x), 64), ix);
  return std::string (&r1x[ix], std::size_t (64 - ix));
}

std::string number (const std::int64_t &value) {
  char r1x[32] = {};
  LENGTH ix = 32;
  Kovo::NumberText<char>::compute_write_number (__int64 (value), Kovo::Buffer<char, ARGC<-5>> (ARGVP0, reinterpret_cast<char (*)[]> (&r1x), 32), ix);
  return std::string (&r1x[ix], std::size_t (32 - ix));
}

// The double that the framework's reader makes of the text of value (its
// decimal conversion is good to about 14 digits, not correctly rounded).
// Every number that reaches a file and is used again goes through this
// first, so the generator renders and samples with exactly what the
// processes will read; the text of that double is the text it came from.
double written (const double &value) {
  const std::string r1x = number (value);
  Kovo::String<unsigned char> r2x (LENGTH (r1x.size ()));
  for (std::size_t i = 0; i < r1x.size (); i++)
    r2x.get (LENGTH (i)) = (unsigned char) (r1x[i]);
  const double ret = Kovo::text_to_double (r2x);
  if (number (ret) != r1x)
    throw std::logic_error ("the text of " + r1x + " does not read back");
  return ret;
}

void save_text (const std::string &path, const std::string &text) {
  const Kovo::Buffer<unsigned char, ARGC<-4>> r1x (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()),
                                                   LENGTH (text.size ()));
  Kovo::FileSystemProc::save_file (kovo_text (path), r1x);
}

void copy_file (const std::string &from, const std::string &to) {
  const auto r1x = Kovo::FileSystemProc::load_file (kovo_text (from));
  Kovo::FileSystemProc::save_file (kovo_text (to), Kovo::Buffer<unsigned char, ARGC<-4>> (ARGVP0, &r1x.self (), r1x.size ()));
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
  const double r1x = std::clamp (fraction * size, 0.5, size - 0.5);
  return written (Room::OFFSET + std::round (r1x / GRID) * GRID);
}

// Four standpoints, two on each side of the inner wall, each turned its own
// way so that a wrong pose shows; a standpoint lists those it sees directly.
std::vector<Standpoint> make_standpoints (const Room &room, Random &random) {
  const double kPlaces[4][3] = {{0.3, 0.25, 0}, {0.15, 0.85, 90}, {0.75, 0.3, 210}, {0.7, 0.8, 315}};
  std::vector<Standpoint> ret;
  for (int i = 0; i < 4; i++) {
    Standpoint s;
    s.mId = 100 + 7 * i;
    s.mUuid = uuid_of (random);
    const double r1x = kPlaces[i][2] * 3.14159265358979323846 / 360;
    s.mRotation[0] = 0;
    s.mRotation[1] = 0;
    // Not quite of unit length once written; the pose matrix divides by the norm.
    s.mRotation[2] = written (std::sin (r1x));
    s.mRotation[3] = written (std::cos (r1x));
    s.mCamera[0] = snap (kPlaces[i][0], room.width ());
    s.mCamera[1] = snap (kPlaces[i][1], room.depth ());
    s.mCamera[2] = written (Room::OFFSET + CAMERA_HEIGHT);
    s.mPuck[0] = s.mCamera[0];
    s.mPuck[1] = s.mCamera[1];
    s.mPuck[2] = written (Room::OFFSET);
    s.mDevice = i / 2;
    s.mSubDevice = i % 2;
    ret.push_back (s);
  }
  for (Standpoint &a : ret)
    for (const Standpoint &b : ret)
      if (&a != &b && room.sees (a.mCamera, b.mCamera))
        a.mVisibles.push_back (b.mId);
  return ret;
}

// The nearest standpoint that sees the point, so that the panorama which
// colours it shows it; the nearest of all when none does (a point under the
// box's edge, say). Ties go to the first standpoint.
std::int64_t nearest_seeing (const Room &room, const std::vector<Standpoint> &standpoints, const double (&point)[3]) {
  std::vector<std::pair<double, std::size_t>> r1x;
  for (std::size_t i = 0; i < standpoints.size (); i++) {
    double d = 0;
    for (int a = 0; a < 3; a++)
      d += (point[a] - standpoints[i].mCamera[a]) * (point[a] - standpoints[i].mCamera[a]);
    r1x.emplace_back (d, i);
  }
  std::sort (r1x.begin (), r1x.end ());
  for (const auto &i : r1x)
    if (room.sees (standpoints[i.second].mCamera, point))
      return std::int64_t (i.second);
  return std::int64_t (r1x.front ().second);
}

// Points uniformly over the faces (by area), each with its face's normal and
// the standpoint that colours it, then grouped chunk by chunk.
std::vector<PointRecord> make_points (const Room &room, const std::vector<Standpoint> &standpoints, const LENGTH &count,
                                      Random &random) {
  const auto &faces = room.faces ();
  std::vector<double> r1x;
  double r2x = 0;
  for (const auto &f : faces) {
    r2x += Room::area (f);
    r1x.push_back (r2x);
  }
  std::vector<PointRecord> ret (static_cast<std::size_t> (count));
  for (auto &p : ret) {
    // Drawn again while it falls where nothing sees it.
    const Pavix::SampleProject::Face *f = nullptr;
    double q[3];
    do {
      const double r3x = random.unit () * r2x;
      const std::size_t r4x = std::min (std::size_t (std::upper_bound (r1x.begin (), r1x.end (), r3x) - r1x.begin ()), faces.size () - 1);
      f = &faces[r4x];
      for (int a = 0; a < 3; a++)
        q[a] = a == f->mAxis ? f->mAt : f->mLow[a] + random.unit () * (f->mHigh[a] - f->mLow[a]);
    } while (room.solid (q));
    p.mPanoramaIndex = nearest_seeing (room, standpoints, q);
    for (int a = 0; a < 3; a++) {
      p.mPosition[a] = float (q[a]);
      p.mNormal[a] = f->mNormal[a];
    }
  }
  return ret;
}

LENGTH chunk_columns (const Room &room) { return LENGTH (std::ceil (room.width () / CHUNK_WIDTH)); }
LENGTH chunk_rows (const Room &room) { return LENGTH (std::ceil (room.depth () / CHUNK_WIDTH)); }

LENGTH chunk_of (const Room &room, const PointRecord &point) {
  const LENGTH r1x = std::clamp (LENGTH (std::floor ((point.mPosition[0] - Room::OFFSET) / CHUNK_WIDTH)), LENGTH (0), chunk_columns (room) - 1);
  const LENGTH r2x = std::clamp (LENGTH (std::floor ((point.mPosition[1] - Room::OFFSET) / CHUNK_WIDTH)), LENGTH (0), chunk_rows (room) - 1);
  return r2x * chunk_columns (room) + r1x;
}

// Groups the points by chunk (a counting sort, so each chunk keeps its
// sampling order) and gives each non-empty chunk its range and bounds.
std::vector<Chunk> make_chunks (const Room &room, std::vector<PointRecord> &points) {
  const LENGTH columns = chunk_columns (room);
  std::vector<LENGTH> r1x (static_cast<std::size_t> (columns * chunk_rows (room) + 1), 0);
  for (const PointRecord &p : points)
    r1x[std::size_t (chunk_of (room, p) + 1)]++;
  for (std::size_t i = 1; i < r1x.size (); i++)
    r1x[i] += r1x[i - 1];
  std::vector<PointRecord> r2x (points.size ());
  std::vector<LENGTH> r3x (r1x);
  for (const PointRecord &p : points)
    r2x[std::size_t (r3x[std::size_t (chunk_of (room, p))]++)] = p;
  points = std::move (r2x);
  std::vector<Chunk> ret;
  for (LENGTH k = 0; k + 1 < LENGTH (r1x.size ()); k++) {
    Chunk c;
    c.mBegin = r1x[std::size_t (k)];
    c.mLength = r1x[std::size_t (k + 1)] - c.mBegin;
    if (c.mLength == 0)
      continue;
    c.mNode = "r" + std::to_string (k);
    c.mCenter[0] = written (Room::OFFSET + (double (k % columns) + 0.5) * CHUNK_WIDTH);
    c.mCenter[1] = written (Room::OFFSET + (double (k / columns) + 0.5) * CHUNK_WIDTH);
    c.mCenter[2] = written (Room::OFFSET + room.height () * 0.5);
    for (auto &b : c.mBound) {
      b[0] = std::numeric_limits<double>::infinity ();
      b[1] = -std::numeric_limits<double>::infinity ();
    }
    for (LENGTH i = c.mBegin; i < c.mBegin + c.mLength; i++)
      for (int a = 0; a < 3; a++) {
        c.mBound[a][0] = std::min (c.mBound[a][0], double (points[std::size_t (i)].mPosition[a]));
        c.mBound[a][1] = std::max (c.mBound[a][1], double (points[std::size_t (i)].mPosition[a]));
      }
    ret.push_back (c);
  }
  return ret;
}

std::string panorama_json (const std::vector<Standpoint> &standpoints) {
  std::string ret = "{\n  \"sweepLocations\": [";
  for (std::size_t i = 0; i < standpoints.size (); i++) {
    const Standpoint &s = standpoints[i];
    ret += i == 0 ? "\n" : ",\n";
    ret += "    {\"id\": " + number (s.mId) + ", \"uuid\": \"" + s.mUuid + "\", \"group\": 0, \"subgroup\": 0, \"device\": " +
           number (s.mDevice) + ", \"subdevice\": " + number (s.mSubDevice) + ",\n";
    ret += "     \"pose\": {\"rotation\": {\"x\": " + number (s.mRotation[0]) + ", \"y\": " + number (s.mRotation[1]) +
           ", \"z\": " + number (s.mRotation[2]) + ", \"w\": " + number (s.mRotation[3]) + "},\n";
    ret += "              \"translation\": {\"x\": " + number (s.mCamera[0]) + ", \"y\": " + number (s.mCamera[1]) +
           ", \"z\": " + number (s.mCamera[2]) + "}},\n";
    ret += "     \"puck\": {\"x\": " + number (s.mPuck[0]) + ", \"y\": " + number (s.mPuck[1]) + ", \"z\": " + number (s.mPuck[2]) +
           "},\n     \"visibles\": [";
    for (std::size_t j = 0; j < s.mVisibles.size (); j++)
      ret += (j == 0 ? "" : ", ") + number (s.mVisibles[j]);
    ret += "]}";
  }
  ret += "\n  ]\n}\n";
  return ret;
}

std::string chunk_json (const std::vector<Chunk> &chunks) {
  std::string ret = "{\n  \"chunk\": [";
  for (std::size_t i = 0; i < chunks.size (); i++) {
    const Chunk &c = chunks[i];
    ret += i == 0 ? "\n" : ",\n";
    ret += "    {\"node\": \"" + c.mNode + "\", \"width\": " + number (CHUNK_WIDTH) + ", \"center\": {\"x\": " + number (c.mCenter[0]) +
           ", \"y\": " + number (c.mCenter[1]) + ", \"z\": " + number (c.mCenter[2]) + "},\n     \"bound\": {";
    const char *const kNames[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; a++)
      ret += std::string (a == 0 ? "" : ", ") + "\"min_" + kNames[a] + "\": " + number (c.mBound[a][0]) + ", \"max_" + kNames[a] +
             "\": " + number (c.mBound[a][1]);
    ret += "},\n     \"length\": " + number (std::int64_t (c.mLength)) + ", \"begin\": " + number (std::int64_t (c.mBegin)) +
           ", \"end\": " + number (std::int64_t (c.mBegin + c.mLength)) + "}";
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
  constexpr LENGTH kChunk = Store::CHUNK_SIZE::compile ();
  constexpr LENGTH kPerChunk = kChunk / LENGTH (sizeof (PointRecord));
  {
    Store r1x (kovo_text (path));
    r1x.link (false, true);
  }
  const LENGTH count = LENGTH (points.size ());
  const LENGTH chunks = (count + kPerChunk - 1) / kPerChunk;
  {
    std::fstream r2x (path, std::ios::in | std::ios::out | std::ios::binary);
    // Header fields: two gaps, the tag, a gap and the 4-byte mark (22 bytes),
    // then a gap before each 8-byte number: size, alignment, count, per chunk,
    // chunk size, chunk count.
    constexpr std::streamoff kCountAt = 22 + 2 * 10 + 2;
    constexpr std::streamoff kChunkCountAt = 22 + 5 * 10 + 2;
    char r3x[8];
    put_big_endian (r3x, std::uint64_t (count));
    r2x.seekp (kCountAt);
    r2x.write (r3x, 8);
    put_big_endian (r3x, std::uint64_t (chunks));
    r2x.seekp (kChunkCountAt);
    r2x.write (r3x, 8);
    r2x.seekp (kChunk);
    std::vector<char> r4x (static_cast<std::size_t> (kChunk));
    for (LENGTH c = 0; c < chunks; c++) {
      std::fill (r4x.begin (), r4x.end (), '\0');
      const LENGTH r5x = std::min (kPerChunk, count - c * kPerChunk);
      std::memcpy (r4x.data (), &points[std::size_t (c * kPerChunk)], std::size_t (r5x) * sizeof (PointRecord));
      r2x.write (r4x.data (), std::streamsize (kChunk));
    }
    r2x.flush ();
    if (!r2x)
      throw std::runtime_error ("cannot write " + path);
  }
  Store r6x (kovo_text (path));
  r6x.link (true, false);
  if (r6x.length () != count || (count > 0 && std::memcmp (&points.back (), &static_cast<const PointRecord &> (r6x.get (count - 1)), sizeof (PointRecord)) != 0))
    throw std::runtime_error ("the record store does not read back: " + path);
}

// The panorama of a standpoint, row by row: pixel (x, y) looks along the
// camera-frame direction of its centre's (u, v), turned into the world by the
// pose's rotation, the same matrix the processes build from the quaternion.
std::vector<Colour> render_panorama (const Room &room, const Standpoint &standpoint) {
  const Pavix::ConsistencyGeometryProc::MATRIX r1x = Pavix::ConsistencyGeometryProc::compute_rotation_matrix (
      standpoint.mRotation[0], standpoint.mRotation[1], standpoint.mRotation[2], standpoint.mRotation[3]);
  std::vector<Colour> ret (static_cast<std::size_t> (PANORAMA_WIDTH * PANORAMA_HEIGHT));
  constexpr double kPi = 3.14159265358979323846;
  for (LENGTH y = 0; y < PANORAMA_HEIGHT; y++) {
    const double theta = (double (y) + 0.5) / double (PANORAMA_HEIGHT) * kPi;
    for (LENGTH x = 0; x < PANORAMA_WIDTH; x++) {
      const double phi = (0.5 - (double (x) + 0.5) / double (PANORAMA_WIDTH)) * 2 * kPi;
      const double c[3] = {std::sin (theta) * std::sin (phi), -std::sin (theta) * std::cos (phi), std::cos (theta)};
      double d[3];
      for (int a = 0; a < 3; a++)
        d[a] = r1x.get (a, 0) * c[0] + r1x.get (a, 1) * c[1] + r1x.get (a, 2) * c[2];
      const Pavix::SampleProject::Hit hit = room.cast (standpoint.mCamera, d, 1e-6, std::numeric_limits<double>::infinity ());
      ret[std::size_t (y * PANORAMA_WIDTH + x)] = hit.mFace == nullptr ? Room::SKY : Room::colour (*hit.mFace, hit.mPoint);
    }
  }
  return ret;
}

// The codec library is called from the main thread only: its lazily built
// state is not meant for first use from several threads at once.
void save_panorama (const std::vector<Colour> &pixels, const std::string &path) {
  Kovo::Image<Pavix::ImageProc::BGR> image;
  image.load_data ({PANORAMA_WIDTH, PANORAMA_HEIGHT});
  for (LENGTH y = 0; y < PANORAMA_HEIGHT; y++)
    for (LENGTH x = 0; x < PANORAMA_WIDTH; x++) {
      const Colour &k = pixels[std::size_t (y * PANORAMA_WIDTH + x)];
      Pavix::ImageProc::BGR &p = image.get (x, y);
      p[0] = k.mB;
      p[1] = k.mG;
      p[2] = k.mR;
    }
  Pavix::ImageProc::compute_image_save (image, kovo_text (path), 95);
}

void usage (const char *why) {
  std::fprintf (stderr, "pavix_sample_project: %s\nusage: pavix_sample_project <folder> [--points N] [--room W D H] [--extras <cover-folder>]\n", why);
  std::exit (2);
}

double positive (const char *text, const double &least, const char *what) {
  char *end = nullptr;
  const double ret = std::strtod (text, &end);
  if (end == text || *end != '\0' || !(ret >= least) || !std::isfinite (ret))
    usage (what);
  return ret;
}

Options parse (const int argc, char **argv) {
  Options ret;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--points" && i + 1 < argc) {
      const double r1x = positive (argv[++i], 1, "--points takes a count from 1 to 10000000");
      if (r1x > 1e7 || r1x != std::floor (r1x))
        usage ("--points takes a count from 1 to 10000000");
      ret.mPoints = LENGTH (r1x);
    } else if (a == "--room" && i + 3 < argc) {
      // Room for the inner wall's door and two standpoints on each side.
      ret.mRoom[0] = positive (argv[++i], 3, "--room takes a width of at least 3 m");
      ret.mRoom[1] = positive (argv[++i], 3, "--room takes a depth of at least 3 m");
      ret.mRoom[2] = positive (argv[++i], 2.4, "--room takes a height of at least 2.4 m");
    } else if (a == "--extras" && i + 1 < argc) {
      ret.mExtras = argv[++i];
    } else if (a.rfind ("--", 0) != 0 && ret.mFolder.empty ()) {
      ret.mFolder = a;
    } else {
      usage (("unexpected argument " + a).c_str ());
    }
  }
  if (ret.mFolder.empty ())
    usage ("no folder given");
  while (ret.mFolder.size () > 1 && ret.mFolder.back () == '/')
    ret.mFolder.pop_back ();
  return ret;
}

void generate (const Options &options) {
  const std::string root = options.mFolder + "/";
  for (const char *f : {"caches/reconstruction", "caches/reimages"})
    Kovo::FileSystemProc::build_directory (kovo_text (root + f));
  const Room room (options.mRoom[0], options.mRoom[1], options.mRoom[2]);
  Random random (SEED);
  const std::vector<Standpoint> standpoints = make_standpoints (room, random);
  std::vector<PointRecord> points = make_points (room, standpoints, options.mPoints, random);
  const std::vector<Chunk> chunks = make_chunks (room, points);

  const bool extras = !options.mExtras.empty ();
  if (extras) {
    Kovo::FileSystemProc::build_directory (kovo_text (root + "extras"));
    copy_file (options.mExtras + "/info.json", root + "extras/info.json");
    copy_file (options.mExtras + "/final_freespace.png", root + "extras/final_freespace.png");
  }
  save_text (root + "caches/split_data.json", std::string ("{\n  \"FinalFreeSpaceProcess\": {\"mUseExtraFinalFreeSpace\": ") +
                                                  (extras ? "true" : "false") + "}\n}\n");
  save_text (root + "caches/panorama.json", panorama_json (standpoints));
  save_text (root + "caches/reconstruction/chunk.json", chunk_json (chunks));
  save_points (root + "caches/reconstruction/final.bin", points);

  // One rendering thread per panorama; a failure in any of them is passed
  // on once all have ended.
  std::vector<std::vector<Colour>> panoramas (standpoints.size ());
  std::vector<std::exception_ptr> failures (standpoints.size ());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < standpoints.size (); i++)
    threads.emplace_back ([&, i] () {
      try {
        panoramas[i] = render_panorama (room, standpoints[i]);
      } catch (...) {
        failures[i] = std::current_exception ();
      }
    });
  for (auto &t : threads)
    t.join ();
  for (const auto &f : failures)
    if (f)
      std::rethrow_exception (f);
  for (std::size_t i = 0; i < standpoints.size (); i++)
    save_panorama (panoramas[i], root + "caches/reimages/" + standpoints[i].mUuid + ".jpg");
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
