// The single-level writer: which files each kind of variant writes for main
// and other panoramas, faces as sampled, the low copy made from the high
// one, and the first failure ending the run with earlier files kept whole.

#include "pavix_skybox/skybox/panorama_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pavix_common/consistency_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/skybox/bottom_face_mask.h"
#include "tests/support/direction_panorama.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;
using namespace Pavix::SkyboxProcess::Private;
namespace fs = std::filesystem;

constexpr LENGTH SIDE = 32;

// Returns the largest gap in any channel of any pixel and not an average, so a single wrong pixel
// or a shifted edge is enough to exceed a limit.
int largest_difference (const SAMPLER_IMAGE &a, const SAMPLER_IMAGE &b) {
  EXPECT_EQ (a.cx (), b.cx ());
  EXPECT_EQ (a.cy (), b.cy ());
  int ret = 0;
  for (LENGTH y = 0; y < a.cy (); y++)
    for (LENGTH x = 0; x < a.cx (); x++)
      for (LENGTH k = 0; k < 3; k++)
        ret = std::max (ret, std::abs (int (a.get (x, y)[k]) - int (b.get (x, y)[k])));
  return ret;
}

// Provides the folders, two copies of one smooth panorama saved as A and B, and face maps of side
// 32. A is the main-device panorama and B belongs to another device, so a test can tell from the
// file names which of them got faces and which got copies.
class PanoramaWriterTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    for (const char *folder : {"caches/images", "caches/skybox", "results/high", "results/low", "results/tiles/2k"})
      fs::create_directories (mFolder + folder);
    kovo_test::make_direction_panorama (mPanorama, 256, 128);
    for (const char *uuid : {"A", "B"})
      Pavix::ImageProc::compute_image_save (mPanorama, file (std::string ("caches/images/") + uuid + ".jpg"), 100);
    mTable = PANORAMA_TABLE (2);
    mTable[0].mName = Kovo::String<char> ("A");
    mTable[1].mName = Kovo::String<char> ("B");
    mTable[1].mSubdevice = 1;
    mMainDevice = Kovo::BitSet<> (2);
    mMainDevice.get (0) = true;
    compute_face_maps (mMaps, 2, SIDE, compute_face_matrices ());
  }

  // The result points at the fixture's own maps, so a test that recomputes or clears mMaps changes
  // what later calls sample. The level chosen for the check sets which text a failed map check
  // carries.
  FaceOutput tiles () const {
    return {.mMaps = &mMaps,
            .mSampleRow = &Pavix::spherical_sampler_row,
            .mFolder = "results/tiles/2k/",
            .mQuality = 90,
            .mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_FACES, mMainDevice),
            .mCheck = MAP_CHECK::LEVEL_2K};
  }

  // Both copies keep the panorama's two-to-one shape, so the widths are enough: copies (32, 16)
  // asks for 32 by 16 and 16 by 8. The folders keep their defaults, results/high and results/low.
  static CopyOutput copies (const __int64 &high_width, const __int64 &low_width) {
    return {.mWritten = true,
            .mHighWidth = high_width,
            .mHighHeight = high_width / 2,
            .mHighQuality = 90,
            .mLowWidth = low_width,
            .mLowHeight = low_width / 2,
            .mLowQuality = 90};
  }

  // Sorted, because a directory iterator promises no order and the expected lists are compared
  // element by element.
  std::vector<std::string> files_in (const std::string &folder) const {
    std::vector<std::string> ret;
    for (const auto &entry : fs::directory_iterator (mFolder + folder))
      ret.push_back (entry.path ().filename ().string ());
    std::sort (ret.begin (), ret.end ());
    return ret;
  }

  SAMPLER_IMAGE mPanorama;
  PANORAMA_TABLE mTable;
  Kovo::BitSet<> mMainDevice;
  FACE_MAPS mMaps;
};

// Sorted by name, which is also the order of the face numbers, so the list serves both for
// comparing folders and for finding face n at index n.
const std::vector<std::string> FACES_OF_A = {"A_skybox0.jpg", "A_skybox1.jpg", "A_skybox2.jpg",
                                             "A_skybox3.jpg", "A_skybox4.jpg", "A_skybox5.jpg"};

