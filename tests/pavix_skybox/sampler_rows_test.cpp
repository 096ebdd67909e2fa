// The row samplers, each kernel: the same bytes as the per-call samplers on
// random points of a real photograph and on the edge positions of tiny
// images, and the same refusals. The four-at-a-time kernel runs only on a
// processor with AVX2 and the eight-at-a-time one only on a processor with
// AVX-512; elsewhere their cases are skipped, saying why.

#include "pavix_skybox/sampler_rows.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/failure.h"

namespace Pavix {

// Kernels by name in the failure texts.
void PrintTo (const SAMPLER_KERNEL &kernel, std::ostream *out) {
  static const char *const NAMES[] = {"BEST", "SCALAR", "AVX2", "AVX512"};
  *out << NAMES[int (kernel)];
}

}  // namespace Pavix

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;
using Pavix::SAMPLER_KERNEL;
using Pavix::SAMPLER_POINT;

struct Kind {
  const char *mName;
  Pavix::SAMPLER_ROW mRow;
  SAMPLER_PIXEL (*mCall) (const SAMPLER_IMAGE &, const double &, const double &);
};

const Kind KINDS[] = {{"spherical", &Pavix::spherical_sampler_row, &Pavix::spherical_sampler_color},
                      {"texture", &Pavix::texture_sampler_row, &Pavix::texture_sampler_color}};

bool processor_has_avx2 () { return __builtin_cpu_supports ("avx2"); }

bool processor_has_avx512 () {
  return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw") &&
         __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq") &&
         __builtin_cpu_supports ("avx512vbmi");
}

const char *kernel_name (const SAMPLER_KERNEL &kernel) {
  switch (kernel) {
    case SAMPLER_KERNEL::BEST:
      return "Best";
    case SAMPLER_KERNEL::SCALAR:
      return "Scalar";
    case SAMPLER_KERNEL::AVX2:
      return "Avx2";
    case SAMPLER_KERNEL::AVX512:
      return "Avx512";
  }
  return "?";
}

// The cases, run with each kernel in turn.
class SamplerRows : public ::testing::TestWithParam<SAMPLER_KERNEL> {
 protected:
  void SetUp () override {
    if (GetParam () == SAMPLER_KERNEL::AVX2 && !processor_has_avx2 ())
      GTEST_SKIP () << "this processor has no AVX2: the four-at-a-time kernel is not tested here";
    if (GetParam () == SAMPLER_KERNEL::AVX512 && !processor_has_avx512 ())
      GTEST_SKIP () << "this processor has no AVX-512: the eight-at-a-time kernel is not tested here";
  }

  // Every sample of the row equals the per-call sample, byte for byte.
  void expect_same (const Kind &kind, const SAMPLER_IMAGE &image, const std::vector<SAMPLER_POINT> &points) const {
    std::vector<SAMPLER_PIXEL> row (points.size ());
    kind.mRow (image, points.data (), row.data (), LENGTH (points.size ()), GetParam ());
    for (size_t i = 0; i < points.size (); i++) {
      const SAMPLER_PIXEL expected = kind.mCall (image, points[i][0], points[i][1]);
      ASSERT_TRUE (row[i] == expected) << kind.mName << " kernel " << kernel_name (GetParam ()) << " at "
                                       << points[i][0] << ", " << points[i][1];
    }
  }
};

INSTANTIATE_TEST_SUITE_P (Kernels, SamplerRows,
                          ::testing::Values (SAMPLER_KERNEL::BEST, SAMPLER_KERNEL::SCALAR, SAMPLER_KERNEL::AVX2,
                                             SAMPLER_KERNEL::AVX512),
                          [] (const ::testing::TestParamInfo<SAMPLER_KERNEL> &info) {
                            return std::string (kernel_name (info.param));
                          });

// BEST is the widest kernel the processor has, so there the cases of BEST
// test it as well as those that ask for it; asking for a kernel the
// processor lacks fails.
TEST (SamplerRowsKernel, BestIsTheWidestKernelTheProcessorHas) {
  EXPECT_EQ (Pavix::chosen_sampler_kernel (SAMPLER_KERNEL::SCALAR), SAMPLER_KERNEL::SCALAR);
  if (processor_has_avx2 ())
    EXPECT_EQ (Pavix::chosen_sampler_kernel (SAMPLER_KERNEL::AVX2), SAMPLER_KERNEL::AVX2);
  else
    EXPECT_FAILS ("processor_has_avx2 ()", Pavix::chosen_sampler_kernel (SAMPLER_KERNEL::AVX2));
  if (processor_has_avx512 ())
    EXPECT_EQ (Pavix::chosen_sampler_kernel (SAMPLER_KERNEL::AVX512), SAMPLER_KERNEL::AVX512);
  else
    EXPECT_FAILS ("processor_has_avx512 ()", Pavix::chosen_sampler_kernel (SAMPLER_KERNEL::AVX512));
  const SAMPLER_KERNEL widest = processor_has_avx512 () ? SAMPLER_KERNEL::AVX512
                                : processor_has_avx2 () ? SAMPLER_KERNEL::AVX2
                                                        : SAMPLER_KERNEL::SCALAR;
  EXPECT_EQ (Pavix::chosen_sampler_kernel (SAMPLER_KERNEL::BEST), widest);
  if (widest != SAMPLER_KERNEL::AVX512)
    std::cout << "[ NOTE     ] this processor's widest kernel is " << kernel_name (widest)
              << ": the wider ones are not tested here\n";
}

