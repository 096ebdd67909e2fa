// The cover's colouring from the panoramas and the point cloud, and the cover
// read from "extras/". The test panoramas are 16 x 8 with four blocks of
// uniform colour, columns 4b to 4b + 3 in block b, stored losslessly (PPM
// bytes under the ".jpg" name; the codec decodes by content), so a point's
// colour tells which quadrant of its camera it lies in: (+x, +y) block 0,
// (+x, -y) block 1, (-x, -y) block 2, (-x, +y) block 3, for points on the
// diagonals. The cover is 4 x 4 over world x, y in [0, 4): pixel (floor x, floor y).

#include "pavix_skybox/final_free_space/cover_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pavix_common/image_proc.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using namespace Pavix::FinalFreeSpaceProcess::Private;
using Kovo::ARGC;
using Kovo::LENGTH;
using BGR = Pavix::ImageProc::BGR;
using BGRA = Pavix::ImageProc::BGRA;
using Blocks = std::array<BGR, 4>;
using Pixel = std::array<int, 4>;

const Blocks BLOCKS_A = {BGR {10, 20, 30}, BGR {40, 50, 60}, BGR {70, 80, 90}, BGR {100, 110, 120}};
const Blocks BLOCKS_B = {BGR {1, 2, 3}, BGR {4, 5, 6}, BGR {7, 8, 9}, BGR {11, 12, 13}};

const Pixel EMPTY_PIXEL = {0, 0, 0, 0};

Pixel pixel (const COVER_IMAGE &cover, const LENGTH &x, const LENGTH &y) {
  const BGRA &bgra = cover.get (x, y);
  return {int (bgra[0]), int (bgra[1]), int (bgra[2]), int (bgra[3])};
}

// The block whose colour an opaque pixel shows, -1 for none. A sample of a
// uniform block can come back one below it (the weighted sum is truncated).
int block_of (const Pixel &p, const Blocks &blocks) {
  for (std::size_t b = 0; b < blocks.size (); b++) {
    bool matches = p[3] == 255;
    for (std::size_t k = 0; k < 3; k++)
      matches = matches && (p[k] == blocks[b][LENGTH (k)] || p[k] + 1 == blocks[b][LENGTH (k)]);
    if (matches)
      return int (b);
  }
  return -1;
}

// Every pixel but the listed ones is (0, 0, 0, 0).
void expect_empty_but (const COVER_IMAGE &cover, const std::vector<std::array<LENGTH, 2>> &drawn) {
  for (LENGTH y = 0; y < cover.width ()[1]; y++)
    for (LENGTH x = 0; x < cover.width ()[0]; x++) {
      bool listed = false;
      for (const auto &i : drawn)
        listed = listed || (i[0] == x && i[1] == y);
      if (!listed) {
        EXPECT_EQ (pixel (cover, x, y), EMPTY_PIXEL) << x << ", " << y;
      }
    }
}

class CoverImageTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    TempFolderTest::SetUp ();
    fs::create_directories (path ("caches/reimages"));
    fs::create_directories (path ("extras"));
    mReimagesFolder = file ("caches/reimages/");
    mSetting.mThreadConcurrency = 4;
    mSetting.mPanoramaImageWidth = 16;
    mSetting.mPanoramaImageHeight = 8;
    mMatrix[1] = Kovo::Matrix<double>::make_diag (0.25, 0.25, 1, 1);
  }

  // A panorama with its camera at (x, y, z), unrotated.
  void add_panorama (const std::string &name, const double &x, const double &y, const double &z) {
    NDS_mPanorama panorama;
    panorama.mName = Kovo::String<char> (name.c_str ());
    panorama.mPose = Kovo::Matrix<double>::make_translation (x, y, z);
    panorama.mPoseInverse = Kovo::Matrix<double>::make_translation (-x, -y, -z);
    mPanorama.push_back (panorama);
  }

  // Saved as the codec writes it, then renamed to the name the colouring reads.
  void save_image (Kovo::Image<BGR> &image, const std::string &name, const std::string &ending) {
    const std::string saved = path ("caches/reimages/" + name + ending);
    Pavix::ImageProc::compute_image_save (image, Kovo::String<char> (saved.c_str ()), 95);
    fs::rename (saved, path ("caches/reimages/" + name + ".jpg"));
  }

  // A binary PPM (red, green, blue) under the ".jpg" name: lossless, and
  // written without the codec library, so that the colouring's own loads are
  // its first use in a fresh test process.
  void write_blocks (const std::string &name, const Blocks &blocks, const LENGTH &w = 16, const LENGTH &h = 8) {
    std::string ppm = "P6\n" + std::to_string (w) + " " + std::to_string (h) + "\n255\n";
    for (LENGTH y = 0; y < h; y++)
      for (LENGTH x = 0; x < w; x++)
        for (const LENGTH k : {2, 1, 0})
          ppm.push_back (char (blocks[std::size_t (x * 4 / w)][k]));
    kovo_test::write_file (path ("caches/reimages/" + name + ".jpg"), ppm);
  }

  void add_point (const __int64 &panorama, const float &x, const float &y, const float &z) {
    mCloud.push_back ({panorama, {x, y, z}, {0, 0, 1}});
  }

  Kovo::Array<NDS_mPanorama, ARGC<-2>> panoramas () const {
    Kovo::Array<NDS_mPanorama, ARGC<-2>> ret (LENGTH (mPanorama.size ()));
    for (LENGTH i = 0; i < ret.length (); i++)
      ret[i] = mPanorama[std::size_t (i)];
    return ret;
  }

  Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> cloud () const {
    Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> ret (LENGTH (mCloud.size ()));
    for (LENGTH i = 0; i < ret.length (); i++)
      ret[i] = mCloud[std::size_t (i)];
    return ret;
  }

  COVER_IMAGE run () {
    kovo_test::StdoutCapture capture;
    COVER_IMAGE ret = compute_cover_image (mSetting, mReimagesFolder, mResolution, panoramas (), cloud (),
                                           Pavix::SAMPLER_COLOR (&Pavix::spherical_sampler_color), mMatrix);
    mConsole = capture.text ();
    return ret;
  }

  NDS_mSetting mSetting {};
  Kovo::String<char> mReimagesFolder;
  COVER_RESOLUTION mResolution {4, 4};
  COVER_MATRIX mMatrix;
  std::vector<NDS_mPanorama> mPanorama;
  std::vector<NDS_mFinalPointCloud> mCloud;
  std::string mConsole;
};

// Eight panoramas loaded by eight workers at once, the first use of the codec
// library in the process (when this test runs first or alone, as ctest runs
// it): each panorama colours its own pixel.
TEST_F (CoverImageTest, FirstLoadsRunOnAllWorkersAtOnce) {
  mSetting.mThreadConcurrency = 8;
  for (int i = 0; i < 8; i++) {
    const std::string name = "q" + std::to_string (i);
    add_panorama (name, 0.5 + i % 4, 0.5 + i / 4, 2);
    write_blocks (name, i % 2 == 0 ? BLOCKS_A : BLOCKS_B);
    add_point (i, 0.75f + float (i % 4), 0.75f + float (i / 4), 0);
  }
  const COVER_IMAGE cover = run ();
  for (int i = 0; i < 8; i++)
    EXPECT_EQ (block_of (pixel (cover, i % 4, i / 4), i % 2 == 0 ? BLOCKS_A : BLOCKS_B), 0) << i;
  expect_empty_but (cover, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}});
}

// At its camera's height or above it a point is not drawn; just below it is.
TEST_F (CoverImageTest, PointsAtOrAboveTheirCameraAreNotDrawn) {
  add_panorama ("a", 1.5, 1.5, 2);
  write_blocks ("a", BLOCKS_A);
  add_point (0, 1.25f, 1.25f, 2);
  add_point (0, 0.5f, 0.5f, 2.5f);
  add_point (0, 3.5f, 3.5f, 1.9999f);
  const COVER_IMAGE cover = run ();
  EXPECT_EQ (block_of (pixel (cover, 3, 3), BLOCKS_A), 0);
  expect_empty_but (cover, {{3, 3}});
}

