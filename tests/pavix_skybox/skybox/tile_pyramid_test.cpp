// The tile pyramid writer of the tiled variants: the files it writes are the
// manifest's entries in count, name and order; each tile is the crop of its
// level's face, saved at that level's quality; the smallest face is sampled
// at its own size; a missing panorama fails the run and leaves the files of
// the panoramas before it whole.

#include "pavix_skybox/skybox/tile_pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pavix_common/image_proc.h"
#include "pavix_skybox/skybox/skybox_layouts.h"
#include "tests/support/direction_panorama.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using namespace Pavix::SkyboxProcess::Private;
namespace fs = std::filesystem;

using ENTRIES = std::vector<std::pair<std::string, __int64>>;

// Buffer size in bytes handed to the tile writer settings and to the manifest writer; it is 256 *
// 1024 * 1024 and far above what these tests write.
constexpr __int64 DEFAULT_BUFFER = 268435456;

// Sides scaled down from 4096 / 2048 / 1024 / 512 with the same tile counts
// per side (8, 4, 2, 1); every level its own quality, so that a tile saved
// at another level's quality shows in its bytes.
constexpr LENGTH TILE = 16;
// Width of the high copy; its height is half of it, so the copy is 64 x 32 and not a multiple of
// any face level.
constexpr LENGTH HIGH_WIDTH = 64;
constexpr LENGTH LOW_WIDTH = 32;

// Fills whichever record a variant uses. The requires expressions depend on RECORD, so a record
// without 4K or copy fields skips that block instead of failing to compile. The values must keep
// each width a multiple of TILE and the qualities distinct, because the tests below derive tile
// counts from the widths and tell levels apart by their bytes.
template <class RECORD>
RECORD small_setting () {
  RECORD ret {};
  ret.mThreadConcurrency = 2;
  if constexpr (requires (RECORD r) { r.m4KSkyboxImageWidth; }) {
    // 8 * 16 = 128 pixels per side, which gives 8 x 8 = 64 tiles per face.
    ret.m4KSkyboxImageWidth = 8 * TILE;
    ret.m4KSkyboxImageCompress = 95;
  }
  ret.m2KSkyboxImageWidth = 4 * TILE;
  ret.m2KSkyboxImageCompress = 90;
  ret.m1KSkyboxImageWidth = 2 * TILE;
  ret.m1KSkyboxImageCompress = 85;
  ret.mK5SkyboxImageWidth = TILE;
  ret.mK5SkyboxImageCompress = 80;
  if constexpr (requires (RECORD r) { r.mHighImageWidth; }) {
    ret.mHighImageWidth = HIGH_WIDTH;
    ret.mHighImageHeight = HIGH_WIDTH / 2;
    ret.mHighImageCompress = 75;
    ret.mLowImageWidth = LOW_WIDTH;
    ret.mLowImageHeight = LOW_WIDTH / 2;
    ret.mLowImageCompress = 70;
  }
  ret.mFileWriterBufferSize = DEFAULT_BUFFER;
  return ret;
}

// A variant's maps of every level, made the way its process makes them.
template <LENGTH N>
struct Pyramid {
  using LAYOUT = SkyboxLayout<N>;
  using RECORD = typename LAYOUT::RECORD;

  // The maps are computed from mSetting rather than from the argument, so the maps and the later
  // calls that take mSetting work on the same widths.
  explicit Pyramid (const RECORD &setting) : mSetting (setting) {
    compute_level_face_maps (LAYOUT::map_levels (mMaps, mSetting), 2, compute_face_matrices ());
  }

  // Runs the folder step and then the writing step, as the tile files go into folders that must
  // exist by then. The working string has to end with a slash, since the tests form paths from it
  // by plain concatenation.
  void write (const std::string &working, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
              const __int64 &threads) const {
    const Kovo::String<char> folder (working.c_str ());
    make_pyramid_folders (folder, panorama, LAYOUT::WITH_COPIES, LAYOUT::DEPTH_MAPS);
    compute_write_tile_pyramids (folder, panorama, main_device, threads, LAYOUT::pyramid (mSetting, &mMaps));
  }

  // Builds the manifest list from the table and the setting alone, without looking at the maps or
  // the disk. That independence is what makes comparing it with the written files meaningful.
  UPLOAD_LIST entries (const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device) const {
    UPLOAD_LIST ret;
    LAYOUT::add_upload_entries (ret, panorama, main_device, mSetting);
    return ret;
  }

