// The EasyFreeSpace process on the generator's 50 x 50 x 3 m room with a mesh
// of about a million triangles (--mesh-subdivisions 162: 38 x 162^2 =
// 997,272) and a cell width of 0.05 m (687,368 cells of the floor plan):
//
// - BM_EasyFreeSpaceSteps: the node bodies' computations called directly in
//   the graph's order of evaluation on the calling thread, one timer per
//   step (the hierarchy's build uses every hardware thread inside, as the
//   process has it), with the sizes of the run, its peak resident memory and
//   where the peak was raised. The frame's own small bodies live in the
//   module only: the output folders are made here and the setting document
//   is read, its record left at the default. "s_csv_obj" is the time of the
//   two writers together and "csv_obj/grid" sets it against the grid's,
//   which it should not exceed. The whole run as the host makes it, with its
//   peak memory, is easy_free_space_vs_embree.py's;
// - BM_EasyLinkPavix/T and BM_EasyLinkEmbree/T: every segment that the grid
//   asks the link test about, recorded once by a link that wraps the real
//   one, cast again on T threads (the list split into T runs): through the
//   process's own link over the hierarchy, and through Embree's
//   rtcOccluded1 with the ray that link builds (tnear 0, tfar the length,
//   unit direction), on the same float mesh. "differ" counts the segments
//   whose answers are not the same as the real link's: a segment through a
//   shared edge or vertex of the mesh is a hit for the hierarchy's
//   watertight test and may slip through for Embree's. BM_EasyLinkBvhAnyHit
//   casts the same rays straight into the hierarchy: BM_EasyLinkBvhAnyHit
//   through the any-hit query, which the link asks, BM_EasyLinkBvhFirstHit
//   through the first-hit query;
// - BM_EasyEmbreeBuild/T: Embree's build over the same mesh;
// - BM_EasyEmbreeReference: what the grid cannot do without, done with
//   Embree: reading the OBJ, building Embree's hierarchy on every thread and
//   casting the segments on one thread. "steps/reference" sets the steps of
//   BM_EasyFreeSpaceSteps without the writers against it, when that ran
//   before in the same program.
//
// The project is made once into $PAVIX_EASY_BENCH_FOLDER (default
// /tmp/pavix_easy_bench) and reused; its marker is written last, so a
// preparation that was cut short is made again. Every run writes its results
// into that folder again.
//
// The steps run in a child process per run, forked before anything else is
// loaded here (run them with --benchmark_filter=BM_Easy, so that they come
// first), as the host makes one run per process. The console is silenced
// while anything of the process runs.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_run.h"
#include "bench/quiet_console.h"
#include "kovo/runtime/platform_file.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/easy_free_space/easy_free_space_process.h"
#include "platform/bvh/bvh_tree.h"

