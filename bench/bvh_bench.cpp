// The triangle hierarchy against Embree 3: building over a mesh of about 100k
// and 1M triangles, and first hits of segments between random points of the
// scene, one at a time (rtcIntersect1 with tnear and tfar), on one thread.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/bvh/bvh_tree.h"

namespace {

using acc::BVHTree;
using acc::Vec3f;

// A triangle mesh and the box from which the ray end points are drawn.
struct BenchMesh {
  // Three vertex indices per triangle in one flat list, hence the divisions of its size by 3.
  std::vector<std::uint32_t> mFaces;
  std::vector<Vec3f> mVertices;
  // The box is set by hand in make_scene, not computed from the vertices.
  Vec3f mLower;
  Vec3f mUpper;
};

// A bumpy sphere of rings x segments quads (two triangles each).
void add_sphere (BenchMesh &mesh, const Vec3f &centre, const float &radius, const int &rings, const int &segments,
                 std::mt19937 &rng) {
  std::uniform_real_distribution<float> bump (0.95f, 1.05f);
  // Vertices already in the mesh come first, so the new indices have to be shifted by their
  // number.
  const std::uint32_t base = std::uint32_t (mesh.mVertices.size ());
  // Writes rings + 1 rows of vertices. In the first and last row the sine is about zero, so the
  // points lie on the vertical axis, at heights that differ by their bumps.
  for (int i = 0; i <= rings; i++) {
    const float theta = float (M_PI) * float (i) / float (rings);
    for (int k = 0; k < segments; k++) {
      const float phi = 2.0f * float (M_PI) * float (k) / float (segments);
      const float distance = radius * bump (rng);
      mesh.mVertices.push_back ({centre[0] + distance * std::sin (theta) * std::cos (phi),
                                 centre[1] + distance * std::sin (theta) * std::sin (phi),
                                 centre[2] + distance * std::cos (theta)});
    }
  }
  for (int i = 0; i < rings; i++) {
    for (int k = 0; k < segments; k++) {
      const std::uint32_t a = base + std::uint32_t (i * segments + k);
      // The last quad of a ring wraps to its first vertex: with 8 segments, k = 7 gives column 0.
      // This closes the seam without a duplicate column.
      const std::uint32_t b = base + std::uint32_t (i * segments + (k + 1) % segments);
      const std::uint32_t c = a + std::uint32_t (segments);
      const std::uint32_t d = b + std::uint32_t (segments);
      // Both triangles share the diagonal from a to d, so the quad has no gap.
      mesh.mFaces.insert (mesh.mFaces.end (), {a, b, d, a, d, c});
    }
  }
}

// A scan-like scene in a 20 x 20 x 6 room: a wavy floor, and 24 bumpy
// objects of different sizes standing in it; about `triangles` triangles.
BenchMesh make_scene (const std::int64_t &triangles) {
  BenchMesh ret;
  // The fixed seed makes the scene repeatable, so runs can be compared. Adding or reordering draws
  // changes every object that follows.
  std::mt19937 rng (2024);
  // The floor gets half of the triangles, two per grid cell. For 100000: sqrt (25000) gives 158
  // cells a side, and 2 * 158 * 158 = 49928 triangles.
  const int grid = int (std::sqrt (double (triangles) / 4.0));
  for (int y = 0; y <= grid; y++)
    for (int x = 0; x <= grid; x++) {
      const float fx = 20.0f * float (x) / float (grid);
      const float fy = 20.0f * float (y) / float (grid);
      ret.mVertices.push_back ({fx, fy, 0.2f * std::sin (fx) * std::cos (1.3f * fy)});
    }
  for (int y = 0; y < grid; y++)
    for (int x = 0; x < grid; x++) {
      // A row holds grid + 1 vertices, one more than its cells, so that is the step to the vertex
      // in the next row.
      const std::uint32_t a = std::uint32_t (y * (grid + 1) + x);
      const std::uint32_t c = a + std::uint32_t (grid + 1);
      ret.mFaces.insert (ret.mFaces.end (), {a, a + 1, c + 1, a, c + 1, c});
    }
  std::uniform_real_distribution<float> place (1.0f, 19.0f);
  std::uniform_real_distribution<float> size (0.3f, 2.0f);
  // The other half is shared by 24 spheres of rings x 2 rings quads, or 4 * rings * rings
  // triangles. For 100000: 2083 per sphere, 22 rings, 1936 triangles each. With the floor the mesh
  // has 96392, since each step rounds down.
  const int per_sphere = int (double (triangles) / 2.0 / 24.0);
  const int rings = int (std::sqrt (double (per_sphere) / 4.0));
  for (int i = 0; i < 24; i++) {
    const float radius = size (rng);
    // A braced list is evaluated left to right, so the draws go to x, y and height in a fixed
    // order. The height keeps even the largest bumpy sphere above zero: 2 + 0.15 - 2 * 1.05 =
    // 0.05.
    add_sphere (ret, {place (rng), place (rng), radius + 0.5f * size (rng)}, radius, rings, 2 * rings, rng);
  }
  // High enough for the floor's waves of 0.2 and for the tallest object, which stays below 5.1.
  // Objects near a wall may still reach past the box sideways.
  ret.mLower = {0, 0, -0.5f};
  ret.mUpper = {20, 20, 6};
  return ret;
}

const BenchMesh &scene (const std::int64_t &triangles) {
  // Each size is generated once and kept to the end of the program, so the rival benchmarks work
  // on the same mesh. The address stays fixed, which segments() needs, as it uses it as its key.
  static std::map<std::int64_t, std::unique_ptr<BenchMesh>> sScenes;
  auto &cached = sScenes[triangles];
  if (!cached)
    cached = std::make_unique<BenchMesh> (make_scene (triangles));
  return *cached;
}

// Segments between two random points of the room.
const std::vector<BVHTree::Ray> &segments (const BenchMesh &mesh) {
  static std::map<const BenchMesh *, std::vector<BVHTree::Ray>> sRays;
  auto &ret = sRays[&mesh];
  if (ret.empty ()) {
    // The same seed for every mesh, and the same box, give both scene sizes the same segments.
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto inside = [&] () {
      Vec3f point;
      for (int i = 0; i < 3; i++)
        point[std::size_t (i)] =
            mesh.mLower[std::size_t (i)] + unit (rng) * (mesh.mUpper[std::size_t (i)] - mesh.mLower[std::size_t (i)]);
      return point;
    };
    for (int i = 0; i < 65536; i++) {
      const Vec3f from = inside ();
      const Vec3f to = inside ();
      const Vec3f direction {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
      const float length =
          std::sqrt (direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
      // The direction has unit length, so the ray parameter is a distance and the range ends at
      // the second point. From (0, 0, 0) to (3, 4, 0) the direction is (0.6, 0.8, 0) and the range
      // 0 to 5.
      ret.push_back ({from, {direction[0] / length, direction[1] / length, direction[2] / length}, 0.0f, length});
    }
  }
  return ret;
}

// One Embree scene over the mesh; the device decides the build threads.
RTCScene embree_scene (RTCDevice device, const BenchMesh &mesh) {
  // The caller owns the returned scene and has to release it.
  RTCScene ret = rtcNewScene (device);
  RTCGeometry geometry = rtcNewGeometry (device, RTC_GEOMETRY_TYPE_TRIANGLE);
  void *vertices = rtcSetNewGeometryBuffer (geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof (float),
                                            mesh.mVertices.size ());
  // The buffer has a stride of three floats while the copy is sized by Vec3f, so Vec3f must be
  // exactly three packed floats.
  std::memcpy (vertices, mesh.mVertices.data (), mesh.mVertices.size () * sizeof (Vec3f));
  void *indices = rtcSetNewGeometryBuffer (geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                           3 * sizeof (std::uint32_t), mesh.mFaces.size () / 3);
  std::memcpy (indices, mesh.mFaces.data (), mesh.mFaces.size () * sizeof (std::uint32_t));
  rtcCommitGeometry (geometry);
  rtcAttachGeometry (ret, geometry);
  // The scene holds its own reference once the geometry is attached, so releasing the scene later
  // frees the geometry too.
  rtcReleaseGeometry (geometry);
  // The hierarchy is built in this call; the geometry has to be committed and attached before it.
  rtcCommitScene (ret);
  return ret;
}

// The first call creates both devices, whichever is asked for; they are then shared by all
// benchmarks.
RTCDevice embree_device (const bool &single) {
  static RTCDevice sOne = rtcNewDevice ("threads=1");
  static RTCDevice sAll = rtcNewDevice (nullptr);
  return single ? sOne : sAll;
}

void BM_PavixBvhBuild (benchmark::State &state) {
  const BenchMesh &mesh = scene (state.range (0));
  for (auto _ : state) {
    // The tree is destroyed at the end of the iteration, so its release is timed too, as it is for
    // Embree.
    const BVHTree tree (mesh.mFaces, mesh.mVertices, 1);
    benchmark::DoNotOptimize (&tree);
  }
  // Counts the triangles really in the mesh, which are somewhat fewer than the benchmark's
  // argument.
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (mesh.mFaces.size () / 3));
}

void BM_EmbreeBuild (benchmark::State &state) {
  const BenchMesh &mesh = scene (state.range (0));
  RTCDevice device = embree_device (true);
  for (auto _ : state) {
    // The time includes copying the vertices and indices into Embree's buffers, not just the
    // build.
    RTCScene built = embree_scene (device, mesh);
    benchmark::DoNotOptimize (built);
    rtcReleaseScene (built);
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (mesh.mFaces.size () / 3));
}

// The same builds with every hardware thread.
void BM_PavixBvhBuildAllThreads (benchmark::State &state) {
  const BenchMesh &mesh = scene (state.range (0));
  const std::int64_t threads = std::int64_t (std::thread::hardware_concurrency ());
  for (auto _ : state) {
    const BVHTree tree (mesh.mFaces, mesh.mVertices, threads);
    benchmark::DoNotOptimize (&tree);
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (mesh.mFaces.size () / 3));
}

void BM_EmbreeBuildAllThreads (benchmark::State &state) {
  const BenchMesh &mesh = scene (state.range (0));
  // The default device picks its own number of threads.
  RTCDevice device = embree_device (false);
  for (auto _ : state) {
    RTCScene built = embree_scene (device, mesh);
    benchmark::DoNotOptimize (built);
    rtcReleaseScene (built);
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (mesh.mFaces.size () / 3));
}

void BM_PavixBvhIntersect (benchmark::State &state) {
  const BenchMesh &mesh = scene (state.range (0));
  // Built before the timing, so it may use every thread; the queries below run on one.
  const BVHTree tree (mesh.mFaces, mesh.mVertices, std::int64_t (std::thread::hardware_concurrency ()));
  const std::vector<BVHTree::Ray> &rays = segments (mesh);
  std::size_t i = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    BVHTree::Hit hit;
    hits += tree.intersect (rays[i], &hit) ? 1 : 0;
    // Cycles through the 65536 prepared segments, so the cost of drawing random points stays out
    // of the timing.
    i = (i + 1) % rays.size ();
  }
  benchmark::DoNotOptimize (hits);
  // Reported by both intersection benchmarks over the same segments: clearly different ratios
  // would mean that the two do not answer the same question.
  state.counters["hit_ratio"] = double (hits) / double (state.iterations ());
  state.SetItemsProcessed (std::int64_t (state.iterations ()));
}

void BM_EmbreeIntersect1 (benchmark::State &state) {
  const BenchMesh &mesh = scene (state.range (0));
  RTCScene embree = embree_scene (embree_device (false), mesh);
  const std::vector<BVHTree::Ray> &rays = segments (mesh);
  RTCIntersectContext context;
  rtcInitIntersectContext (&context);
  std::size_t i = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    const BVHTree::Ray &ray = rays[i];
    // Filled afresh for each query, because a hit overwrites tfar with the hit distance and a
    // reused ray would be cut short.
    RTCRayHit rayhit;
    rayhit.ray.org_x = ray.mOrigin[0];
    rayhit.ray.org_y = ray.mOrigin[1];
    rayhit.ray.org_z = ray.mOrigin[2];
    rayhit.ray.dir_x = ray.mDirection[0];
    rayhit.ray.dir_y = ray.mDirection[1];
    rayhit.ray.dir_z = ray.mDirection[2];
    rayhit.ray.tnear = ray.mTMin;
    rayhit.ray.tfar = ray.mTMax;
    rayhit.ray.time = 0.0f;
    rayhit.ray.mask = 0xFFFFFFFFu;
    rayhit.ray.id = 0;
    rayhit.ray.flags = 0;
    // Embree leaves this field alone on a miss, so it must be invalid beforehand for the test
    // after the call to tell a hit from a miss.
    rayhit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayhit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1 (embree, &context, &rayhit);
    hits += rayhit.hit.geomID != RTC_INVALID_GEOMETRY_ID ? 1 : 0;
    i = (i + 1) % rays.size ();
  }
  benchmark::DoNotOptimize (hits);
  rtcReleaseScene (embree);
  state.counters["hit_ratio"] = double (hits) / double (state.iterations ());
  state.SetItemsProcessed (std::int64_t (state.iterations ()));
}

}  // namespace

// The argument is the requested number of triangles, passed on to scene().
BENCHMARK (BM_PavixBvhBuild)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EmbreeBuild)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PavixBvhBuildAllThreads)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EmbreeBuildAllThreads)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PavixBvhIntersect)->Arg (100000)->Arg (1000000);
BENCHMARK (BM_EmbreeIntersect1)->Arg (100000)->Arg (1000000);