  RECORD mSetting;
  typename LAYOUT::MAPS mMaps;
};

// Panoramas of sub-device 0 are the main device's.
PANORAMA_TABLE table_of (const std::vector<std::pair<std::string, __int64>> &panoramas) {
  // The table keeps the order of the argument; several tests depend on it, because the copies are
  // listed in table order.
  PANORAMA_TABLE ret (LENGTH (panoramas.size ()));
  for (LENGTH i = 0; i < ret.length (); i++) {
    ret[i].mName = Kovo::String<char> (panoramas[size_t (i)].first.c_str ());
    ret[i].mSubdevice = panoramas[size_t (i)].second;
  }
  return ret;
}

// Sets bits and clears none, so it relies on a new BitSet starting out cleared. Bit i belongs to
// row i of the table, so the set must be rebuilt when the table changes.
Kovo::BitSet<> main_device_of (const PANORAMA_TABLE &panorama) {
  Kovo::BitSet<> ret (panorama.length ());
  for (LENGTH i = 0; i < panorama.length (); i++)
    if (panorama[i].mSubdevice == 0)
      ret.get (i) = true;
  return ret;
}

// Turns the list into standard types that gtest can compare, keeping order and duplicates so that
// either kind of mistake shows.
ENTRIES entries_of (const UPLOAD_LIST &list) {
  ENTRIES ret;
  for (const UPLOAD_ENTRY &entry : list)
    ret.emplace_back (kovo_test::text_of (entry.mFile), entry.mClazz);
  return ret;
}

// The column comes before the row: level "2k", face 0, x 1, y 3 of panorama A gives
// "tiles/A/2k_face0_1_3.jpg".
std::string tile_file (const std::string &uuid, const std::string &level, const LENGTH &face, const LENGTH &x,
                       const LENGTH &y) {
  return "tiles/" + uuid + "/" + level + "_face" + std::to_string (face) + "_" + std::to_string (x) + "_" +
         std::to_string (y) + ".jpg";
}

// One panorama's tiles in the order they are written: per face each level
// with its tiles per side, row by row, then the whole smallest face.
void add_tiles (ENTRIES &list, const std::string &uuid, const std::vector<std::pair<std::string, LENGTH>> &levels) {
  // With levels {2k, 4} and {1k, 2} one face gives 16 + 4 + 1 = 21 entries, and six faces give
  // 126. x runs fastest, and the levels alternate within a face rather than each level running
  // through its six faces first.
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    for (const auto &[level, count] : levels)
      for (LENGTH y = 0; y < count; y++)
        for (LENGTH x = 0; x < count; x++)
          list.emplace_back (tile_file (uuid, level, face, x, y), 7);
    list.emplace_back (tile_file (uuid, "512", face, 0, 0), 7);
  }
}

// Compares the whole of `a` with the window of `b` whose upper left pixel is (left, top), on the
// first three channels. The caller must make sure that the window lies inside `b`; an `a` without
// pixels counts as equal.
bool same_pixels (const SAMPLER_IMAGE &a, const SAMPLER_IMAGE &b, const LENGTH &left, const LENGTH &top) {
  for (LENGTH y = 0; y < a.cy (); y++)
    for (LENGTH x = 0; x < a.cx (); x++)
      for (LENGTH k = 0; k < 3; k++)
        if (a.get (x, y)[k] != b.get (left + x, top + y)[k])
          return false;
  return true;
}

class TilePyramidTest : public kovo_test::TempFolderTest {
 protected:
  // The panorama is twice as wide as high, and its pixels are drawn once per test and then saved
  // under each requested name.
  void SetUp () override { kovo_test::make_direction_panorama (mPanorama, 256, 128); }

  // The working folder `name`, with the panoramas `uuids` in its cache.
  std::string working (const std::string &name, const std::vector<std::string> &uuids) {
    // Names must be empty or end with a slash. An empty name makes the fixture's own folder the
    // working folder, so file () and bytes_of () reach "results/..." and "caches/..." directly.
    const std::string ret = mFolder + name;
    fs::create_directories (ret + "caches/images");
    for (const std::string &uuid : uuids) {
      const std::string image = ret + "caches/images/" + uuid + ".jpg";
      // Even at quality 100 a JPEG is lossy, so a test that needs the source pixels loads this
      // file back instead of using mPanorama.
      Pavix::ImageProc::compute_image_save (mPanorama, Kovo::String<char> (image.c_str ()), 100);
    }
    return ret;
  }