namespace {

namespace EFS = Pavix::EasyFreeSpaceProcess::Private;
using kovo_bench::QuietConsole;
using kovo_bench::RunResult;
using kovo_bench::StepTimer;
using kovo_bench::file_exists;
using kovo_bench::run_in_child;
using kovo_bench::seconds_since;
using Clock = kovo_bench::Clock;

constexpr int MESH_SUBDIVISIONS = 162;
constexpr char VOXEL_WIDTH[] = "0.05";

std::string bench_folder () {
  const char *folder = std::getenv ("PAVIX_EASY_BENCH_FOLDER");
  return std::string (folder != nullptr && folder[0] != 0 ? folder : "/tmp/pavix_easy_bench") + "/";
}

// The option file with the number of "voxel_width" replaced by text; the
// rest stays as the generator wrote it.
bool set_voxel_width (const std::string &path, const std::string &text) {
  std::ifstream in (path, std::ios::binary);
  std::string json ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
  const std::string key = "\"voxel_width\":";
  const std::size_t at = json.find (key);
  if (at == std::string::npos)
    return false;
  std::size_t begin = at + key.size ();
  while (begin < json.size () && json[begin] == ' ')
    begin++;
  const std::size_t end = json.find_first_of (",}\n", begin);
  if (end == std::string::npos)
    return false;
  json.replace (begin, end - begin, text);
  std::ofstream (path, std::ios::binary | std::ios::trunc) << json;
  return true;
}

// The project folder, made on first use; empty when the preparation fails.
const std::string &project () {
  static const std::string ret = [] () -> std::string {
    const std::string folder = bench_folder ();
    const std::string marker = folder + ".prepared";
    if (file_exists (marker))
      return folder;
    const std::string command = "'" PAVIX_SAMPLE_PROJECT_PATH "' '" + folder +
                                "' --points 1000 --room 50 50 3 --mesh-subdivisions " +
                                std::to_string (MESH_SUBDIVISIONS) + " > /dev/null";
    if (std::system (command.c_str ()) != 0 || !set_voxel_width (folder + EFS::OPTION_JSON, VOXEL_WIDTH))
      return std::string ();
    std::ofstream (marker) << MESH_SUBDIVISIONS << " " << VOXEL_WIDTH << "\n";
    return folder;
  } ();
  return ret;
}

Kovo::String<char> working () { return Kovo::String<char> (project ().c_str ()); }

// One child per iteration; the memory counters are those of the last run.
template <class CALL>
bool run_iterations (benchmark::State &state, CALL &&call, RunResult &sum, RunResult &last) {
  if (project ().empty ()) {
    state.SkipWithError ("the preparation of the project failed");
    return false;
  }
  for (auto _ : state) {
    last = run_in_child (call);
    if (last.mError[0] != 0) {
      state.SkipWithError (last.mError);
      return false;
    }
    state.SetIterationTime (last.mSeconds);
    kovo_bench::add_steps (sum, last);
  }
  return true;
}

void report_memory (benchmark::State &state, const RunResult &run) {
  state.counters["peak_MB"] = run.mPeak / 1e6;
  state.counters["start_MB"] = run.mStartRss / 1e6;
  state.counters["run_peak_MB"] = (run.mPeak - run.mStartRss) / 1e6;
}

// The steps without the writers, per run, of the last BM_EasyFreeSpaceSteps
// in this program; 0 when it did not run.
double gStepsWithoutWriters = 0;

// The steps of one run in the order of evaluation. Values are released where
// the graph's clean mode releases them: the option document after the mesh
// path, the triangles after the cells, the mesh after the hierarchy, the
// hierarchy after the grid.
void run_node_steps (StepTimer &step) {
  const Kovo::String<char> folder = working ();
  // The output folders, as the frame makes them before any step.
  Kovo::FileSystemProc::build_directory (Pavix::path_of (folder, EFS::COVER_FOLDER));
  Kovo::FileSystemProc::build_directory (Pavix::path_of (folder, EFS::RECONSTRUCTION_FOLDER));
  EFS::EASY_MATRICES matrices;
  EFS::NDS_mEasyPointCloudOption option {};
  EFS::EASY_CELLS cells;
  std::optional<EFS::NDS_mEasyPointCloudFile> file;
  {
    Kovo::JsonParser document;
    step ("option_file", [&] {
      document = Pavix::ConsistencyProc::load_json (Pavix::path_of (folder, EFS::OPTION_JSON));
      option = EFS::compute_read_option (document);
      matrices = EFS::compute_axis_matrices ();
    });
    step ("mesh_file", [&] { file = EFS::compute_mesh_file (folder, document); });
    EFS::EASY_POLYGONS polygons;
    step ("polygons", [&] { polygons = EFS::compute_read_polygons (document, matrices); });
    EFS::EASY_TRIANGLES triangles;
    step ("triangulate", [&] { triangles = EFS::compute_triangulate (polygons); });
    step ("rasterize", [&] { cells = EFS::compute_rasterize (triangles, option); });
  }
  std::optional<Pavix::RayintBvhtree> tree;
  {
    EFS::NDS_mEasyPointCloudVertex mesh;
    step ("read_mesh", [&] { mesh = EFS::compute_read_mesh (*file, matrices); });
    step.count ("triangles", double (mesh.mEasyPointCloudFace.length ()));
    step ("bvh", [&] { tree.emplace (mesh.mEasyPointCloudVertex, mesh.mEasyPointCloudFace); });
  }
  EFS::EASY_FREE_SPACE grid;
  step ("grid", [&] { grid = EFS::compute_free_space (option, cells, EFS::make_link (*tree), __int64 (Kovo::RuntimeProc::thread_concurrency ())); });
  tree.reset ();
  step.count ("cells", double (cells.length ()));
  step.count ("nodes_indexed", double (grid.mEasyFreeSpaceIndex.length ()));
  EFS::EASY_FREE_SPACE_ORDER order;
  step ("order", [&] { order = EFS::compute_free_space_order (grid, option); });
  step.count ("kept", double (order.mEasyFreeSpaceOrder.length ()));
  step ("csv", [&] { EFS::write_free_space_csv (folder, grid, order, matrices); });
  // The merged setting document is looked for and read; the project sets
  // nothing in it, so the OBJ writer's buffer keeps its default.
  step ("setting", [&] { benchmark::DoNotOptimize (Pavix::compute_setting_element (folder, EFS::PROCESS_NAME)); });
  const EFS::NDS_mSetting setting {EFS::DEFAULT_FILE_WRITER_BUFFER};
  step ("obj", [&] { EFS::write_free_space_obj (folder, setting, grid, order, matrices); });
}

bool is_writer (const std::string &name) { return name == "csv" || name == "setting" || name == "obj"; }

void BM_EasyFreeSpaceSteps (benchmark::State &state) {
  RunResult sum;
  RunResult last;
  if (!run_iterations (state, [] (StepTimer &step) { run_node_steps (step); }, sum, last))
    return;
  const double runs = double (state.iterations ());
  double total = 0;
  double floor = 0;
  double writers = 0;
  double written = 0;
  double grid = 0;
  double peak = last.mStartRss;
  for (int i = 0; i < sum.mStepCount; i++) {
    const std::string name = sum.mStepName[i];
    const double seconds = sum.mStepSeconds[i] / runs;
    state.counters["s_" + name] = seconds;
    total += seconds;
    if (name == "option_file" || name == "polygons" || name == "triangulate" || name == "rasterize")
      floor += seconds;
    if (is_writer (name))
      writers += seconds;
    if (name == "csv" || name == "obj")
      written += seconds;
    if (name == "grid")
      grid = seconds;
    if (last.mStepPeak[i] - peak > 1e6)
      state.counters["MB_raised_by_" + name] = (last.mStepPeak[i] - peak) / 1e6;
    peak = std::max (peak, last.mStepPeak[i]);
  }
  gStepsWithoutWriters = total - writers;
  state.counters["s_floor"] = floor;
  state.counters["s_total"] = total;
  state.counters["s_without_writers"] = total - writers;
  state.counters["s_csv_obj"] = written;
  state.counters["csv_obj/grid"] = grid > 0 ? written / grid : 0;
  for (int i = 0; i < last.mCountCount; i++)
    state.counters[last.mCountName[i]] = last.mCountValue[i];
  report_memory (state, last);
}

// One segment that the grid asked the link about, as the link received it.
struct Segment {
  double mFrom[3];
  double mTo[3];
};

// The ray that the link casts for a segment, rounded to float as the
// hierarchy rounds it.
struct FloatRay {
  float mOrigin[3];
  float mDirection[3];
  float mLength;
};

FloatRay float_ray (const Segment &segment) {
  const double step[3] = {segment.mTo[0] - segment.mFrom[0], segment.mTo[1] - segment.mFrom[1],
                          segment.mTo[2] - segment.mFrom[2]};
  const double length = std::sqrt (step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
  FloatRay ret {};
  for (int i = 0; i < 3; i++) {
    ret.mOrigin[i] = float (segment.mFrom[i]);
    ret.mDirection[i] = length >= DBL_EPSILON ? float (step[i] / length) : 0.0f;
  }
  ret.mLength = float (length);
  return ret;
}

RTCDevice embree_device (const bool &single) {
  static RTCDevice sOne = rtcNewDevice ("threads=1");
  static RTCDevice sAll = rtcNewDevice (nullptr);
  return single ? sOne : sAll;
}

// Vertices rounded to float as the hierarchy rounds them, and the faces.
struct FloatMesh {
  std::vector<float> mVertices;
  std::vector<std::uint32_t> mFaces;
};

FloatMesh float_mesh (const EFS::NDS_mEasyPointCloudVertex &mesh) {
  FloatMesh ret;
  for (Kovo::LENGTH i = 0; i < mesh.mEasyPointCloudVertex.length (); i++)
    for (Kovo::LENGTH k = 0; k < 3; k++)
      ret.mVertices.push_back (float (mesh.mEasyPointCloudVertex[i][k]));
  for (Kovo::LENGTH i = 0; i < mesh.mEasyPointCloudFace.length (); i++)
    for (Kovo::LENGTH k = 0; k < 3; k++)
      ret.mFaces.push_back (std::uint32_t (mesh.mEasyPointCloudFace[i][k]));
  return ret;
}

std::vector<acc::Vec3f> float_vertices (const FloatMesh &mesh) {
  std::vector<acc::Vec3f> ret (mesh.mVertices.size () / 3);
  for (std::size_t i = 0; i < ret.size (); i++)
    ret[i] = {mesh.mVertices[3 * i], mesh.mVertices[3 * i + 1], mesh.mVertices[3 * i + 2]};
  return ret;
}

int hardware_threads () { return int (std::thread::hardware_concurrency ()); }

RTCScene embree_scene (RTCDevice device, const FloatMesh &mesh) {
  RTCScene ret = rtcNewScene (device);
  RTCGeometry geometry = rtcNewGeometry (device, RTC_GEOMETRY_TYPE_TRIANGLE);
  void *vertices = rtcSetNewGeometryBuffer (geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof (float),
                                            mesh.mVertices.size () / 3);
  std::memcpy (vertices, mesh.mVertices.data (), mesh.mVertices.size () * sizeof (float));
  void *indices = rtcSetNewGeometryBuffer (geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                           3 * sizeof (std::uint32_t), mesh.mFaces.size () / 3);
  std::memcpy (indices, mesh.mFaces.data (), mesh.mFaces.size () * sizeof (std::uint32_t));
  rtcCommitGeometry (geometry);
  rtcAttachGeometry (ret, geometry);
  rtcReleaseGeometry (geometry);
  rtcCommitScene (ret);
  return ret;
}

// True when Embree finds the segment clear.
bool embree_clear (RTCScene scene, RTCIntersectContext &context, const Segment &segment) {
  const FloatRay cast = float_ray (segment);
  RTCRay ray;
  ray.org_x = cast.mOrigin[0];
  ray.org_y = cast.mOrigin[1];
  ray.org_z = cast.mOrigin[2];
  ray.dir_x = cast.mDirection[0];
  ray.dir_y = cast.mDirection[1];
  ray.dir_z = cast.mDirection[2];
  ray.tnear = 0.0f;
  ray.tfar = cast.mLength;
  ray.time = 0.0f;
  ray.mask = 0xFFFFFFFFu;
  ray.id = 0;
  ray.flags = 0;
  rtcOccluded1 (scene, &context, &ray);
  return ray.tfar >= 0.0f;
}

// The mesh, both hierarchies and the recorded segments with the answers that
// the real link gave, made on first use (the console silenced).
struct LinkSetup {
  EFS::NDS_mEasyPointCloudFile mFile;
  EFS::EASY_MATRICES mMatrices;
  FloatMesh mFloatMesh;
  std::optional<Pavix::RayintBvhtree> mTree;
  // The same hierarchy built again over the float mesh, to be asked without the link around it.
  std::optional<acc::BVHTree> mDirect;
  RTCScene mEmbree = nullptr;
  std::vector<Segment> mSegments;
  std::vector<char> mClear;

  LinkSetup () {
    const QuietConsole quiet;
    const Kovo::String<char> folder = working ();
    const Kovo::JsonParser document = Pavix::ConsistencyProc::load_json (Pavix::path_of (folder, EFS::OPTION_JSON));
    const EFS::NDS_mEasyPointCloudOption option = EFS::compute_read_option (document);
    mMatrices = EFS::compute_axis_matrices ();
    const EFS::EASY_CELLS cells = EFS::compute_rasterize (
        EFS::compute_triangulate (EFS::compute_read_polygons (document, mMatrices)), option);
    mFile = EFS::compute_mesh_file (folder, document);
    {
      const EFS::NDS_mEasyPointCloudVertex mesh = EFS::compute_read_mesh (mFile, mMatrices);
      mTree.emplace (mesh.mEasyPointCloudVertex, mesh.mEasyPointCloudFace);
      mFloatMesh = float_mesh (mesh);
    }
    const EFS::EASY_LINK link = EFS::make_link (*mTree);
    const EFS::EASY_LINK recording ([this, &link] (const Kovo::Vector<double> &from, const Kovo::Vector<double> &to) {
      const bool ret = link.invoke (from, to);
      mSegments.push_back ({{from[0], from[1], from[2]}, {to[0], to[1], to[2]}});
      mClear.push_back (ret ? 1 : 0);
      return ret;
    });
    EFS::compute_free_space (option, cells, recording, 1);
    mDirect.emplace (mFloatMesh.mFaces, float_vertices (mFloatMesh), hardware_threads ());
    mEmbree = embree_scene (embree_device (false), mFloatMesh);
  }

  ~LinkSetup () { rtcReleaseScene (mEmbree); }
};

const LinkSetup &link_setup () {
  static const LinkSetup ret;
  return ret;
}

// Runs cast (begin, end, thread) over the segments split into threads runs.
template <class CAST>
void split (const std::size_t &count, const int &threads, CAST &&cast) {
  if (threads == 1) {
    cast (std::size_t (0), count, 0);
    return;
  }
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++)
    workers.emplace_back (
        [&, t] { cast (count * std::size_t (t) / std::size_t (threads), count * std::size_t (t + 1) / std::size_t (threads), t); });
  for (std::thread &worker : workers)
    worker.join ();
}

// Seconds per segment of BM_EasyLinkPavix/1, when it ran before; 0 otherwise.
double gPavixLinkSeconds = 0;

void report_link (benchmark::State &state, const std::vector<char> &clear, const double &seconds) {
  const LinkSetup &setup = link_setup ();
  double differ = 0;
  double blocked = 0;
  for (std::size_t i = 0; i < clear.size (); i++) {
    differ += clear[i] != setup.mClear[i] ? 1 : 0;
    blocked += clear[i] == 0 ? 1 : 0;
  }
  state.counters["segments"] = double (clear.size ());
  state.counters["blocked"] = blocked;
  state.counters["differ"] = differ;
  state.counters["ns_per_segment"] = seconds * 1e9 / double (clear.size ());
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (clear.size ()));
}

