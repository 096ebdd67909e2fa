#include "pavix_skybox/final_free_space/final_free_space_grid.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {
namespace GridPrivate {

__int64 nint (const double &v) {
  return Kovo::Private::truncate_to_int64 (MathProc::floor (v + 0.5, 1.0));
}

double sign (const double &v) {
  return v < 0 ? -1.0 : 1.0;
}

LENGTH find_cell (const FINAL_FREE_SPACE &grid, const __int64 &ix, const __int64 &iy) {
  return grid.mFinalFreeSpaceIndex.map (CELL_KEY {ix, iy});
}

Kovo::Array<__int64, ARGC<-2>> compute_key_order (const Kovo::Set<CELL_KEY> &index) {
  Kovo::Array<__int64, ARGC<-2>> ret (index.length ());
  Kovo::Array<__int64, ARGC<128>> rax;
  LENGTH iw = 0;
  LENGTH top = 0;
  LENGTH curr = index.root ();
  while (curr != VAR_NONE || top > 0) {
    while (curr != VAR_NONE) {
      rax[top++] = curr;
      curr = index.node (curr).mLeft;
    }
    curr = rax[--top];
    ret[iw++] = curr;
    curr = index.node (curr).mRight;
  }
  dynamic_assert (iw == ret.length ());
  return ret;
}

__int64 window_side (const __int64 &r) {
  __int64 ret = 0;
  __int64 r1x = 0;
  const bool r2x = !__builtin_mul_overflow (r, __int64 (2), &ret) && !__builtin_add_overflow (ret, __int64 (1), &ret) &&
                   !__builtin_mul_overflow (ret, ret, &r1x);
  dynamic_assert (r2x);
  return ret;
}

__int64 window_start (const __int64 &c, const __int64 &r, const __int64 &n) {
  __int64 ret = 0;
  __int64 r1x = 0;
  const bool r2x = !__builtin_sub_overflow (c, r, &ret) && ret > std::numeric_limits<__int64>::min () &&
                   !__builtin_add_overflow (ret, n, &r1x) && r1x < std::numeric_limits<__int64>::max ();
  dynamic_assert (r2x);
  return ret;
}

void check_grid_memory (const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama, const double &inverse_width,
                        const __int64 &r, const __int64 &n) {
  __int64 low[2] = {std::numeric_limits<__int64>::max (), std::numeric_limits<__int64>::max ()};
  __int64 high[2] = {std::numeric_limits<__int64>::min (), std::numeric_limits<__int64>::min ()};
  for (const NDS_mPanorama &i : panorama) {
    for (LENGTH a = 0; a < 2; a++) {
      const __int64 start = window_start (nint (i.mCamera[a] * inverse_width), r, n);
      low[a] = Kovo::_MIN_ (low[a], start);
      high[a] = Kovo::_MAX_ (high[a], start);
    }
  }
  // A spread of starts beyond 64 bits is a rectangle beyond every budget.
  __int64 side[2] = {0, 0};
  for (LENGTH a = 0; a < 2 && panorama.length () > 0; a++)
    if (__builtin_sub_overflow (high[a], low[a], &side[a]) || __builtin_add_overflow (side[a], n, &side[a]))
      side[a] = std::numeric_limits<__int64>::max ();
  const bool grid_fits_in_memory = MemoryBudget ().add ({panorama.length (), n, n, GRID_CELL_BYTES}).fits () ||
                                   MemoryBudget ().add ({side[0], side[1], GRID_CELL_BYTES}).fits ();
  dynamic_assert (grid_fits_in_memory);
}

void compute_weight (const NDS_mSetting &setting, const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                     FINAL_FREE_SPACE &grid) {
  const double r1x = setting.mPointCloudFreeSpaceWidth;
  const double r2x = MathProc::inverse (r1x);
  const __int64 r3x = Kovo::Private::truncate_to_int64 (std::ceil (setting.mPointCloudFreeSpaceDistanceLimit * r2x * 0.5));
  const __int64 r4x = window_side (r3x);
  check_grid_memory (panorama, r2x, r3x, r4x);
  for (const NDS_mPanorama &i : panorama) {
    const Kovo::Vector<double> &r5x = i.mCamera;
    const __int64 r6x = window_start (nint (r5x[0] * r2x), r3x, r4x);
    const __int64 r7x = window_start (nint (r5x[1] * r2x), r3x, r4x);
    const double r8x = double (nint (r5x[2] * r2x)) * r1x;
    const Kovo::Array<double, ARGC<2>> r9x {i.mPuck[2] - setting.mPointCloudFreeSpacePuckHeight, r5x[2]};
    for (__int64 iy = 0; iy < r4x; iy++) {
      for (__int64 ix = 0; ix < r4x; ix++) {
        const CELL_KEY r10x {r6x + ix, r7x + iy};
        const Kovo::Vector<double> r11x (double (r10x[0]) * r1x, double (r10x[1]) * r1x, r8x, 1.0);
        const Kovo::Vector<double> r12x (r11x[0] - r5x[0], r11x[1] - r5x[1], r11x[2] - r5x[2], r11x[3] - r5x[3]);
        const double r13x = r12x.magnitude ();
        const LENGTH jx = grid.mFinalFreeSpaceIndex.map (r10x);
        if (jx == VAR_NONE) {
          const LENGTH kx = grid.mFinalFreeSpace.add ();
          NDS_mFinalFreeSpace &r14x = grid.mFinalFreeSpace.get (kx);
          r14x.mCenter = r11x;
          r14x.mHeightRange = r9x;
          r14x.mHeight = -M_INFINITY;
          r14x.mCameraDistance = r13x;
          r14x.mIndicator = {-M_INFINITY, -M_INFINITY, -M_INFINITY, -M_INFINITY};
          r14x.mDistance = M_INFINITY;
          grid.mFinalFreeSpaceIndex.add (r10x, kx);
          continue;
        }
        NDS_mFinalFreeSpace &r15x = grid.mFinalFreeSpace.get (jx);
        if (!(r13x < r15x.mCameraDistance))
          continue;
        r15x.mCenter = r11x;
        r15x.mHeightRange = r9x;
        r15x.mCameraDistance = r13x;
      }
    }
  }
  grid.mFinalFreeSpace.remap ();
}

void compute_puck (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                   FINAL_FREE_SPACE &grid) {
  const double r1x = MathProc::inverse (setting.mPointCloudFreeSpaceWidth);
  const double r2x = setting.mPointCloudFreeSpacePuckRadius;
  __int64 r3x = 0;
  __int64 r4x = 0;
  LENGTH jx = find_cell (grid, r3x, r4x);
  for (LENGTH i = 0; i < cloud.length (); i++) {
    const Kovo::Vector<double> r5x = to_vector (cloud[i].mPosition, 1.0f);
    const __int64 r6x = nint (r5x[0] * r1x);
    const __int64 r7x = nint (r5x[1] * r1x);
    if (r6x != r3x || r7x != r4x) {
      r3x = r6x;
      r4x = r7x;
      jx = find_cell (grid, r3x, r4x);
    }
    if (jx == VAR_NONE)
      continue;
    NDS_mFinalFreeSpace &r8x = grid.mFinalFreeSpace.get (jx);
    // The length of the difference with z zeroed by diag (1, 1, 0, 1).
    const double r9x = r5x[0] - r8x.mCenter[0];
    const double r10x = r5x[1] - r8x.mCenter[1];
    const double r11x = MathProc::sqrt (r9x * r9x + r10x * r10x);
    if (!(r11x < r2x && r5x[2] < r8x.mHeightRange[1]))
      continue;
    if (r8x.mHeight < r5x[2])
      r8x.mHeight = r5x[2];
  }
  for (NDS_mFinalFreeSpace &i : grid.mFinalFreeSpace)
    if (!MathProc::is_infinity (i.mHeight) && i.mHeight < i.mHeightRange[0])
      i.mHeight = -M_INFINITY;
}

void compute_edge_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                             const Pavix::KD_Tree &tree, const NDS_mFinalFreeSpace &a, const NDS_mFinalFreeSpace &b,
                             double &ia, double &ib) {
  ia = 0;
  ib = 0;
  __int64 count = 0;
  const double r1x = MathProc::inverse (a.mCenter[3] + b.mCenter[3]);
  const Kovo::Vector<double> r2x ((a.mCenter[0] + b.mCenter[0]) * r1x, (a.mCenter[1] + b.mCenter[1]) * r1x,
                                  (a.mCenter[2] + b.mCenter[2]) * r1x, 1.0);
  const Kovo::Array<__int64, ARGC<-2>> r3x = tree.find_radius (r2x, setting.mPointCloudFreeSpaceXYRadius);
  for (LENGTH i = 0; i < r3x.length (); i++) {
    const NDS_mFinalPointCloud &r4x = cloud[r3x[i]];
    const double pz = double (r4x.mPosition[2]);
    const double dz = MathProc::abs (r2x[2] - pz);
    if (pz <= r2x[2] && dz >= setting.mPointCloudFreeSpaceZTop)
      continue;
    if (pz >= r2x[2] && dz >= setting.mPointCloudFreeSpaceZBottom)
      continue;
    const Kovo::Vector<double> r5x = to_vector (r4x.mPosition, 1.0f);
    const Kovo::Vector<double> r6x = to_vector (r4x.mNormal, 0.0f);
    const double r7x = MathProc::inverse (Kovo::Vector<double> (r6x[0], r6x[1], 0.0, 0.0).magnitude ());
    const double r8x = r6x[0] * r7x;
    const double r9x = r6x[1] * r7x;
    ia += (a.mCenter[0] - r5x[0]) * r8x + (a.mCenter[1] - r5x[1]) * r9x;
    ib += (b.mCenter[0] - r5x[0]) * r8x + (b.mCenter[1] - r5x[1]) * r9x;
    count++;
  }
  const double r10x = count >= setting.mPointCloudFreeSpacePatch ? double (count) : 0.0;
  const double r11x = MathProc::inverse (r10x);
  ia = 1 - (r10x - ia) * r11x;
  ib = 1 - (r10x - ib) * r11x;
}

