// The free-space grid over a synthetic scan, beside the k-d tree build on the
// same cloud, which the grid needs and cannot do without. The room is 12 by
// 8 units with walls 2.5 high and an inner wall with a door at x = 6; its
// points lie on the floor (60 %) and on the walls, with their normals, and
// 24 cameras stand 1.5 above the floor on a grid of 2 units. The settings are
// the process's defaults: cells of 0.36 within 20 of every camera.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "kovo/debugger/console_proc.h"
#include "pavix_common/kd_tree_flann.h"
#include "pavix_skybox/final_free_space/final_free_space_grid.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::FinalFreeSpaceProcess::Private;

NDS_mFinalPointCloud point_of (const double &x, const double &y, const double &z, const float &nx, const float &ny,
                               const float &nz) {
  return {0, {float (x), float (y), float (z)}, {nx, ny, nz}};
}

// A point on one of the five walls: the four outer ones and the inner one,
// whose door (x = 6, 3 < y < 4, below 2) holds no points.
NDS_mFinalPointCloud wall_point (std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> unit (0.0, 1.0);
  while (true) {
    const double along = unit (rng) * 48;
    const double z = unit (rng) * 2.5;
    if (along < 12)
      return point_of (along, 0, z, 0, 1, 0);
    if (along < 24)
      return point_of (along - 12, 8, z, 0, -1, 0);
    if (along < 32)
      return point_of (0, along - 24, z, 1, 0, 0);
    if (along < 40)
      return point_of (12, along - 32, z, -1, 0, 0);
    const double y = along - 40;
    if (y > 3 && y < 4 && z < 2)
      continue;
    return point_of (6, y, z, unit (rng) < 0.5 ? -1.0f : 1.0f, 0, 0);
  }
}

Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> make_cloud (const std::int64_t &count) {
  std::mt19937_64 rng (42);
  std::uniform_real_distribution<double> unit (0.0, 1.0);
  Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> ret (count);
  for (LENGTH i = 0; i < count; i++) {
    if (unit (rng) < 0.6)
      ret[i] = point_of (unit (rng) * 12, unit (rng) * 8, 0, 0, 0, 1);
    else
      ret[i] = wall_point (rng);
  }
  return ret;
}

Kovo::Array<NDS_mPanorama, ARGC<-2>> make_panorama () {
  Kovo::Array<NDS_mPanorama, ARGC<-2>> ret (24);
  for (LENGTH i = 0; i < 24; i++) {
    const double x = 1.0 + 2.0 * double (i % 6);
    const double y = 1.0 + 2.0 * double (i / 6);
    ret[i].mCamera = Kovo::Vector<double> (x, y, 1.5, 1);
    ret[i].mPuck = Kovo::Vector<double> (x, y, 0, 1);
  }
  return ret;
}

Pavix::KD_Tree make_tree (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
  return Pavix::KD_Tree (cloud.length (), [&cloud] (const LENGTH &i) {
    const auto &position = cloud[i].mPosition;
    return Kovo::Vector<double> (position[0], position[1], position[2], 1);
  });
}

// The grid's phase lines are silenced while it is measured.
void quiet_debug (const bool &quiet) {
  Kovo::ConsoleProc::locked ([&] (Kovo::ConsoleService &me) {
    if (quiet)
      me.enable (Kovo::ConsoleService::OPTION_NO_DEBUG);
    else
      me.disable (Kovo::ConsoleService::OPTION_NO_DEBUG);
  });
}

void BM_FinalFreeSpaceKdTreeBuild (benchmark::State &state) {
  const auto cloud = make_cloud (state.range (0));
  for (auto _ : state) {
    const Pavix::KD_Tree tree = make_tree (cloud);
    benchmark::DoNotOptimize (&tree);
  }
  state.SetItemsProcessed (state.iterations () * state.range (0));
}

void BM_FinalFreeSpaceGrid (benchmark::State &state) {
  const auto cloud = make_cloud (state.range (0));
  const auto panorama = make_panorama ();
  const auto tree = make_tree (cloud);
  const NDS_mSetting setting = default_setting ();
  quiet_debug (true);
  LENGTH cells = 0;
  for (auto _ : state) {
    const FINAL_FREE_SPACE grid = compute_final_free_space (setting, panorama, cloud, tree);
    cells = grid.mFinalFreeSpace.length ();
    benchmark::DoNotOptimize (&grid);
  }
  quiet_debug (false);
  state.counters["cells"] = double (cells);
  state.SetItemsProcessed (state.iterations () * state.range (0));
}

BENCHMARK (BM_FinalFreeSpaceKdTreeBuild)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FinalFreeSpaceGrid)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);

}  // namespace