// Casts every segment once per iteration with cast (threads, clear) on the
// argument's thread count (0: every hardware thread), timing each cast, and
// reports the answers; gives the mean seconds a segment.
template <class CAST>
double time_link_casts (benchmark::State &state, CAST &&cast) {
  const LinkSetup &setup = link_setup ();
  const int threads = int (state.range (0)) == 0 ? hardware_threads () : int (state.range (0));
  std::vector<char> clear (setup.mSegments.size ());
  double seconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now ();
    cast (threads, clear);
    const double once = seconds_since (start);
    state.SetIterationTime (once);
    seconds += once;
  }
  seconds /= double (state.iterations ());
  state.counters["threads"] = threads;
  report_link (state, clear, seconds);
  return seconds / double (clear.size ());
}

void BM_EasyLinkPavix (benchmark::State &state) {
  const LinkSetup &setup = link_setup ();
  const double per_segment = time_link_casts (state, [&] (const int &threads, std::vector<char> &clear) {
    split (setup.mSegments.size (), threads, [&] (const std::size_t &begin, const std::size_t &end, const int &) {
      const EFS::EASY_LINK link = EFS::make_link (*setup.mTree);
      for (std::size_t i = begin; i < end; i++) {
        const Segment &segment = setup.mSegments[i];
        const Kovo::Vector<double> from (segment.mFrom[0], segment.mFrom[1], segment.mFrom[2], 1);
        const Kovo::Vector<double> to (segment.mTo[0], segment.mTo[1], segment.mTo[2], 1);
        clear[i] = link.invoke (from, to) ? 1 : 0;
      }
    });
  });
  if (state.range (0) == 1)
    gPavixLinkSeconds = per_segment;
}

