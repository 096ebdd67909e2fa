#include "pavix_skybox/skybox/face_sampling_maps.h"

#include <exception>
#include <mutex>

#include "kovo/math/math_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/pool_driver.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

// Rows [begin, end) of a face's map under its matrix.
void fill_face_rows (FACE_MAP &map, const Kovo::Matrix<double> &matrix, const __int64 &side, const __int64 &begin,
                     const __int64 &end) {
  const ConsistencyProc::INDEX size {side, side};
  for (__int64 y = begin; y < end; y++)
    for (__int64 x = 0; x < side; x++) {
      const ConsistencyProc::PAIR texture = ConsistencyProc::compute_pixel_to_uv (x, y, size);
      const Kovo::Vector<double> direction = matrix * Kovo::Vector<double> (texture[0], texture[1], 0, 1);
      map.get (x, y) = ConsistencyProc::compute_direction_to_uv ({direction[0], direction[1], direction[2]});
    }
}

}  // namespace

void compute_face_map (FACE_MAPS &maps, const __int64 &face, const __int64 &side, const FACE_MATRICES &matrices) {
  maps[face] = FACE_MAP (side, side, side, 0);
  fill_face_rows (maps[face], matrices[face], side, 0, side);
}

void compute_face_maps (FACE_MAPS &maps, const __int64 &threads, const __int64 &side, const FACE_MATRICES &matrices) {
  Kovo::ArrayList<FACE_LEVEL> level;
  level.add ({&maps, side});
  compute_level_face_maps (level, threads, matrices);
}

void compute_level_face_maps (const Kovo::ArrayList<FACE_LEVEL> &levels, const __int64 &threads,
                              const FACE_MATRICES &matrices) {
  // Each face's rows are split over the workers; the first part of a face
  // to start makes its maps, which a bad side fails, and the others wait.
  // The failure is caught inside the once and thrown again by the worker
  // that made it: an exception through std::call_once would leave the
  // waiters of some implementations waiting for good. The other parts of
  // that face have nothing to fill.
  const __int64 parts = Kovo::_MAX_ (threads, __int64 (1));
  Kovo::Buffer<std::once_flag, Kovo::ARGC<CUBE_FACES>> made;
  Kovo::Buffer<std::exception_ptr, Kovo::ARGC<CUBE_FACES>> failed;
  run_split_pool (
      threads, CUBE_FACES, parts,
      [&] (const __int64 &face, const __int64 &part) {
        bool maker = false;
        std::call_once (made[face], [&] {
          maker = true;
          try {
            for (const FACE_LEVEL &level : levels)
              (*level.mMaps)[face] = FACE_MAP (level.mSide, level.mSide, level.mSide, 0);
          } catch (...) {
            failed[face] = std::current_exception ();
          }
        });
        if (failed[face] != nullptr) {
          if (maker)
            std::rethrow_exception (failed[face]);
          return;
        }
        for (const FACE_LEVEL &level : levels)
          fill_face_rows ((*level.mMaps)[face], matrices[face], level.mSide, level.mSide * part / parts,
                          level.mSide * (part + 1) / parts);
      },
      PoolLines ());
}

void compute_panorama_map (PANORAMA_MAP &map, const __int64 &threads, const __int64 &width, const __int64 &height,
                           const FACE_MATRICES &inverse) {
  map = PANORAMA_MAP (width, height, width, 0);
  const ConsistencyProc::INDEX size {width, height};
  // The one job's rows are split over the workers.
  const __int64 parts = Kovo::_MAX_ (threads, __int64 (1));
  const auto part = [&] (const __int64 &, const __int64 &index) {
    for (__int64 y = height * index / parts; y < height * (index + 1) / parts; y++)
      for (__int64 x = 0; x < width; x++) {
        const ConsistencyProc::TRIPLE direction =
            ConsistencyProc::compute_uv_to_direction (ConsistencyProc::compute_pixel_to_uv (x, y, size));
        const DIRECTION magnitude {Kovo::MathProc::abs (direction[0]), Kovo::MathProc::abs (direction[1]),
                                   Kovo::MathProc::abs (direction[2])};
        const FACE_POSITION position =
            direction_to_face (direction, magnitude, Kovo::Vector<double> (direction[0], direction[1], direction[2], 0),
                               inverse);
        NDS_mSkyboxImageSampler &cell = map.get (x, y);
        cell.mFace = position.mFace;
        cell.mCoord = position.mCoordinates;
      }
  };
  run_split_pool (threads, 1, parts, part, PoolLines ());
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
