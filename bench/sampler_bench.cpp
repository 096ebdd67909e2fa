// The panorama sampler per sample: through the node's function object (how a
// writer would call it), as a plain call, and the row kernel the face writers
// use, one point at a time and four at a time, over the points of a 1024-pixel face map of a 2048 x 1024 photograph;
// and the row kernel on points whose pixels all lie in the first level cache,
// which is what its instructions cost without waiting for memory.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pavix_skybox/sampler_rows.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;
using Pavix::SAMPLER_POINT;

struct Scene {
  SAMPLER_IMAGE mPhoto;
  std::vector<SAMPLER_POINT> mPoints;

  Scene () {
    mPhoto.load_data_file (Kovo::String<char> (PAVIX_PANORAMAS "/petra.jpg"));
    Pavix::SkyboxProcess::Private::FACE_MAPS maps;
    const auto matrices = Pavix::SkyboxProcess::Private::compute_face_matrices ();
    Pavix::SkyboxProcess::Private::compute_face_map (maps, 1, 1024, matrices);
    for (LENGTH y = 0; y < 1024; y++)
      for (LENGTH x = 0; x < 1024; x++)
        mPoints.push_back (maps[1].get (x, y));
  }
};

const Scene &scene () {
  static const Scene ret;
  return ret;
}

void BM_SamplerFunctionObject (benchmark::State &state) {
  const Scene &s = scene ();
  const Pavix::SAMPLER_COLOR sampler (&Pavix::spherical_sampler_color);
  std::vector<SAMPLER_PIXEL> out (s.mPoints.size ());
  for (auto _ : state) {
    for (size_t i = 0; i < s.mPoints.size (); i++)
      out[i] = sampler.invoke (s.mPhoto, s.mPoints[i][0], s.mPoints[i][1]);
    benchmark::DoNotOptimize (out.data ());
  }
  state.SetItemsProcessed (state.iterations () * LENGTH (s.mPoints.size ()));
}
BENCHMARK (BM_SamplerFunctionObject)->Unit (benchmark::kMillisecond);

void BM_SamplerPlainCall (benchmark::State &state) {
  const Scene &s = scene ();
  std::vector<SAMPLER_PIXEL> out (s.mPoints.size ());
  for (auto _ : state) {
    for (size_t i = 0; i < s.mPoints.size (); i++)
      out[i] = Pavix::spherical_sampler_color (s.mPhoto, s.mPoints[i][0], s.mPoints[i][1]);
    benchmark::DoNotOptimize (out.data ());
  }
  state.SetItemsProcessed (state.iterations () * LENGTH (s.mPoints.size ()));
}
BENCHMARK (BM_SamplerPlainCall)->Unit (benchmark::kMillisecond);

// Argument 0: the kernel one point at a time; 1: the best this processor has.
void BM_SamplerRowKernel (benchmark::State &state) {
  const Scene &s = scene ();
  const Pavix::SAMPLER_KERNEL kernel =
      state.range (0) == 0 ? Pavix::SAMPLER_KERNEL::SCALAR : Pavix::SAMPLER_KERNEL::BEST;
  std::vector<SAMPLER_PIXEL> out (s.mPoints.size ());
  for (auto _ : state) {
    for (size_t row = 0; row < 1024; row++)
      Pavix::spherical_sampler_row (s.mPhoto, &s.mPoints[row * 1024], &out[row * 1024], 1024, kernel);
    benchmark::DoNotOptimize (out.data ());
  }
  state.SetItemsProcessed (state.iterations () * LENGTH (s.mPoints.size ()));
}
BENCHMARK (BM_SamplerRowKernel)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// Argument as BM_SamplerRowKernel's: 4096 points, 64 by 64, over a 20 x 20
// pixel patch of the photograph.
void BM_SamplerRowKernelInCache (benchmark::State &state) {
  const Scene &s = scene ();
  const Pavix::SAMPLER_KERNEL kernel =
      state.range (0) == 0 ? Pavix::SAMPLER_KERNEL::SCALAR : Pavix::SAMPLER_KERNEL::BEST;
  std::vector<SAMPLER_POINT> points (4096);
  for (size_t i = 0; i < points.size (); i++)
    points[i] = SAMPLER_POINT {0.3 + 0.01 / 64 * double (i % 64), 0.4 + 0.02 / 64 * double (i / 64)};
  std::vector<SAMPLER_PIXEL> out (points.size ());
  for (auto _ : state) {
    Pavix::spherical_sampler_row (s.mPhoto, points.data (), out.data (), LENGTH (points.size ()), kernel);
    benchmark::DoNotOptimize (out.data ());
  }
  state.SetItemsProcessed (state.iterations () * LENGTH (points.size ()));
}
BENCHMARK (BM_SamplerRowKernelInCache)->Arg (0)->Arg (1);

}  // namespace
