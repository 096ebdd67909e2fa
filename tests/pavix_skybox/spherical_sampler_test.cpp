// The spherical sampler: its weights at edges and pixel centres, and the checks on images and positions.

#include "pavix_skybox/spherical_sampler.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "kovo/functional/syntax_tree.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;

using Rgb = std::array<int, 3>;

Rgb bytes (const SAMPLER_PIXEL &p) { return {int (p[0]), int (p[1]), int (p[2])}; }

// Pixel (x, y) of a w x h image gets (f (x, y), f (x, y) + 1, f (x, y) + 2) through the given byte of each.
template <class F>
void make_image (SAMPLER_IMAGE &image, const LENGTH &w, const LENGTH &h, F &&f) {
  image.load_data ({w, h});
  for (LENGTH y = 0; y < h; y++)
    for (LENGTH x = 0; x < w; x++)
      image.get (x, y) = f (x, y);
}

// 4 x 2 with distinct channels; the sums of the four corner pixels around
// u = 0 are 4n + 3, so a mean that rounded would differ from one that is truncated.
void make_four_by_two (SAMPLER_IMAGE &image) {
  const unsigned char channels[2][4][3] = {{{10, 20, 30}, {50, 60, 70}, {90, 100, 110}, {11, 21, 31}},
                                        {{16, 26, 36}, {52, 62, 72}, {92, 102, 112}, {14, 24, 34}}};
  make_image (image, 4, 2, [&] (const LENGTH &x, const LENGTH &y) {
    return SAMPLER_PIXEL {channels[y][x][0], channels[y][x][1], channels[y][x][2]};
  });
}

struct SampleCase {
  const char *mName;
  double mU;
  double mV;
  Rgb mSpherical;
  Rgb mTexture;
};

// Corners (3,0) (0,0) (3,1) (0,1) sum to 51, 91, 131 per channel: means 12.75,
// 22.75, 32.75; the texture sampler sees column 0 alone.
const SampleCase FOUR_BY_TWO_CASES[] = {
    {"LeftEdgeBlendsFirstAndLastColumns", 0, 0.5, {12, 22, 32}, {13, 23, 33}},
    // Weight 0.5 + 1e-9 on the last column, 0.5 - 1e-9 on the first: (11 + 10) / 2 and so on, plus a hair.
    {"RightEdgeWrapsToTheFirstColumn", 1, 0, {10, 20, 30}, {11, 21, 31}},
    {"BeyondTheRightEdgeIsTheRightEdge", 7.5, 0, {10, 20, 30}, {11, 21, 31}},
    {"NegativeUIsHeldAtTheLeftEdge", -0.25, 0, {10, 20, 30}, {10, 20, 30}},
    {"TopRowAloneAtVZero", 0.375, 0, {50, 60, 70}, {50, 60, 70}},
    {"BottomRowAloneAtVOne", 0.625, 1, {92, 102, 112}, {92, 102, 112}},
    {"NegativeVIsHeldAtTheTopRow", 0.625, -3, {90, 100, 110}, {90, 100, 110}},
    // Halfway between columns 1 and 2 of the top row: (50 + 90) / 2 ...
    {"HalfwayBetweenColumns", 0.5, 0, {70, 80, 90}, {70, 80, 90}},
};

void PrintTo (const SampleCase &test_case, std::ostream *os) { *os << test_case.mName; }

class SamplerCaseTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P (SamplerCaseTest, SamplesAsTheWeightsSay) {
  SAMPLER_IMAGE image;
  make_four_by_two (image);
  const SampleCase &test_case = GetParam ();
  EXPECT_EQ (bytes (Pavix::spherical_sampler_color (image, test_case.mU, test_case.mV)), test_case.mSpherical);
  EXPECT_EQ (bytes (Pavix::texture_sampler_color (image, test_case.mU, test_case.mV)), test_case.mTexture);
}

INSTANTIATE_TEST_SUITE_P (FourByTwo, SamplerCaseTest, ::testing::ValuesIn (FOUR_BY_TWO_CASES),
                          [] (const ::testing::TestParamInfo<SampleCase> &info) { return info.param.mName; });