  // Every file below "results/" of a working folder, "results/..." sorted.
  static std::vector<std::string> results_of (const std::string &working) {
    // Directory iteration has no defined order, hence the sort. Folders are skipped, so an empty
    // folder leaves no trace in the result, and generic_string keeps forward slashes on every
    // platform so that the names match the manifest's. A missing "results" folder makes the
    // iterator throw.
    std::vector<std::string> ret;
    for (const auto &entry : fs::recursive_directory_iterator (working + "results"))
      if (entry.is_regular_file ())
        ret.push_back (fs::relative (entry.path (), working).generic_string ());
    std::sort (ret.begin (), ret.end ());
    return ret;
  }

  // The file that `image` saves as at `quality`.
  std::string saved_bytes (SAMPLER_IMAGE &image, const __int64 &quality) {
    // Each call overwrites the same scratch file, so the bytes are read back at once. The file
    // lies outside "results/" and does not disturb results_of.
    Pavix::ImageProc::compute_image_save (image, file ("saved.jpg"), quality);
    return bytes_of ("saved.jpg");
  }

  // Table [B of another device, A of the main one]: every variant's files
  // and the manifest's entries, in its order.
  template <LENGTH N>
  void expect_files_as_listed (const size_t &main_count, const size_t &other_count) {
    using LAYOUT = SkyboxLayout<N>;
    // Names the variant in failure messages, since one test runs this function for five of them.
    SCOPED_TRACE ("variant " + std::to_string (N));
    // Each variant has a folder of its own; files left by an earlier variant would otherwise be
    // found as unlisted ones.
    const std::string folder = working ("v" + std::to_string (N) + "/", {"B", "A"});
    // The other device's panorama comes first on purpose: the tiles must still start with A, while
    // the copies keep the table order B, A.
    const PANORAMA_TABLE panorama = table_of ({{"B", 1}, {"A", 0}});
    const Kovo::BitSet<> main_device = main_device_of (panorama);
    const Pyramid<N> pyramid (small_setting<typename LAYOUT::RECORD> ());
    pyramid.write (folder, panorama, main_device, 2);
    const ENTRIES listed = entries_of (pyramid.entries (panorama, main_device));

    // Levels of a main-device panorama, largest first; a panorama of another device gets just 1k
    // and the smallest face.
    std::vector<std::pair<std::string, LENGTH>> main_levels = {{"2k", 4}, {"1k", 2}};
    if (LAYOUT::WITH_4K)
      main_levels.insert (main_levels.begin (), {"4k", 8});
    ENTRIES expected;
    add_tiles (expected, "A", main_levels);
    add_tiles (expected, "B", {{"1k", 2}});
    if (LAYOUT::WITH_COPIES)
      expected.insert (expected.end (), {{"high/B.jpg", 3}, {"high/A.jpg", 3}, {"low/B.jpg", 4}, {"low/A.jpg", 4}});
    EXPECT_EQ (listed, expected);
    // Counts a panorama's tiles and copies together. rfind with position 0 matches at the start
    // alone, so it works as a prefix test.
    const auto count_of = [&] (const std::string &uuid) {
      return size_t (std::count_if (listed.begin (), listed.end (), [&] (const auto &entry) {
        return entry.first.rfind ("tiles/" + uuid + "/", 0) == 0 || entry.first == "high/" + uuid + ".jpg" ||
               entry.first == "low/" + uuid + ".jpg";
      }));
    };
    EXPECT_EQ (count_of ("A"), main_count);
    EXPECT_EQ (count_of ("B"), other_count);

    std::vector<std::string> files;
    // Manifest paths are relative to "results/", while results_of includes that folder. Sorting
    // the list gives up the manifest order, which was already checked above, and a name listed
    // twice would still make the two vectors differ.
    for (const auto &entry : listed)
      files.push_back ("results/" + entry.first);
    std::sort (files.begin (), files.end ());
    const std::vector<std::string> written = results_of (folder);
    EXPECT_EQ (written, files);
    // Follows from the comparison above when that holds; when it fails, this names each large tile
    // that was written for the other device.
    for (const std::string &name : written)
      EXPECT_TRUE (name.rfind ("results/tiles/B/4k_", 0) != 0 && name.rfind ("results/tiles/B/2k_", 0) != 0) << name;
  }