void compute_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                        const Pavix::KD_Tree &tree, const Kovo::Array<__int64, ARGC<-2>> &order,
                        FINAL_FREE_SPACE &grid) {
  for (NDS_mFinalFreeSpace &i : grid.mFinalFreeSpace)
    i.mIndicator = {-M_INFINITY, -M_INFINITY, -M_INFINITY, -M_INFINITY};
  for (const __int64 &i : order) {
    const auto &r1x = grid.mFinalFreeSpaceIndex.node (i);
    for (LENGTH k = 0; k < 4; k++) {
      const LENGTH jx = find_cell (grid, r1x.mItem[0] + M_NEIGHBOR_DX[k], r1x.mItem[1] + M_NEIGHBOR_DY[k]);
      if (jx == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &r2x = grid.mFinalFreeSpace.get (r1x.mMap);
      NDS_mFinalFreeSpace &r3x = grid.mFinalFreeSpace.get (jx);
      double &r4x = r2x.mIndicator[k];
      double &r5x = r3x.mIndicator[M_OPPOSITE[k]];
      if (!MathProc::is_infinity (r4x) || !MathProc::is_infinity (r5x))
        continue;
      compute_edge_indicator (setting, cloud, tree, r2x, r3x, r4x, r5x);
    }
  }
}

bool passable (const double &a, const double &b, const double &limit) {
  return MathProc::abs (a) >= limit && MathProc::abs (b) >= limit;
}

void add_link (Kovo::Set<__int64, ARGC<4>> &a_set, const LENGTH &a, Kovo::Set<__int64, ARGC<4>> &b_set, const LENGTH &b) {
  a_set.add (b);
  b_set.add (a);
}

void compute_neighbor (const NDS_mSetting &setting, const Kovo::Array<__int64, ARGC<-2>> &order, FINAL_FREE_SPACE &grid) {
  const double r1x = setting.mPointCloudFreeSpaceIndicator;
  for (const __int64 &i : order) {
    const auto &r2x = grid.mFinalFreeSpaceIndex.node (i);
    const LENGTH ix = r2x.mMap;
    NDS_mFinalFreeSpace &a = grid.mFinalFreeSpace.get (ix);
    if (MathProc::is_infinity (a.mHeight))
      continue;
    for (LENGTH k = 0; k < 4; k++) {
      const LENGTH jx = find_cell (grid, r2x.mItem[0] + M_NEIGHBOR_DX[k], r2x.mItem[1] + M_NEIGHBOR_DY[k]);
      if (jx == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &b = grid.mFinalFreeSpace.get (jx);
      const double r3x = a.mIndicator[k];
      const double r4x = b.mIndicator[M_OPPOSITE[k]];
      if (!(MathProc::abs (a.mHeight - b.mHeight) < setting.mPointCloudFreeSpaceWidth))
        continue;
      if (!passable (r3x, r4x, r1x) || !(sign (r3x) * sign (r4x) >= 0))
        continue;
      add_link (a.mNeighbor, ix, b.mNeighbor, jx);
    }
    for (LENGTH d = 0; d < 4; d++) {
      const LENGTH jx = find_cell (grid, r2x.mItem[0] + M_DIAGONAL_DX[d], r2x.mItem[1] + M_DIAGONAL_DY[d]);
      if (jx == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &b = grid.mFinalFreeSpace.get (jx);
      const double r5x = a.mIndicator[M_DIAGONAL_SLOT[d][0]];
      const double r6x = b.mIndicator[M_DIAGONAL_SLOT[d][1]];
      const double r7x = a.mIndicator[M_DIAGONAL_SLOT[d][2]];
      const double r8x = b.mIndicator[M_DIAGONAL_SLOT[d][3]];
      if (!(MathProc::abs (a.mHeight - b.mHeight) < setting.mPointCloudFreeSpacePuckHeight))
        continue;
      if (!passable (r5x, r6x, r1x) || !passable (r7x, r8x, r1x))
        continue;
      if (!(sign (r5x) * sign (r6x) >= 0) || !(sign (r7x) * sign (r8x) >= 0))
        continue;
      add_link (a.mDiagonal, ix, b.mDiagonal, jx);
    }
  }
}

void relax_links (const Kovo::Set<__int64, ARGC<4>> &links, const double &s, FINAL_FREE_SPACE &grid,
                  Kovo::Priority<double> &queue) {
  for (const __int64 &q : links) {
    NDS_mFinalFreeSpace &r1x = grid.mFinalFreeSpace.get (q);
    if (!(s < r1x.mDistance))
      continue;
    r1x.mDistance = s;
    queue.add (s, q);
  }
}

void compute_source (const NDS_mSetting &setting, FINAL_FREE_SPACE &grid) {
  const double r1x = setting.mPointCloudFreeSpaceWidth;
  const double r2x = setting.mPointCloudFreeSpaceWidth * M_DIAGONAL_STEP;
  Kovo::Priority<double> rax (grid.mFinalFreeSpace.length ());
  for (LENGTH i = 0; i < grid.mFinalFreeSpace.length (); i++) {
    NDS_mFinalFreeSpace &r3x = grid.mFinalFreeSpace.get (i);
    r3x.mDistance = M_INFINITY;
    if (!(r3x.mCameraDistance < setting.mPointCloudFreeSpaceDistanceFirst))
      continue;
    r3x.mDistance = 0;
    rax.add (0.0, i);
  }
  while (!rax.empty ()) {
    const LENGTH ix = rax.get (rax.head ()).mMap;
    rax.take ();
    const NDS_mFinalFreeSpace &r4x = grid.mFinalFreeSpace.get (ix);
    if (r4x.mDistance >= setting.mPointCloudFreeSpaceDistanceLimit)
      continue;
    relax_links (r4x.mNeighbor, r4x.mDistance + r1x, grid, rax);
    relax_links (r4x.mDiagonal, r4x.mDistance + r2x, grid, rax);
  }
}

}  // namespace GridPrivate

FINAL_FREE_SPACE compute_final_free_space (const NDS_mSetting &setting,
                                           const Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> &panorama,
                                           const Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> &cloud,
                                           const Pavix::KD_Tree &tree) {
  FINAL_FREE_SPACE ret;
  Kovo::ConsoleProc::debug ("freespace weight");
  GridPrivate::compute_weight (setting, panorama, ret);
  Kovo::ConsoleProc::debug ("freespace puck");
  GridPrivate::compute_puck (setting, cloud, ret);
  const Kovo::Array<__int64, ARGC<-2>> r1x = GridPrivate::compute_key_order (ret.mFinalFreeSpaceIndex);
  Kovo::ConsoleProc::debug ("freespace indicator");
  GridPrivate::compute_indicator (setting, cloud, tree, r1x, ret);
  Kovo::ConsoleProc::debug ("freespace neighbor");
  GridPrivate::compute_neighbor (setting, r1x, ret);
  Kovo::ConsoleProc::debug ("freespace source");
  GridPrivate::compute_source (setting, ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