// The right edge with unequal weights: 200 (0.5 + 1e-9) + 100 (0.5 - 1e-9) lies
// just above 150 and 100 (0.5 + 1e-9) + 200 (0.5 - 1e-9) just below it.
TEST (SphericalSampler, RightEdgeWeightsTheLastColumnAHairMore) {
  SAMPLER_IMAGE image;
  make_image (image, 4, 1, [] (const LENGTH &x, const LENGTH &) {
    return x == 3 ? SAMPLER_PIXEL {200, 100, 0} : x == 0 ? SAMPLER_PIXEL {100, 200, 0} : SAMPLER_PIXEL {0, 0, 0};
  });
  EXPECT_EQ (bytes (Pavix::spherical_sampler_color (image, 1, 0.5)), (Rgb {150, 149, 0}));
}

// At a pixel centre of a power-of-two image the sample is that pixel exactly.
TEST (SphericalSampler, PixelCentresGiveThePixelUnchanged) {
  SAMPLER_IMAGE image;
  make_image (image, 8, 4, [] (const LENGTH &x, const LENGTH &y) {
    return SAMPLER_PIXEL {(unsigned char) (31 * x + 7 * y), (unsigned char) (255 - 29 * x), (unsigned char) (63 * y + x)};
  });
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 8; x++)
      EXPECT_EQ (bytes (Pavix::spherical_sampler_color (image, (x + 0.5) / 8, (y + 0.5) / 4)), bytes (image.get (x, y)))
          << x << ", " << y;
}

// A weighted sum of one colour can fall just below it and is truncated.
TEST (SphericalSampler, UniformImageCanComeBackOneBelow) {
  SAMPLER_IMAGE image;
  make_image (image, 64, 32, [] (const LENGTH &, const LENGTH &) { return SAMPLER_PIXEL {255, 200, 77}; });
  EXPECT_EQ (bytes (Pavix::spherical_sampler_color (image, 0.4180340137701639, 0.516417894816236)),
             (Rgb {255, 199, 77}));
}

TEST (SphericalSampler, ImageWithoutPixelsFails) {
  const SAMPLER_IMAGE image;
  EXPECT_FAILS ("image.cw () > 0", Pavix::spherical_sampler_color (image, 0.5, 0.5));
  EXPECT_FAILS ("image.cw () > 0", Pavix::texture_sampler_color (image, 0.5, 0.5));
}

TEST (SphericalSampler, PositionThatIsNoNumberFailsItsWeightCheck) {
  SAMPLER_IMAGE image;
  make_four_by_two (image);
  const double nan = std::numeric_limits<double>::quiet_NaN ();
  EXPECT_FAILS ("r9x >= FLOAT (0)", Pavix::spherical_sampler_color (image, nan, 0.5));
  EXPECT_FAILS ("r13x >= FLOAT (0)", Pavix::spherical_sampler_color (image, 0.5, nan));
  EXPECT_FAILS ("r9x >= FLOAT (0)", Pavix::texture_sampler_color (image, nan, nan));
}

// The node as a process's tree holds it: a function node whose body prints its
// name and stores the plain sampler, which allocates nothing to call.
TEST (SphericalSamplerColorNode, PrintsItsNameAndHoldsTheSampler) {
  Kovo::SyntaxTree tree;
  const Pavix::SphericalSamplerColorNode &node = tree.stack (Kovo::TYPE_TAG<Pavix::SphericalSamplerColorNode>);
  ASSERT_EQ (tree.length (), 2);
  EXPECT_TRUE (tree.node (1).mIsFunction);
  EXPECT_FALSE (node.mValue.exist ());
  kovo_test::StdoutCapture capture;
  tree.play ();
  EXPECT_EQ (capture.text (), "SUB_mSphericalSamplerColor\n");
  ASSERT_TRUE (node.mValue.exist ());
  EXPECT_EQ (&node.mValue.to (), &Pavix::spherical_sampler_color);
  SAMPLER_IMAGE image;
  make_four_by_two (image);
  EXPECT_EQ (bytes (node.mValue.invoke (image, 0, 0.5)), (Rgb {12, 22, 32}));
}

TEST (TextureSamplerColorNode, PrintsItsNameAndHoldsTheTextureSampler) {
  Kovo::SyntaxTree tree;
  const Pavix::TextureSamplerColorNode &node = tree.stack (Kovo::TYPE_TAG<Pavix::TextureSamplerColorNode>);
  EXPECT_TRUE (tree.node (1).mIsFunction);
  kovo_test::StdoutCapture capture;
  tree.play ();
  EXPECT_EQ (capture.text (), "SUB_mTextureSamplerColor\n");
  ASSERT_TRUE (node.mValue.exist ());
  EXPECT_EQ (&node.mValue.to (), &Pavix::texture_sampler_color);
}

}  // namespace