TEST_F (PanoramaWriterTest, FacesForMainPanoramasCopiesForEvery) {
  kovo_test::StdoutCapture capture;
  compute_write_panoramas (file (""), mTable, 2, tiles (), copies (32, 16));
  const std::string console = capture.text ();
  EXPECT_EQ (console.rfind ("async processing 2\n", 0), 0u) << console;
  // Two workers may print their lines in either order, so each line is looked for anywhere after
  // the count.
  EXPECT_NE (console.find ("processing image [A]\n"), std::string::npos) << console;
  EXPECT_NE (console.find ("processing image [B]\n"), std::string::npos) << console;
  EXPECT_EQ (files_in ("results/tiles/2k"), FACES_OF_A);
  EXPECT_EQ (files_in ("results/high"), (std::vector<std::string> {"A.jpg", "B.jpg"}));
  EXPECT_EQ (files_in ("results/low"), (std::vector<std::string> {"A.jpg", "B.jpg"}));

  // Each face as the per-call sampler makes it from the panorama read back,
  // within what JPEG changes.
  SAMPLER_IMAGE source;
  // Starts from the saved JPEG and not from mPanorama, since the writer reads that file too; the
  // loss of the first save is then on both sides of the comparison.
  source.load_data_file (file ("caches/images/A.jpg"));
  for (LENGTH face = 0; face < CUBE_FACES; face++) {
    SAMPLER_IMAGE expected;
    expected.load_data ({SIDE, SIDE});
    // The writer goes row by row, so the reference is built one pixel at a time through the colour
    // sampler to check the row sampler against a separate path.
    for (LENGTH y = 0; y < SIDE; y++)
      for (LENGTH x = 0; x < SIDE; x++)
        expected.get (x, y) =
            Pavix::spherical_sampler_color (source, mMaps[face].get (x, y)[0], mMaps[face].get (x, y)[1]);
    SAMPLER_IMAGE written;
    written.load_data_file (file ("results/tiles/2k/" + FACES_OF_A[size_t (face)]));
    EXPECT_LE (largest_difference (written, expected), 12) << face;
  }
  SAMPLER_IMAGE high;
  high.load_data_file (file ("results/high/B.jpg"));
  EXPECT_EQ (high.cx (), 32);
  EXPECT_EQ (high.cy (), 16);
}

// With fewer panoramas than threads the idle workers sample the faces in
// bands of columns (a face of 1100 has a narrow last band): the same files
// as one worker alone writes.
TEST_F (PanoramaWriterTest, FacesSampledByIdleWorkersAreTheSame) {
  // Replaces the fixture's maps of side 32. The pointer in tiles () reads them at the time of the
  // run, so both runs below use the large ones.
  compute_face_maps (mMaps, 4, 1100, compute_face_matrices ());
  const auto face_bytes = [&] {
    std::vector<std::string> ret;
    for (const std::string &name : FACES_OF_A)
      ret.push_back (bytes_of ("results/tiles/2k/" + name));
    return ret;
  };
  // Both runs write to the same names, so the bytes of the first must be read before the second
  // overwrites them.
  compute_write_panoramas (file (""), mTable, 1, tiles (), CopyOutput ());
  const std::vector<std::string> alone = face_bytes ();
  compute_write_panoramas (file (""), mTable, 7, tiles (), CopyOutput ());
  // Equal pixels at equal quality encode to equal files, so whole files can be compared with no
  // tolerance, and a single pixel sampled differently in some band would show.
  EXPECT_TRUE (face_bytes () == alone);
}

TEST_F (PanoramaWriterTest, TheLowCopyIsMadeFromTheHighOne) {
  // A high copy far smaller than the low one: the low copy is an upscale of it.
  compute_write_panoramas (file (""), mTable, 1, FaceOutput (), copies (8, 256));
  SAMPLER_IMAGE source;
  source.load_data_file (file ("caches/images/B.jpg"));
  SAMPLER_IMAGE from_high;
  from_high.load_data_file (file ("caches/images/B.jpg"));
  // The reference takes the same two steps, down to 8 by 4 and back up, so it carries the same
  // loss as a low copy made from the high one.
  Pavix::ImageProc::compute_image_rescale (from_high, 8, 4);
  Pavix::ImageProc::compute_image_rescale (from_high, 256, 128);
  SAMPLER_IMAGE low;
  low.load_data_file (file ("results/low/B.jpg"));
  EXPECT_LE (largest_difference (low, from_high), 12);
  // The counterpart of the limit above: a low copy made straight from the panorama would stay
  // close to it, so a gap over 20 rules that out.
  EXPECT_GT (largest_difference (low, source), 20);
  EXPECT_TRUE (files_in ("results/tiles/2k").empty ());
}