// Two points of one panorama on pixel (1, 1): the low one (-x, -y: block 2)
// and the high one (+x, -y: block 1), in either order and at equal heights.
struct OrderCase {
  const char *mName;
  float mFirstZ;
  float mSecondZ;
  bool mLowFirst;
  int mBlock;
};

const OrderCase ORDER_CASES[] = {
    {"HigherSecondWins", 0, 1, true, 1},
    {"HigherFirstKeepsThePixel", 1, 0, false, 1},
    {"TieKeepsTheFirstInTheArray", 0.5f, 0.5f, true, 2},
    {"TieKeepsTheFirstInTheArrayEitherWay", 0.5f, 0.5f, false, 1},
};

void PrintTo (const OrderCase &c, std::ostream *os) { *os << c.mName; }

class CoverOrderTest : public CoverImageTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P (CoverOrderTest, HighestPointColoursThePixel) {
  const OrderCase &c = GetParam ();
  add_panorama ("a", 1.5, 1.5, 2);
  write_blocks ("a", BLOCKS_A);
  if (c.mLowFirst) {
    add_point (0, 1.25f, 1.25f, c.mFirstZ);
    add_point (0, 1.75f, 1.25f, c.mSecondZ);
  } else {
    add_point (0, 1.75f, 1.25f, c.mFirstZ);
    add_point (0, 1.25f, 1.25f, c.mSecondZ);
  }
  const COVER_IMAGE cover = run ();
  EXPECT_EQ (block_of (pixel (cover, 1, 1), BLOCKS_A), c.mBlock);
  expect_empty_but (cover, {{1, 1}});
}

INSTANTIATE_TEST_SUITE_P (Orders, CoverOrderTest, ::testing::ValuesIn (ORDER_CASES),
                          [] (const ::testing::TestParamInfo<OrderCase> &info) { return info.param.mName; });

// Heights count in each point's own camera frame: 2 below camera a beats 5
// below camera b, although b's point is higher in the world.
TEST_F (CoverImageTest, HeightIsMeasuredFromThePointsOwnCamera) {
  add_panorama ("a", 1.5, 1.5, 2);
  add_panorama ("b", 1.5, 1.5, 10);
  write_blocks ("a", BLOCKS_A);
  write_blocks ("b", BLOCKS_B);
  add_point (1, 1.75f, 1.25f, 5);
  add_point (0, 1.25f, 1.25f, 0);
  add_point (1, 1.25f, 1.75f, 4.5f);
  const COVER_IMAGE cover = run ();
  EXPECT_EQ (block_of (pixel (cover, 1, 1), BLOCKS_A), 2);
  expect_empty_but (cover, {{1, 1}});
}

TEST_F (CoverImageTest, PointsOfNoPanoramaColourNothing) {
  add_panorama ("a", 1.5, 1.5, 2);
  write_blocks ("a", BLOCKS_A);
  add_point (-1, 1.25f, 1.25f, 0);
  add_point (1, 1.25f, 1.25f, 0);
  add_point (__int64 (1) << 62, 1.25f, 1.25f, 0);
  const COVER_IMAGE cover = run ();
  expect_empty_but (cover, {});
}

// Far outside the cover area a point is held to the border pixels.
TEST_F (CoverImageTest, FarPointsLandOnTheBorder) {
  add_panorama ("a", 2, 2, 2);
  write_blocks ("a", BLOCKS_A);
  add_point (0, 102, -98, 0);
  add_point (0, -98, 102, 0);
  const COVER_IMAGE cover = run ();
  EXPECT_EQ (block_of (pixel (cover, 3, 0), BLOCKS_A), 1);
  EXPECT_EQ (block_of (pixel (cover, 0, 3), BLOCKS_A), 3);
  expect_empty_but (cover, {{3, 0}, {0, 3}});
}