// The same rays straight into the hierarchy, through its any-hit query or
// its first-hit query: what the link and the tree's wrapper add around the
// walk is the difference of the any-hit one to BM_EasyLinkPavix.
template <bool ANY_HIT>
void link_bvh_direct (benchmark::State &state) {
  const LinkSetup &setup = link_setup ();
  time_link_casts (state, [&] (const int &threads, std::vector<char> &clear) {
    split (setup.mSegments.size (), threads, [&] (const std::size_t &begin, const std::size_t &end, const int &) {
      for (std::size_t i = begin; i < end; i++) {
        const FloatRay cast = float_ray (setup.mSegments[i]);
        const acc::BVHTree::Ray ray {{cast.mOrigin[0], cast.mOrigin[1], cast.mOrigin[2]},
                                     {cast.mDirection[0], cast.mDirection[1], cast.mDirection[2]},
                                     0.0f,
                                     cast.mLength};
        acc::BVHTree::Hit hit;
        clear[i] = (ANY_HIT ? setup.mDirect->occluded (ray) : setup.mDirect->intersect (ray, &hit)) ? 0 : 1;
      }
    });
  });
}

void BM_EasyLinkBvhAnyHit (benchmark::State &state) { link_bvh_direct<true> (state); }

void BM_EasyLinkBvhFirstHit (benchmark::State &state) { link_bvh_direct<false> (state); }