  SAMPLER_IMAGE mPanorama;
};

TEST_F (TilePyramidTest, WritesExactlyTheListedFilesOfEachVariant) {
  // The counts are 6 * (16 + 4 + 1) = 126 for A and 6 * (4 + 1) = 30 for B. A 4k level adds 6 * 64
  // = 384, giving 510, and the high and low copies add 2 to each panorama, giving 128, 512 and 32.
  expect_files_as_listed<4> (126, 30);
  expect_files_as_listed<12> (510, 30);
  expect_files_as_listed<13> (128, 32);
  expect_files_as_listed<14> (512, 32);
  expect_files_as_listed<15> (512, 32);
}

// Every tile is the crop of its level's whole face, pixel for pixel, and its
// file the save of that crop at the level's quality; the smallest face is
// sampled at its own size, not shrunk from the face above it; the copies are
// the panorama resized, the low one from the high one.
TEST_F (TilePyramidTest, TilesAreCropsOfTheirLevelsFaceSavedAtItsQuality) {
  const std::string folder = working ("", {"A"});
  const PANORAMA_TABLE panorama = table_of ({{"A", 0}});
  // Variant 14 has both the 4k level and the copies, so one run covers four face sizes and two
  // copies.
  const Pyramid<14> pyramid (small_setting<NDS_mSettingV14> ());
  pyramid.write (folder, panorama, main_device_of (panorama), 1);
  SAMPLER_IMAGE source;
  // Loads the saved file, not mPanorama, because the writer starts from the decoded JPEG and the
  // bytes must match exactly.
  source.load_data_file (file ("caches/images/A.jpg"));

  const NDS_mSettingV14 &setting = pyramid.mSetting;
  // Holds the maps by reference; they belong to `pyramid`, which outlives the list of levels.
  struct Level {
    const char *mName;
    const FACE_MAPS &mMaps;
    __int64 mQuality;
  };
  const std::vector<Level> levels = {{"4k", pyramid.mMaps.m4KSkyboxImageSampler, setting.m4KSkyboxImageCompress},
                                     {"2k", pyramid.mMaps.m2KSkyboxImageSampler, setting.m2KSkyboxImageCompress},
                                     {"1k", pyramid.mMaps.m1KSkyboxImageSampler, setting.m1KSkyboxImageCompress}};
  // Differing names are collected and compared once at the end, so a failure shows which tiles
  // differ instead of one message per pixel or tile.
  std::vector<std::string> other_pixels;
  std::vector<std::string> other_bytes;
  SAMPLER_IMAGE whole;
  SAMPLER_IMAGE tile;
  // same_pixels runs over this image's size, so giving it 16 x 16 pixels here fixes the compared
  // window to one tile.
  tile.load_data ({TILE, TILE});
  SAMPLER_IMAGE crop;
  crop.load_data ({TILE, TILE});
  for (const Level &level : levels)
    for (LENGTH face = 0; face < CUBE_FACES; face++) {
      // The face is sampled in one piece as the reference: 128, 64 or 32 pixels per side, which
      // the two loops below cut into 8, 4 or 2 tiles per side.
      sample_face (whole, source, level.mMaps[face], &Pavix::spherical_sampler_row);
      for (LENGTH y = 0; y * TILE < whole.cy (); y++)
        for (LENGTH x = 0; x * TILE < whole.cx (); x++) {
          const std::string name = tile_file ("A", level.mName, face, x, y);
          // Offsets are in face pixels, not tile numbers: tile (3, 1) starts at (48, 16).
          sample_tile (tile, source, level.mMaps[face], x * TILE, y * TILE, &Pavix::spherical_sampler_row);
          if (!same_pixels (tile, whole, x * TILE, y * TILE))
            other_pixels.push_back (name);
          // The crop is copied from the whole face rather than taken from `tile`, so the byte
          // check below stays independent of sample_tile.
          for (LENGTH j = 0; j < TILE; j++)
            for (LENGTH i = 0; i < TILE; i++)
              crop.get (i, j) = whole.get (x * TILE + i, y * TILE + j);
          if (bytes_of ("results/" + name) != saved_bytes (crop, level.mQuality))
            other_bytes.push_back (name);
        }
    }
  EXPECT_EQ (other_pixels, std::vector<std::string> ());
  EXPECT_EQ (other_bytes, std::vector<std::string> ());

  // The smallest level is a single tile per face, so its file is compared with a whole sampled
  // face.
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    const std::string written = bytes_of ("results/" + tile_file ("A", "512", face, 0, 0));
    SAMPLER_IMAGE smallest;
    sample_face (smallest, source, pyramid.mMaps.mK5SkyboxImageSampler[face], &Pavix::spherical_sampler_row);
    // Confirms the side of 16 before the bytes are compared.
    EXPECT_EQ (smallest.width (), (Kovo::Array<LENGTH, Kovo::ARGC<2>> {TILE, TILE}));
    EXPECT_TRUE (written == saved_bytes (smallest, setting.mK5SkyboxImageCompress)) << face;
    // Builds the wrong answer as a counterexample: the 32-pixel 1k face shrunk to 16 must give
    // other bytes. Without it, the check above could pass with an input on which both ways agree.
    SAMPLER_IMAGE shrunk;
    sample_face (shrunk, source, pyramid.mMaps.m1KSkyboxImageSampler[face], &Pavix::spherical_sampler_row);
    Pavix::ImageProc::compute_image_rescale (shrunk, TILE, TILE);
    EXPECT_FALSE (written == saved_bytes (shrunk, setting.mK5SkyboxImageCompress)) << face;
  }

  // The same image is rescaled twice in place, and the order matters: the low copy starts from the
  // 64 x 32 high pixels, not from the full panorama, and the bytes would differ if the steps were
  // separated.
  SAMPLER_IMAGE copy;
  copy.load_data_file (file ("caches/images/A.jpg"));
  Pavix::ImageProc::compute_image_rescale (copy, setting.mHighImageWidth, setting.mHighImageHeight);
  EXPECT_TRUE (bytes_of ("results/high/A.jpg") == saved_bytes (copy, setting.mHighImageCompress));
  Pavix::ImageProc::compute_image_rescale (copy, setting.mLowImageWidth, setting.mLowImageHeight);
  EXPECT_TRUE (bytes_of ("results/low/A.jpg") == saved_bytes (copy, setting.mLowImageCompress));
}