TEST_F (PanoramaWriterTest, CacheFacesOfEveryPanoramaAndFacesAloneOfMainOnes) {
  // No coverage is set here, and the default gives faces to each panorama, B included. The default
  // CopyOutput used with it writes no copies.
  const FaceOutput cache {
      .mMaps = &mMaps, .mSampleRow = &Pavix::spherical_sampler_row, .mFolder = "caches/skybox/", .mQuality = 90};
  compute_write_panoramas (file (""), mTable, 2, cache, CopyOutput ());
  // All names of A sort before those of B, so appending keeps the list in the order files_in
  // returns.
  std::vector<std::string> both = FACES_OF_A;
  for (int face = 0; face < 6; face++)
    both.push_back ("B_skybox" + std::to_string (face) + ".jpg");
  EXPECT_EQ (files_in ("caches/skybox"), both);
  EXPECT_TRUE (files_in ("results/high").empty ());

  // Faces alone: the other device's panorama is still read, and gives nothing.
  compute_write_panoramas (file (""), mTable, 2, tiles (), CopyOutput ());
  EXPECT_EQ (files_in ("results/tiles/2k"), FACES_OF_A);
  EXPECT_TRUE (files_in ("results/low").empty ());
  // B gets neither faces nor copies in such a run, yet removing its image makes the run fail,
  // which shows that it is still read.
  fs::remove (mFolder + "caches/images/B.jpg");
  EXPECT_TRUE (kovo_test::fails_with (
      [&] { compute_write_panoramas (file (""), mTable, 2, tiles (), CopyOutput ()); }, "!rax.empty ()"));
}

// Each coverage picks the panoramas that get a job (counted on the console,
// each writing its copies) and those of them that get faces; here the
// main-device panorama is the second one, B.
TEST_F (PanoramaWriterTest, EachCoveragePicksItsPanoramas) {
  // The reverse of the fixture's choice, so code that takes the first panorama for the main one
  // gives the wrong names here.
  Kovo::BitSet<> main_device (2);
  main_device.get (1) = true;
  std::vector<std::string> faces_of_b;
  for (int face = 0; face < 6; face++)
    faces_of_b.push_back ("B_skybox" + std::to_string (face) + ".jpg");
  std::vector<std::string> faces_of_both = FACES_OF_A;
  faces_of_both.insert (faces_of_both.end (), faces_of_b.begin (), faces_of_b.end ());
  const std::vector<std::string> both = {"A.jpg", "B.jpg"};
  // Each case lists the files it must leave, and mCopies also tells how many panoramas get a job,
  // as each job writes its copies.
  const struct {
    const char *mName;
    PanoramaCoverage mCoverage;
    const char *mJobLine;
    std::vector<std::string> mFaces;
    std::vector<std::string> mCopies;
  } cases[] = {
      {"every, no set", PanoramaCoverage (), "async processing 2\n", faces_of_both, both},
      {"every", PanoramaCoverage (COVERED_PANORAMAS::EVERY, main_device), "async processing 2\n", faces_of_both, both},
      {"main-device faces", PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_FACES, main_device),
       "async processing 2\n", faces_of_b, both},
      {"main-device only", PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_ONLY, main_device),
       "async processing 1\n", faces_of_b, {"B.jpg"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mName);
    for (const char *folder : {"results/tiles/2k", "results/high", "results/low"}) {
      // The cases share their folders, so leftovers of one would pass for output of the next.
      fs::remove_all (mFolder + folder);
      fs::create_directories (mFolder + folder);
    }
    FaceOutput faces = tiles ();
    faces.mCoverage = c.mCoverage;
    kovo_test::StdoutCapture capture;
    compute_write_panoramas (file (""), mTable, 2, faces, copies (32, 16));
    const std::string console = capture.text ();
    EXPECT_EQ (console.rfind (c.mJobLine, 0), 0u) << console;
    // A has a job just when two copies are expected; in the last case B alone is processed and A's
    // line must be absent.
    EXPECT_EQ (console.find ("processing image [A]\n") != std::string::npos, c.mCopies.size () == 2) << console;
    EXPECT_EQ (files_in ("results/tiles/2k"), c.mFaces);
    EXPECT_EQ (files_in ("results/high"), c.mCopies);
    EXPECT_EQ (files_in ("results/low"), c.mCopies);
  }
}