TEST_F (CoverImageTest, NoPanoramasGiveATransparentCover) {
  add_point (0, 1.25f, 1.25f, 0);
  const COVER_IMAGE cover = run ();
  EXPECT_EQ (cover.width ()[0], 4);
  EXPECT_EQ (cover.width ()[1], 4);
  expect_empty_but (cover, {});
  EXPECT_EQ (mConsole.rfind ("async processing 0\ntime costs : ", 0), 0u) << mConsole;
  EXPECT_EQ (std::count (mConsole.begin (), mConsole.end (), '\n'), 2) << mConsole;
}

// A panorama image that is missing or of another size fails its job, and join throws it here.
TEST_F (CoverImageTest, PanoramaImagesMustExistAndHaveTheConfiguredSize) {
  add_panorama ("a", 1.5, 1.5, 2);
  add_point (0, 1.25f, 1.25f, 0);
  EXPECT_FAILS ("!rax.empty ()", run ());
  write_blocks ("a", BLOCKS_A, 8, 8);
  EXPECT_FAILS ("mTempImage.cx () == mSetting.mPanoramaImageWidth", run ());
  write_blocks ("a", BLOCKS_A, 16, 4);
  EXPECT_FAILS ("mTempImage.cy () == mSetting.mPanoramaImageHeight", run ());
}

TEST_F (CoverImageTest, AThreadCountBelowOneIsRefused) {
  mSetting.mThreadConcurrency = 0;
  EXPECT_FAILS ("count > 0", run ());
}

// The colouring as the steps read, one panorama after the other, each point
// tested against a height map of doubles, so that on equal heights the pixel
// stays with the panorama listed first and, within one, with the earlier
// point; the pool and its atomic claims must give the same cover.
COVER_IMAGE serial_cover (const NDS_mSetting &setting, const std::string &folder, const COVER_RESOLUTION &resolution,
                          const std::vector<NDS_mPanorama> &panoramas, const std::vector<NDS_mFinalPointCloud> &cloud,
                          const COVER_MATRIX &matrix) {
  COVER_IMAGE ret (resolution[0], resolution[1], resolution[0], 0);
  Kovo::Bitmap<double> height (resolution[0], resolution[1], resolution[0], 0);
  for (std::size_t i = 0; i < panoramas.size (); i++) {
    Kovo::Image<BGR> image;
    image.load_data_file (Kovo::String<char> ((folder + "caches/reimages/" + kovo_test::text_of (panoramas[i].mName) + ".jpg").c_str ()));
    EXPECT_EQ (image.cx (), setting.mPanoramaImageWidth);
    for (const NDS_mFinalPointCloud &p : cloud) {
      if (p.mPanoramaIndex != __int64 (i))
        continue;
      const Kovo::Vector<double> w (p.mPosition[0], p.mPosition[1], p.mPosition[2], 1);
      const Kovo::Vector<double> l = panoramas[i].mPoseInverse * w;
      if (l[2] >= 0)
        continue;
      const Kovo::Vector<double> q = matrix[1] * w;
      const auto xy = Pavix::ConsistencyProc::compute_uv_to_pixel_index (q[0], q[1], resolution);
      if (ret.get (xy[0], xy[1])[3] != 0 && height.get (xy[0], xy[1]) >= l[2])
        continue;
      const auto uv = Pavix::ConsistencyProc::compute_direction_to_uv ({l[0], l[1], l[2]});
      const BGR c = Pavix::spherical_sampler_color (image, uv[0], uv[1]);
      ret.get (xy[0], xy[1]) = BGRA {c[0], c[1], c[2], 255};
      height.get (xy[0], xy[1]) = l[2];
    }
  }
  return ret;
}

