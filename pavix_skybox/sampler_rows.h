#pragma once
// The samplers over a run of points: out[i] gets the bytes that the per-call
// sampler gives for points[i], without its call and bounds tests per sample.
// The image's check is made once; a point the per-call sampler refuses
// fails with the same text, the pixels before it written. The face writers
// sample a whole row of their map at once through these.

#include "kovo/array/array.h"
#include "kovo/core/tags.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {

// Which kernel samples the run: the best this processor has, one point at a
// time, four points at a time in AVX2 registers or eight in AVX-512
// registers, each of the last two only on a processor that has it. All give
// the same bytes.
enum class SAMPLER_KERNEL { BEST, SCALAR, AVX2, AVX512 };

// The kernel that samples a run asked for with kernel: BEST is AVX512 where
// the processor has AVX-512 (with its byte, word and 256-bit forms and byte
// permutation), else AVX2 where it has AVX2, else SCALAR. Asking for a
// kernel the processor lacks fails.
SAMPLER_KERNEL chosen_sampler_kernel (const SAMPLER_KERNEL &kernel);

// A position (u, v) in fractions of the image's width and height.
using SAMPLER_POINT = Kovo::Array<double, Kovo::ARGC<2>>;

using SAMPLER_ROW = void (*) (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                              const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel);

// As spherical_sampler_color for each point: columns wrap, rows are held.
void spherical_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                            const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel = SAMPLER_KERNEL::BEST);

// As texture_sampler_color for each point: columns and rows are held.
void texture_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                          const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel = SAMPLER_KERNEL::BEST);

// Into the cache: the first points of a run that will be sampled soon, as
// many as the row kernels do not ask for ahead themselves. A walk over the
// rows of a map calls this for the next row before it samples this one.
void prefetch_row_start (const SAMPLER_POINT *points, const Kovo::LENGTH &count);

}  // namespace Pavix