TEST_F (PanoramaWriterTest, TheFirstFailureEndsTheRunAndEarlierFilesStay) {
  // Renames the second panorama to one with no image. With a single worker A is finished before
  // the failure, which makes the files left behind predictable.
  mTable[1].mName = Kovo::String<char> ("missing");
  kovo_test::StdoutCapture capture;
  EXPECT_TRUE (kovo_test::fails_with (
      [&] { compute_write_panoramas (file (""), mTable, 1, tiles (), copies (32, 16)); }, "!rax.empty ()"));
  // The time line closes a complete run, so it must not appear after a failure.
  EXPECT_EQ (capture.text ().find ("time costs"), std::string::npos);
  EXPECT_EQ (files_in ("results/tiles/2k"), FACES_OF_A);
  SAMPLER_IMAGE low;
  // Loading the copy and finding its width of 16 shows that the file is complete and not merely
  // present.
  low.load_data_file (file ("results/low/A.jpg"));
  EXPECT_EQ (low.cx (), 16);

  // A face map without storage fails its level's check before anything is sampled.
  mMaps[3] = FACE_MAP ();
  // The text names the index as a plain i because it is the checked expression itself, so it does
  // not tell that face 3 was the one at fault.
  EXPECT_TRUE (kovo_test::fails_with (
      [&] { compute_write_panoramas (file (""), mTable, 1, tiles (), CopyOutput ()); },
      "m2KSkyboxImageSampler[i].cw () > 0"));
}

}  // namespace

namespace {

// The customer cache: jobs for the main-device panorama alone, faces named
// by the suffixes and sampled from the panorama as loaded, then the high
// copy alone (here larger than the panorama) into a folder of its own.
TEST_F (PanoramaWriterTest, CustomerCacheFacesAndHighCopyOfMainPanoramas) {
  for (const char *folder : {"caches/ovt/PanoramaTileImages", "caches/ovt/PanoramaImages"})
    fs::create_directories (mFolder + folder);
  // Must live as long as the outputs built from it: the maps are computed from its matrices, and
  // the face output keeps a pointer to its suffixes.
  const NDS_mSkyboxTextureMatrix texture = compute_suffixed_face_matrices ();
  FACE_MAPS maps;
  compute_face_maps (maps, 2, SIDE, texture.mFaceMatrix);
  const FaceOutput faces {.mMaps = &maps,
                          .mSampleRow = &Pavix::spherical_sampler_row,
                          .mFolder = "caches/ovt/PanoramaTileImages/",
                          .mQuality = 90,
                          .mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_ONLY, mMainDevice),
                          .mSuffixes = &texture.mFaceSuffix};
  // The copy of 512 by 256 is twice the panorama's size. Faces sampled from it instead of from the
  // loaded image would be sampled from an upscale.
  const CopyOutput high_alone {.mWritten = true,
                               .mHighWidth = 512,
                               .mHighHeight = 256,
                               .mHighQuality = 90,
                               .mHighFolder = "caches/ovt/PanoramaImages/",
                               .mLowWritten = false};
  kovo_test::StdoutCapture capture;
  compute_write_panoramas (file (""), mTable, 2, faces, high_alone);
  const std::string console = capture.text ();
  // With one job there is no second worker's line to mix in, so the order of the lines can be
  // checked as well as their presence.
  EXPECT_EQ (console.rfind ("async processing 1\nprocessing image [A]\ntime costs : ", 0), 0u) << console;
  EXPECT_EQ (files_in ("caches/ovt/PanoramaTileImages"),
             (std::vector<std::string> {"A_b.jpg", "A_d.jpg", "A_f.jpg", "A_l.jpg", "A_r.jpg", "A_u.jpg"}));
  EXPECT_EQ (files_in ("caches/ovt/PanoramaImages"), (std::vector<std::string> {"A.jpg"}));
  EXPECT_TRUE (files_in ("results/low").empty ());
  SAMPLER_IMAGE high;
  high.load_data_file (file ("caches/ovt/PanoramaImages/A.jpg"));
  EXPECT_EQ (high.width (), (Kovo::Array<LENGTH, Kovo::ARGC<2>> {512, 256}));
  SAMPLER_IMAGE source;
  source.load_data_file (file ("caches/images/A.jpg"));
  SAMPLER_IMAGE up;
  // Suffix and map share one index, so map 0 belongs to the file ending in _u. The source is the
  // panorama as loaded, before any copy is scaled.
  sample_face (up, source, maps[0], &Pavix::spherical_sampler_row);
  SAMPLER_IMAGE written;
  written.load_data_file (file ("caches/ovt/PanoramaTileImages/A_u.jpg"));
  EXPECT_LE (largest_difference (written, up), 12);
}