void make_image (SAMPLER_IMAGE &image, const LENGTH &width, const LENGTH &height) {
  image.load_data ({width, height});
  for (LENGTH y = 0; y < height; y++)
    for (LENGTH x = 0; x < width; x++)
      image.get (x, y) = SAMPLER_PIXEL {(unsigned char) (37 * x + 11 * y + 3), (unsigned char) (255 - 29 * x - 7 * y),
                                        (unsigned char) (91 + 53 * x * y)};
}

TEST_P (SamplerRows, RandomPointsOfARealPhotographGiveTheSameBytes) {
  for (const char *name : {"petra.jpg", "taj-mahal.jpg"}) {
    SAMPLER_IMAGE photo;
    photo.load_data_file (Kovo::String<char> ((std::string (PAVIX_PANORAMAS) + "/" + name).c_str ()));
    ASSERT_EQ (photo.cx (), 2048) << name;
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> position (-0.5, 1.5);
    std::vector<SAMPLER_POINT> points (100000);
    for (SAMPLER_POINT &point : points)
      point = SAMPLER_POINT {position (random), position (random)};
    for (const Kind &kind : KINDS)
      expect_same (kind, photo, points);
  }
}

TEST_P (SamplerRows, EdgePositionsOfTinyImagesGiveTheSameBytes) {
  const double edges[] = {-0.25, 0, 0.5, 1, 1.5};
  std::vector<SAMPLER_POINT> points;
  for (const double u : edges)
    for (const double v : edges)
      points.push_back (SAMPLER_POINT {u, v});
  const LENGTH sizes[][2] = {{1, 1}, {2, 1}, {4, 2}, {3, 5}};
  for (const auto &size : sizes) {
    SAMPLER_IMAGE image;
    make_image (image, size[0], size[1]);
    for (const Kind &kind : KINDS)
      expect_same (kind, image, points);
  }
}

// The four-at-a-time kernel skips holding the sums to [0, 255]; on a white
// and a black image every sum sits on a bound. Dense points over small
// images also reach the edge columns and the last pixel, which it hands to
// the one-at-a-time kernel, in every position of a four.
TEST_P (SamplerRows, SaturatedImagesAndDensePointsGiveTheSameBytes) {
  std::vector<SAMPLER_POINT> points;
  for (int j = -2; j <= 34; j++)
    for (int i = -2; i <= 34; i++)
      points.push_back (SAMPLER_POINT {i / 32.0 + 0.001 * j, j / 32.0 + 0.0007 * i});
  const unsigned char levels[] = {0, 255};
  for (const unsigned char level : levels) {
    SAMPLER_IMAGE image;
    image.load_data ({7, 5});
    for (LENGTH y = 0; y < 5; y++)
      for (LENGTH x = 0; x < 7; x++)
        image.get (x, y) = SAMPLER_PIXEL {level, level, level};
    for (const Kind &kind : KINDS)
      expect_same (kind, image, points);
  }
  const LENGTH sizes[][2] = {{5, 3}, {8, 8}, {33, 2}};
  for (const auto &size : sizes) {
    SAMPLER_IMAGE image;
    make_image (image, size[0], size[1]);
    for (const Kind &kind : KINDS)
      expect_same (kind, image, points);
  }
}

TEST_P (SamplerRows, RefuseWhatThePerCallSamplersRefuse) {
  SAMPLER_IMAGE image;
  make_image (image, 4, 2);
  SAMPLER_PIXEL out[8];
  const double nan = std::numeric_limits<double>::quiet_NaN ();
  const SAMPLER_KERNEL kernel = GetParam ();
  for (const Kind &kind : KINDS) {
    // A refused point in the second group of four.
    SAMPLER_POINT bad_u[8];
    for (SAMPLER_POINT &point : bad_u)
      point = SAMPLER_POINT {0.3, 0.6};
    bad_u[5] = SAMPLER_POINT {nan, 0.5};
    EXPECT_FAILS ("r9x >= FLOAT (0)", kind.mRow (image, bad_u, out, 8, kernel));
    // The samples before the refused one are written.
    for (int i = 0; i < 5; i++)
      EXPECT_TRUE (out[i] == kind.mCall (image, 0.3, 0.6)) << i;
    const SAMPLER_POINT bad_v[] = {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, nan}};
    EXPECT_FAILS ("r13x >= FLOAT (0)", kind.mRow (image, bad_v, out, 4, kernel));
    EXPECT_FAILS ("r13x >= FLOAT (0)", kind.mCall (image, 0.5, nan));
    EXPECT_FAILS ("image.cw () > 0", kind.mRow (SAMPLER_IMAGE (), bad_u, out, 0, kernel));
  }
}

}  // namespace