// The segments cast through Embree's scene on threads.
void embree_cast (const RTCScene &scene, const std::vector<Segment> &segments, const int &threads,
                  std::vector<char> &clear) {
  split (segments.size (), threads, [&] (const std::size_t &begin, const std::size_t &end, const int &) {
    RTCIntersectContext context;
    rtcInitIntersectContext (&context);
    for (std::size_t i = begin; i < end; i++)
      clear[i] = embree_clear (scene, context, segments[i]) ? 1 : 0;
  });
}

void BM_EasyLinkEmbree (benchmark::State &state) {
  const LinkSetup &setup = link_setup ();
  const double per_segment = time_link_casts (
      state, [&] (const int &threads, std::vector<char> &clear) {
        embree_cast (setup.mEmbree, setup.mSegments, threads, clear);
      });
  if (state.range (0) == 1 && gPavixLinkSeconds > 0)
    state.counters["pavix/embree"] = gPavixLinkSeconds / per_segment;
}

void BM_EasyEmbreeBuild (benchmark::State &state) {
  const LinkSetup &setup = link_setup ();
  RTCDevice device = embree_device (state.range (0) == 1);
  for (auto _ : state) {
    RTCScene built = embree_scene (device, setup.mFloatMesh);
    benchmark::DoNotOptimize (built);
    rtcReleaseScene (built);
  }
  state.counters["triangles"] = double (setup.mFloatMesh.mFaces.size () / 3);
}