// Six panoramas of noise (real JPEG files) at different heights, points
// scattered over and beyond a 16 x 12 cover, some of no panorama.
TEST_F (CoverImageTest, PooledColouringEqualsTheSerialSteps) {
  std::mt19937 rng (20261229);
  std::uniform_int_distribution<int> byte (0, 255);
  for (int i = 0; i < 6; i++) {
    const std::string name = "p" + std::to_string (i);
    add_panorama (name, 0.5 + 0.61 * i, 3.7 - 0.53 * i, 2.0 + 0.1234567 * i);
    Kovo::Image<BGR> image;
    image.load_data ({16, 8});
    for (LENGTH y = 0; y < 8; y++)
      for (LENGTH x = 0; x < 16; x++)
        image.get (x, y) = BGR {(unsigned char) byte (rng), (unsigned char) byte (rng), (unsigned char) byte (rng)};
    save_image (image, name, ".jpg");
  }
  std::uniform_real_distribution<float> xy (-0.5f, 4.5f);
  std::uniform_real_distribution<float> z (-1.0f, 3.0f);
  std::uniform_int_distribution<int> index (-1, 6);
  for (int k = 0; k < 20000; k++) {
    const float x = xy (rng);
    const float y = xy (rng);
    add_point (index (rng), x, y, z (rng));
  }
  mResolution = {16, 12};
  mMatrix[1] = Kovo::Matrix<double>::make_diag (0.25, 1.0 / 3, 1, 1);
  const COVER_IMAGE expected = serial_cover (mSetting, mFolder, mResolution, mPanorama, mCloud, mMatrix);
  for (const __int64 threads : {__int64 (1), __int64 (8)}) {
    mSetting.mThreadConcurrency = threads;
    const COVER_IMAGE cover = run ();
    LENGTH drawn = 0;
    for (LENGTH y = 0; y < 12; y++)
      for (LENGTH x = 0; x < 16; x++) {
        ASSERT_EQ (pixel (cover, x, y), pixel (expected, x, y)) << threads << " threads at " << x << ", " << y;
        drawn += pixel (cover, x, y)[3] != 0;
      }
    EXPECT_GT (drawn, 150) << threads;
    EXPECT_EQ (mConsole.rfind ("async processing 6\ntime costs : ", 0), 0u) << mConsole;
  }
}

// Eight panoramas of noise with their cameras at one height and every point
// on the floor: all heights are equal, so each pixel is decided by the tie
// rule alone, and the serial run gives every pixel to the first panorama. Its
// points come last in the cloud and reach the pixels in row order, many to a
// pixel; each other panorama reaches them once, in the reverse order. Jobs
// that run at the same time therefore reach most pixels before the first
// panorama does; the cover must still be the serial one, run after run.
TEST_F (CoverImageTest, EqualHeightsAreDecidedAsOneWorkerDecidesThem) {
  constexpr int PANORAMA_COUNT = 8;
  constexpr int PIXEL_COUNT = 16 * 12;
  constexpr int VISITS_PER_PIXEL = 2000;
  std::mt19937 rng (20261230);
  std::uniform_int_distribution<int> byte (0, 255);
  for (int i = 0; i < PANORAMA_COUNT; i++) {
    const std::string name = "t" + std::to_string (i);
    add_panorama (name, 0.3 + 0.45 * i, 2.8 - 0.3 * i, 2.0);
    Kovo::Image<BGR> image;
    image.load_data ({16, 8});
    for (LENGTH y = 0; y < 8; y++)
      for (LENGTH x = 0; x < 16; x++)
        image.get (x, y) = BGR {(unsigned char) byte (rng), (unsigned char) byte (rng), (unsigned char) byte (rng)};
    save_image (image, name, ".jpg");
  }
  mResolution = {16, 12};
  mMatrix[1] = Kovo::Matrix<double>::make_diag (0.25, 1.0 / 3, 1, 1);
  std::uniform_real_distribution<float> inside (0.05f, 0.95f);
  const auto add_floor_point = [&] (const int &panorama, const int &p) {
    add_point (panorama, (float (p % 16) + inside (rng)) / 4, (float (p / 16) + inside (rng)) / 4, 0);
  };
  for (int p = PIXEL_COUNT - 1; p >= 0; p--)
    for (int i = 1; i < PANORAMA_COUNT; i++)
      add_floor_point (i, p);
  for (int p = 0; p < PIXEL_COUNT; p++)
    for (int v = 0; v < VISITS_PER_PIXEL; v++)
      add_floor_point (0, p);
  const COVER_IMAGE expected = serial_cover (mSetting, mFolder, mResolution, mPanorama, mCloud, mMatrix);
  for (const __int64 threads : {1, 2, 8, 8, 8, 8, 8}) {
    mSetting.mThreadConcurrency = threads;
    const COVER_IMAGE cover = run ();
    LENGTH differ = 0;
    for (LENGTH y = 0; y < 12; y++)
      for (LENGTH x = 0; x < 16; x++) {
        ASSERT_EQ (pixel (expected, x, y)[3], 255) << x << ", " << y;
        differ += pixel (cover, x, y) != pixel (expected, x, y);
      }
    EXPECT_EQ (differ, 0) << threads << " threads";
  }
}