// Works on lists and manifests alone; no tile is written, so no panorama files are needed.
TEST_F (TilePyramidTest, ManifestsOfTheFullPyramidWithCopiesAgree) {
  // V15 differs from V14 by its depth images alone, which it does not list.
  const PANORAMA_TABLE panorama = table_of ({{"B", 1}, {"A", 0}, {"C", 0}});
  const Kovo::BitSet<> main_device = main_device_of (panorama);
  UPLOAD_LIST v14;
  SkyboxLayout<14>::add_upload_entries (v14, panorama, main_device, small_setting<NDS_mSettingV14> ());
  UPLOAD_LIST v15;
  SkyboxLayout<15>::add_upload_entries (v15, panorama, main_device, small_setting<NDS_mSettingV15> ());
  write_upload_manifest (file ("v14.json"), v14, DEFAULT_BUFFER);
  write_upload_manifest (file ("v15.json"), v15, DEFAULT_BUFFER);
  // A and C are on the main device with 512 entries each, and B adds 32, which makes 1056. The
  // check keeps the comparison below from passing on two empty manifests.
  EXPECT_EQ (v14.length (), 512 * 2 + 32);
  EXPECT_TRUE (bytes_of ("v15.json") == bytes_of ("v14.json"));

  // One 2K tile per face, and a 1K level below the tile side gives none.
  NDS_mSettingV13 setting = small_setting<NDS_mSettingV13> ();
  setting.m2KSkyboxImageWidth = TILE;
  // 8 pixels hold no whole tile of 16, so B, which has no 2k level, is left with just its six
  // smallest faces.
  setting.m1KSkyboxImageWidth = TILE / 2;
  const PANORAMA_TABLE short_table = table_of ({{"B", 1}, {"A", 0}});
  UPLOAD_LIST list;
  SkyboxLayout<13>::add_upload_entries (list, short_table, main_device_of (short_table), setting);
  // A's 2k tile and smallest face alternate face by face, and B's tiles follow A's although B is
  // first in the table.
  EXPECT_EQ (entries_of (list), (ENTRIES {{"tiles/A/2k_face0_0_0.jpg", 7},
                                          {"tiles/A/512_face0_0_0.jpg", 7},
                                          {"tiles/A/2k_face1_0_0.jpg", 7},
                                          {"tiles/A/512_face1_0_0.jpg", 7},
                                          {"tiles/A/2k_face2_0_0.jpg", 7},
                                          {"tiles/A/512_face2_0_0.jpg", 7},
                                          {"tiles/A/2k_face3_0_0.jpg", 7},
                                          {"tiles/A/512_face3_0_0.jpg", 7},
                                          {"tiles/A/2k_face4_0_0.jpg", 7},
                                          {"tiles/A/512_face4_0_0.jpg", 7},
                                          {"tiles/A/2k_face5_0_0.jpg", 7},
                                          {"tiles/A/512_face5_0_0.jpg", 7},
                                          {"tiles/B/512_face0_0_0.jpg", 7},
                                          {"tiles/B/512_face1_0_0.jpg", 7},
                                          {"tiles/B/512_face2_0_0.jpg", 7},
                                          {"tiles/B/512_face3_0_0.jpg", 7},
                                          {"tiles/B/512_face4_0_0.jpg", 7},
                                          {"tiles/B/512_face5_0_0.jpg", 7},
                                          {"high/B.jpg", 3},
                                          {"high/A.jpg", 3},
                                          {"low/B.jpg", 4},
                                          {"low/A.jpg", 4}}));
}