void BM_EasyEmbreeReference (benchmark::State &state) {
  const LinkSetup &setup = link_setup ();
  std::vector<char> clear (setup.mSegments.size ());
  double read = 0;
  double build = 0;
  double cast = 0;
  const QuietConsole quiet;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now ();
    const EFS::NDS_mEasyPointCloudVertex mesh = EFS::compute_read_mesh (setup.mFile, setup.mMatrices);
    read += seconds_since (start);
    const Clock::time_point built = Clock::now ();
    RTCScene scene = embree_scene (embree_device (false), float_mesh (mesh));
    build += seconds_since (built);
    const Clock::time_point casting = Clock::now ();
    embree_cast (scene, setup.mSegments, 1, clear);
    cast += seconds_since (casting);
    rtcReleaseScene (scene);
    state.SetIterationTime (seconds_since (start));
  }
  const double runs = double (state.iterations ());
  const double total = (read + build + cast) / runs;
  state.counters["s_read_mesh"] = read / runs;
  state.counters["s_embree_build"] = build / runs;
  state.counters["s_embree_cast"] = cast / runs;
  state.counters["s_reference"] = total;
  if (gStepsWithoutWriters > 0)
    state.counters["steps/reference"] = gStepsWithoutWriters / total;
}

void whole_runs (benchmark::internal::Benchmark *bench) { bench->UseManualTime ()->Unit (benchmark::kSecond); }

void thread_counts (benchmark::internal::Benchmark *bench) {
  // 0 stands for every hardware thread.
  bench->UseManualTime ()->Unit (benchmark::kMillisecond)->Arg (1)->Arg (0)->Iterations (3);
}

BENCHMARK (BM_EasyFreeSpaceSteps)->Apply (whole_runs)->Iterations (2);
BENCHMARK (BM_EasyLinkPavix)->Apply (thread_counts);
BENCHMARK (BM_EasyLinkBvhAnyHit)->Apply (thread_counts);
BENCHMARK (BM_EasyLinkBvhFirstHit)->Apply (thread_counts);
BENCHMARK (BM_EasyLinkEmbree)->Apply (thread_counts);
BENCHMARK (BM_EasyEmbreeBuild)->Unit (benchmark::kMillisecond)->Arg (1)->Arg (0)->Iterations (3);
BENCHMARK (BM_EasyEmbreeReference)->Apply (whole_runs)->Iterations (2);

}  // namespace