// The cover read from "extras/final_freespace.png": every byte as the file holds it.
class ReadCoverImageTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    TempFolderTest::SetUp ();
    fs::create_directories (path ("extras"));
  }

  void write_cover (const LENGTH &w, const LENGTH &h) {
    Kovo::Image<BGRA> image;
    image.load_data ({w, h});
    for (LENGTH y = 0; y < h; y++)
      for (LENGTH x = 0; x < w; x++)
        image.get (x, y) = expected (x, y);
    Pavix::ImageProc::compute_image_save (image, file ("extras/final_freespace.png"), 95);
  }

  // Transparent pixels keep their colour bytes; alpha takes every kind of value.
  static BGRA expected (const LENGTH &x, const LENGTH &y) {
    return BGRA {(unsigned char) (x * 30), (unsigned char) (y * 40), (unsigned char) (x + y),
                 (unsigned char) ((x + 3 * y) % 3 == 0 ? 0 : (x + 3 * y) % 3 == 1 ? 128 : 255)};
  }
};

TEST_F (ReadCoverImageTest, CopiesEveryPixelUnchanged) {
  write_cover (8, 6);
  const COVER_IMAGE cover = compute_read_cover_image (file ("extras/final_freespace.png"), COVER_RESOLUTION {8, 6});
  ASSERT_EQ (cover.width ()[0], 8);
  ASSERT_EQ (cover.width ()[1], 6);
  EXPECT_EQ (cover.layout ().mCW, 8);
  EXPECT_EQ (cover.layout ().mCK, 0);
  for (LENGTH y = 0; y < 6; y++)
    for (LENGTH x = 0; x < 8; x++)
      EXPECT_EQ (pixel (cover, x, y), (Pixel {expected (x, y)[0], expected (x, y)[1], expected (x, y)[2], expected (x, y)[3]}))
          << x << ", " << y;
}

TEST_F (ReadCoverImageTest, ThreeChannelFileGetsOpaqueAlpha) {
  Kovo::Image<BGR> image;
  image.load_data ({2, 2});
  image.get (1, 0) = BGR {5, 6, 7};
  Pavix::ImageProc::compute_image_save (image, file ("extras/final_freespace.png"), 95);
  const COVER_IMAGE cover = compute_read_cover_image (file ("extras/final_freespace.png"), COVER_RESOLUTION {2, 2});
  EXPECT_EQ (pixel (cover, 1, 0), (Pixel {5, 6, 7, 255}));
  EXPECT_EQ (pixel (cover, 0, 1), (Pixel {0, 0, 0, 255}));
}

TEST_F (ReadCoverImageTest, FileMustExistAndHaveTheCoverSize) {
  EXPECT_FAILS ("!rax.empty ()",
                compute_read_cover_image (file ("extras/final_freespace.png"), COVER_RESOLUTION {8, 6}));
  write_cover (8, 3);
  EXPECT_FAILS ("mTempImage.cy () == mFinalFreeSpaceCoverResolution[1]",
                compute_read_cover_image (file ("extras/final_freespace.png"), COVER_RESOLUTION {8, 6}));
  write_cover (7, 6);
  EXPECT_FAILS ("mTempImage.cx () == mFinalFreeSpaceCoverResolution[0]",
                compute_read_cover_image (file ("extras/final_freespace.png"), COVER_RESOLUTION {8, 6}));
}

}  // namespace
