// The depth images: the packing of a 16-bit depth into two bytes, an
// unresized map kept exact, a resize made on the depths themselves, and the
// refusals of a missing map and of one that is not 16-bit grey.

#include "pavix_skybox/skybox/depth_maps.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>

#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;
using namespace Pavix::SkyboxProcess::Private;
namespace fs = std::filesystem;

// Lays out a working folder with one panorama, A. Tests put its depth image in the cache folder
// with write_depth, call run, and load the packed result with read_written.
class DepthMapsTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    fs::create_directories (mFolder + "caches/depthmap_web");
    fs::create_directories (mFolder + "results/laserData/depthmap");
    mTable = PANORAMA_TABLE (1);
    mTable[0].mName = Kovo::String<char> ("A");
  }

  void write_depth (const cv::Mat &depth) const {
    ASSERT_TRUE (cv::imwrite (mFolder + "caches/depthmap_web/A.png", depth));
  }

  void run (const LENGTH &width, const LENGTH &height) const {
    compute_write_depth_maps (file (""), mTable, 1, width, height);
  }

  void read_written (SAMPLER_IMAGE &packed) const { packed.load_data_file (file ("results/laserData/depthmap/A.png")); }

  PANORAMA_TABLE mTable;
};

TEST_F (DepthMapsTest, UnresizedDepthsArePackedExactly) {
  // The values sit around the byte boundary and at both ends of the range: 255 packs to (0, 0,
  // 255), 256 to (0, 1, 0) and 65535 to (0, 255, 255).
  const unsigned short depths[] = {0x1234, 0, 65535, 255, 256, 1};
  cv::Mat depth (2, 3, CV_16UC1);
  // OpenCV addresses a pixel by row and column, while the packed image below takes x first and
  // then y, so the two index pairs are swapped.
  for (int i = 0; i < 6; i++)
    depth.at<unsigned short> (i / 3, i % 3) = depths[i];
  write_depth (depth);
  run (3, 2);
  SAMPLER_IMAGE packed;
  read_written (packed);
  for (int i = 0; i < 6; i++) {
    const SAMPLER_PIXEL expected {0, (unsigned char) (depths[i] >> 8), (unsigned char) (depths[i] & 255)};
    EXPECT_TRUE (packed.get (i % 3, i / 3) == expected) << depths[i];
  }
  EXPECT_TRUE (packed.get (0, 0) == (SAMPLER_PIXEL {0, 0x12, 0x34}));
}

TEST_F (DepthMapsTest, AResizeInterpolatesTheDepthsNotTheirBytes) {
  cv::Mat depth (1, 2, CV_16UC1);
  depth.at<unsigned short> (0, 0) = 255;
  depth.at<unsigned short> (0, 1) = 256;
  write_depth (depth);
  // 255 and 256 differ by one as depths but pack to (0, 255) and (1, 0). Blending those bytes
  // halfway would give about 128 in the low byte and decode far outside 255 to 256, which the
  // range check below catches.
  run (8, 1);
  SAMPLER_IMAGE packed;
  read_written (packed);
  for (LENGTH x = 0; x < 8; x++) {
    const int decoded = 256 * packed.get (x, 0)[1] + packed.get (x, 0)[2];
    EXPECT_GE (decoded, 255) << x;
    EXPECT_LE (decoded, 256) << x;
    EXPECT_EQ (packed.get (x, 0)[0], 0);
  }

  // One depth fills an image of any size.
  cv::Mat single (1, 1, CV_16UC1, cv::Scalar (4660));
  // Replaces the two-pixel map of the same name. 4660 is 0x1234, so each output pixel must hold
  // 0x12 and 0x34.
  write_depth (single);
  run (5, 3);
  SAMPLER_IMAGE filled;
  read_written (filled);
  EXPECT_EQ (filled.width (), (Kovo::Array<LENGTH, Kovo::ARGC<2>> {5, 3}));
  for (LENGTH y = 0; y < 3; y++)
    for (LENGTH x = 0; x < 5; x++)
      EXPECT_TRUE (filled.get (x, y) == (SAMPLER_PIXEL {0, 0x12, 0x34}));
}

TEST_F (DepthMapsTest, MapsThatCannotBeReadOrResized) {
  // Runs before any depth image is written, so the file is still absent; the later cases each
  // overwrite it with one that can be read.
  EXPECT_FAILS ("!rax.empty ()", run (4, 2));
  write_depth (cv::Mat (2, 4, CV_8UC1, cv::Scalar (7)));
  EXPECT_FAILS ("rax.type () == (((2) & ((1 << 3) - 1)) + (((1)-1) << 3))", run (4, 2));
  write_depth (cv::Mat (2, 4, CV_16UC1, cv::Scalar (7)));
  EXPECT_FAILS ("cx_ >= 0", run (-1, 2));
  // With three bytes to a pixel, 26755 squared comes to 2147490075, just past the int limit of
  // 2147483647; a side one smaller would give 2147329548 and fit.
  EXPECT_FAILS ("r1x < VALUE_INTMAX", run (26755, 26755));
  EXPECT_FAILS ("cx_ * cy_ > 0", run (0, 2));
  EXPECT_FALSE (fs::exists (mFolder + "results/laserData/depthmap/A.png"));
}

}  // namespace