// The masked bottom face: faces 0 to 4 as without the mask, face 5 changed
// inside its disc only, and with no disc the same file as without a mask.
TEST_F (PanoramaWriterTest, TheBottomFaceIsRepairedInsideItsDiscAlone) {
  FACE_MAPS maps;
  compute_face_maps (maps, 2, 64, compute_face_matrices ());
  // Writes all six faces with the given mask, or with none for a null pointer, and returns their
  // bytes. Each call overwrites the files of the one before, so callers keep the bytes and not the
  // names.
  const auto faces_with = [&] (const BOTTOM_MASK *mask) {
    FaceOutput ret = tiles ();
    ret.mMaps = &maps;
    ret.mBottomMask = mask;
    compute_write_panoramas (file (""), mTable, 2, ret, CopyOutput ());
    std::vector<std::string> bytes;
    for (const std::string &name : FACES_OF_A)
      bytes.push_back (bytes_of ("results/tiles/2k/" + name));
    return bytes;
  };
  const std::vector<std::string> plain = faces_with (nullptr);
  const BOTTOM_MASK none = compute_bottom_mask (64, 0);
  EXPECT_TRUE (faces_with (&none) == plain);
  const BOTTOM_MASK disc = compute_bottom_mask (64, 8);
  const std::vector<std::string> masked = faces_with (&disc);
  for (int face = 0; face < 5; face++)
    EXPECT_TRUE (masked[size_t (face)] == plain[size_t (face)]) << face;
  // Without this check a mask that is ignored altogether would pass, as the other faces are equal
  // either way.
  EXPECT_FALSE (masked[5] == plain[5]);
  SAMPLER_IMAGE repaired;
  repaired.load_data_file (file ("results/tiles/2k/A_skybox5.jpg"));
  // The masked file has been loaded already; this run puts the plain face back under the same name
  // so that it can be loaded next. Swapping the two steps would compare the plain face with
  // itself.
  faces_with (nullptr);
  SAMPLER_IMAGE sampled;
  sampled.load_data_file (file ("results/tiles/2k/A_skybox5.jpg"));
  // Away from the disc's JPEG blocks the pixels are the same.
  for (LENGTH y = 0; y < 64; y++)
    for (LENGTH x = 0; x < 64; x++)
      if (x < 8 || x >= 56 || y < 8 || y >= 56) {
        // Compares the outer frame, 8 pixels wide or one JPEG block, well away from a disc in the
        // middle of the 64. The allowance of 2 covers what the encoder may shift near changed
        // blocks.
        for (LENGTH k = 0; k < 3; k++)
          ASSERT_LE (std::abs (int (repaired.get (x, y)[k]) - int (sampled.get (x, y)[k])), 2) << x << ", " << y;
      }
}

}  // namespace