// The copies of a tiled layout follow their output as those of the
// single-level writer do: a high copy into another folder and no low copy
// leave the results' copy folders empty and the tiles as they were.
TEST_F (TilePyramidTest, TheCopiesGoWhereTheirOutputSays) {
  const std::string folder = working ("", {"A"});
  const PANORAMA_TABLE panorama = table_of ({{"A", 0}});
  const Kovo::BitSet<> main_device = main_device_of (panorama);
  const Pyramid<13> pyramid (small_setting<NDS_mSettingV13> ());
  // Takes the variant's own description and changes just the output of the copies, so sizes and
  // qualities stay those of the setting.
  TILE_PYRAMID high_alone = SkyboxLayout<13>::pyramid (pyramid.mSetting, &pyramid.mMaps);
  // Relative to the working folder, and joined to the file name directly, so the closing slash is
  // needed.
  high_alone.mCopies.mHighFolder = "caches/ovt/PanoramaImages/";
  high_alone.mCopies.mLowWritten = false;
  // Called here directly because Pyramid::write would use the unchanged description. The flags ask
  // for the copy folders and no depth folders, so the copy folders are there to be found empty.
  make_pyramid_folders (Kovo::String<char> (folder.c_str ()), panorama, true, false);
  // The folder step is not told of this target, so the test creates it before writing.
  fs::create_directories (folder + "caches/ovt/PanoramaImages");
  compute_write_tile_pyramids (Kovo::String<char> (folder.c_str ()), panorama, main_device, 1, high_alone);

  std::vector<std::string> tiles;
  // Keeps the listed tiles and drops the copies; the list still names high/A.jpg and low/A.jpg, as
  // it comes from the variant and not from the changed output.
  for (const auto &entry : entries_of (pyramid.entries (panorama, main_device)))
    if (entry.first.rfind ("tiles/", 0) == 0)
      tiles.push_back ("results/" + entry.first);
  std::sort (tiles.begin (), tiles.end ());
  EXPECT_EQ (results_of (folder), tiles);
  SAMPLER_IMAGE high;
  high.load_data_file (file ("caches/images/A.jpg"));
  Pavix::ImageProc::compute_image_rescale (high, HIGH_WIDTH, HIGH_WIDTH / 2);
  EXPECT_TRUE (bytes_of ("caches/ovt/PanoramaImages/A.jpg") == saved_bytes (high, pyramid.mSetting.mHighImageCompress));
}

TEST_F (TilePyramidTest, AMissingPanoramaFailsAndEarlierFilesStayWhole) {
  const std::string folder = working ("", {"A"});
  // The table names B, but the cache holds A alone. With one thread and A first in the table, A is
  // done before B fails.
  const PANORAMA_TABLE panorama = table_of ({{"A", 0}, {"B", 0}});
  const Kovo::BitSet<> main_device = main_device_of (panorama);
  const Pyramid<14> pyramid (small_setting<NDS_mSettingV14> ());
  EXPECT_FAILS ("!rax.empty ()", pyramid.write (folder, panorama, main_device, 1));

  std::vector<std::string> of_a;
  for (const auto &entry : entries_of (pyramid.entries (panorama, main_device)))
    if (entry.first.rfind ("tiles/A/", 0) == 0 || entry.first == "high/A.jpg" || entry.first == "low/A.jpg")
      of_a.push_back ("results/" + entry.first);
  // 6 * 85 tiles and 2 copies. An assertion stops here on a wrong count, since the checks below
  // would otherwise run over the wrong names.
  ASSERT_EQ (of_a.size (), 512u);
  std::vector<std::string> expected = of_a;
  std::sort (expected.begin (), expected.end ());
  EXPECT_EQ (results_of (folder), expected);
  // Each file ends with the JPEG end marker and decodes at its size.
  for (const std::string &name : of_a) {
    // The size test comes first so that size () - 2 is a valid position. A file cut short by the
    // failure would lack the closing marker.
    const std::string bytes = bytes_of (name);
    EXPECT_TRUE (bytes.size () > 2 && bytes.compare (bytes.size () - 2, 2, "\xff\xd9") == 0) << name;
    SAMPLER_IMAGE image;
    image.load_data_file (file (name));
    // The name decides the expected size: 64 x 32 for the high copy, 32 x 16 for the low one, and
    // 16 x 16 for the rest.
    const Kovo::Array<LENGTH, Kovo::ARGC<2>> size =
        name == "results/high/A.jpg"  ? Kovo::Array<LENGTH, Kovo::ARGC<2>> {HIGH_WIDTH, HIGH_WIDTH / 2}
        : name == "results/low/A.jpg" ? Kovo::Array<LENGTH, Kovo::ARGC<2>> {LOW_WIDTH, LOW_WIDTH / 2}
                                      : Kovo::Array<LENGTH, Kovo::ARGC<2>> {TILE, TILE};
    EXPECT_EQ (image.width (), size) << name;
  }
}

// A worker keeps its panorama, copies and tile from one panorama to the
// next: panoramas of other sizes on one worker give the bytes that each
// gives in a run of its own.
TEST_F (TilePyramidTest, PanoramasOfOtherSizesGiveTheBytesOfRunsOfTheirOwn) {
  const Pyramid<13> pyramid (small_setting<NDS_mSettingV13> ());
  // Widths, with heights of half each. They shrink, grow back and shrink again, so buffers left
  // too large or too small by the panorama before would show in the bytes.
  const std::vector<std::pair<std::string, LENGTH>> sizes = {{"P", 256}, {"Q", 96}, {"R", 256}, {"S", 200}};
  // Writes the chosen panoramas into a folder of their own and returns each result file's bytes
  // under its relative name, so that runs in different folders can be compared.
  const auto write = [&] (const std::string &name, const std::vector<size_t> &panoramas) {
    const std::string folder = mFolder + name + "/";
    fs::create_directories (folder + "caches/images");
    std::vector<std::pair<std::string, __int64>> listed;
    for (const size_t &i : panoramas) {
      SAMPLER_IMAGE image;
      kovo_test::make_direction_panorama (image, sizes[i].second, sizes[i].second / 2);
      const std::string path = folder + "caches/images/" + sizes[i].first + ".jpg";
      Pavix::ImageProc::compute_image_save (image, Kovo::String<char> (path.c_str ()), 100);
      listed.emplace_back (sizes[i].first, 0);
    }
    const PANORAMA_TABLE panorama = table_of (listed);
    // One thread puts the panoramas on the same worker; with more, the buffers might not be passed
    // on between them.
    pyramid.write (folder, panorama, main_device_of (panorama), 1);
    std::map<std::string, std::string> ret;
    for (const std::string &result : results_of (folder))
      ret[result] = kovo_test::read_file (folder + result);
    return ret;
  };
  const std::map<std::string, std::string> together = write ("together", {0, 1, 2, 3});
  std::map<std::string, std::string> alone;
  // merge keeps the existing entry when a key repeats, but each result path contains the
  // panorama's name, so the four runs do not collide.
  for (size_t i = 0; i < sizes.size (); i++)
    alone.merge (write ("alone" + std::to_string (i), {i}));
  // Four main-device panoramas of variant 13 with 128 files each; this rules out a match of two
  // empty maps.
  EXPECT_EQ (together.size (), 4u * 128u);
  EXPECT_TRUE (together == alone);
}

}  // namespace