namespace {

// Every file below `folder`, by its path there, with its bytes.
std::map<std::string, std::string> files_below (const std::string &folder) {
  std::map<std::string, std::string> ret;
  // Files directly inside a folder named images are the source panoramas put there by the test and
  // not output, so they are left out. Keys are relative to the folder, which lets runs in
  // different folders be compared.
  for (const auto &entry : fs::recursive_directory_iterator (folder))
    if (entry.is_regular_file () && entry.path ().parent_path ().filename () != "images")
      ret[fs::relative (entry.path (), folder).generic_string ()] = kovo_test::read_file (entry.path ().string ());
  return ret;
}

// A worker keeps its images from one panorama to the next: panoramas of
// other sizes, one after another on one worker (large, small, large again,
// then another size), give the bytes that each gives in a run of its own,
// for faces with copies, repaired bottom faces and cache faces alone.
TEST_F (PanoramaWriterTest, PanoramasOfOtherSizesGiveTheBytesOfRunsOfTheirOwn) {
  const BOTTOM_MASK mask = compute_bottom_mask (SIDE, SIDE / 5);
  FaceOutput masked = tiles ();
  masked.mBottomMask = &mask;
  const FaceOutput cache {
      .mMaps = &mMaps, .mSampleRow = &Pavix::spherical_sampler_row, .mFolder = "caches/skybox/", .mQuality = 90};
  const struct {
    const char *mName;
    FaceOutput mFaces;
    CopyOutput mCopies;
  } cases[] = {{"faces and copies", tiles (), copies (64, 16)},
               {"repaired bottom face", masked, copies (48, 24)},
               {"cache faces", cache, CopyOutput ()}};
  // The order matters: Q is smaller than P, so rows left over from P would show in its files, and
  // R and S then make the images grow again to an earlier size and to a new one.
  const std::vector<std::pair<std::string, LENGTH>> sizes = {{"P", 256}, {"Q", 96}, {"R", 256}, {"S", 200}};
  // Creates a complete working folder for the chosen panoramas and returns it with a table naming
  // them in the same order. The path ends in a slash because folder and file names are simply
  // appended to it.
  const auto working = [&] (const std::string &name, const std::vector<size_t> &panoramas) {
    const std::string ret = mFolder + name + "/";
    for (const char *folder : {"caches/images", "caches/skybox", "results/high", "results/low", "results/tiles/2k"})
      fs::create_directories (ret + folder);
    PANORAMA_TABLE table (LENGTH (panoramas.size ()));
    for (size_t i = 0; i < panoramas.size (); i++) {
      const auto &[uuid, width] = sizes[panoramas[i]];
      SAMPLER_IMAGE panorama;
      kovo_test::make_direction_panorama (panorama, width, width / 2);
      const std::string image = ret + "caches/images/" + uuid + ".jpg";
      Pavix::ImageProc::compute_image_save (panorama, Kovo::String<char> (image.c_str ()), 100);
      table[LENGTH (i)].mName = Kovo::String<char> (uuid.c_str ());
    }
    return std::make_pair (ret, table);
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.mName);
    // The first five letters, faces, repai and cache, differ between the cases, so no case finds
    // files of another in its folder.
    const std::string prefix = std::string (test_case.mName).substr (0, 5);
    const auto [together, table] = working (prefix + "_together", {0, 1, 2, 3});
    Kovo::BitSet<> every (table.length ());
    // Sets a bit for each of the four panoramas, so main-device coverage gives them all faces. The
    // coverage from tiles () was made for the fixture's table of two and has to be replaced.
    for (LENGTH i = 0; i < table.length (); i++)
      every.get (i) = true;
    FaceOutput faces = test_case.mFaces;
    faces.mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_FACES, every);
    // One worker takes all four in turn, which is what makes it reuse its images; with more, a
    // panorama might meet fresh ones.
    compute_write_panoramas (Kovo::String<char> (together.c_str ()), table, 1, faces, test_case.mCopies);
    std::map<std::string, std::string> alone;
    for (size_t i = 0; i < sizes.size (); i++) {
      const auto [folder, one] = working (prefix + "_alone" + std::to_string (i), {i});
      Kovo::BitSet<> main_device (1);
      main_device.get (0) = true;
      FaceOutput its_faces = test_case.mFaces;
      its_faces.mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_FACES, main_device);
      compute_write_panoramas (Kovo::String<char> (folder.c_str ()), one, 1, its_faces, test_case.mCopies);
      // File names carry the panorama's name, so the four runs share no key and merging drops
      // nothing.
      alone.merge (files_below (folder));
    }
    const std::map<std::string, std::string> written = files_below (together);
    // Four panoramas give 6 faces and 2 copies each, 32 files, or 24 when no copies are written.
    // The count also keeps two empty sets from passing as equal.
    EXPECT_EQ (written.size (), test_case.mCopies.mWritten ? 4u * 8u : 4u * 6u);
    EXPECT_TRUE (written == alone);
  }
}

}  // namespace
