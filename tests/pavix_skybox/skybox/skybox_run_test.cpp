// `pavix Skybox` on a generated sample project, as a user runs it, in each
// built layout: the files each writes, their sizes, and a manifest that
// names exactly the files written below results/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/tiled_outputs.h"
#include "tests/support/text.h"

namespace {

using kovo_test::json_key;

namespace fs = std::filesystem;
using BGR = Kovo::Array<unsigned char, Kovo::ARGC<3>>;

// Runs the sample generator and the host as programs of their own and looks only at what they
// leave in the sample folder. A test generates a project first, since that also fills mUuids and
// mMain, then runs the host, then compares the files and the manifest.
class SkyboxRunTest : public kovo_test::TempFolderTest {
 protected:
  // A fresh sample project of the layout, with small copies and cache faces.
  void generate (const std::string &layout) {
    // One test goes through several layouts in the same folder, and files left by the one before
    // would show up as unexpected output.
    fs::remove_all (path ("sample"));
    const kovo_test::RESULT generated = kovo_test::run (
        PAVIX_SAMPLE_PROJECT_PATH,
        {path ("sample"), "--points", "100", "--skybox-type", layout, "--panorama-width", "512"});
    ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
    // Written after the generator has run, so that these settings hold. The high copy becomes 256
    // x 128; the low copy is left out on purpose and keeps the default of its layout. The face
    // width of 64 matters only to layouts whose face side is not fixed.
    kovo_test::write_file (path ("sample/setting.xml"),
                           "<_Morlane><SkyboxProcess><" + layout +
                               "><mSkyboxImageWidth v=\"64\"/><mHighImageWidth v=\"256\"/><mHighImageHeight "
                               "v=\"128\"/></" + layout + "></SkyboxProcess></_Morlane>");
    read_standpoints ();
  }

  // The standpoints of the generated project, and which are of the main device.
  void read_standpoints () {
    const Kovo::JsonParser locations =
        Pavix::ConsistencyProc::load_json (file ("sample/caches/skybox.json")).child (json_key ("sweepLocations"));
    // Cleared because generate may run more than once in a test, and the entries of the last
    // project would otherwise pile up.
    mUuids.clear ();
    mMain.clear ();
    for (const Kovo::JsonParser &location : locations.child_array ()) {
      mUuids.push_back (kovo_test::text_of (location.child (json_key ("uuid")).value ()));
      // An entry without a subdevice reads as 0 and so counts as the main device, the same rule
      // the program follows.
      mMain.push_back (location.child (json_key ("subdevice")).value (__int64 (0)) == 0);
    }
    // Several tests use mUuids[0] and mUuids[1] directly, so the number of standpoints is fixed
    // here before they do.
    ASSERT_EQ (mUuids.size (), 4u);
  }

  // A good run means exit status 0, nothing on the error stream and the closing line on the
  // output.
  void run_host () const {
    const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
    ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
    EXPECT_EQ (host.mErr, "");
    EXPECT_NE (host.mOut.find ("all done"), std::string::npos);
  }

  // The files below a folder of the project, relative to it, sorted.
  std::set<std::string> files_below (const std::string &folder) const {
    // A folder that does not exist gives an empty set, the same as an empty one, so an expectation
    // of no files holds in both cases. Folders are not listed either; a test that cares about one
    // asks for it by name.
    std::set<std::string> ret;
    if (fs::exists (path ("sample/" + folder)))
      for (const auto &entry : fs::recursive_directory_iterator (path ("sample/" + folder)))
        if (entry.is_regular_file ())
          ret.insert (fs::relative (entry.path (), path ("sample/" + folder)).string ());
    return ret;
  }

  // The names in the manifest are relative to results/, which lets them be compared with
  // files_below ("results") as they are. A set hides a name listed twice.
  std::set<std::string> manifest () const {
    std::set<std::string> ret;
    const Kovo::JsonParser upload =
        Pavix::ConsistencyProc::load_json (file ("sample/caches/upload.part1.json")).child (json_key ("upload"));
    for (const Kovo::JsonParser &entry : upload.child_array ())
      ret.insert (kovo_test::text_of (entry.child (json_key ("file")).value ()));
    return ret;
  }

  // Despite its name, width () gives both sides, so element 0 is the width and element 1 the
  // height.
  Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> size_of (const std::string &name) const {
    Kovo::Image<BGR> image;
    image.load_data_file (file ("sample/" + name));
    return image.width ();
  }

  // Six names for each panorama, such as the folder, the uuid and "_skybox0.jpg". An empty folder
  // string gives names relative to the folder that holds the faces.
  std::set<std::string> faces (const std::string &folder, const bool &main_only) const {
    std::set<std::string> ret;
    for (std::size_t i = 0; i < mUuids.size (); i++)
      if (mMain[i] || !main_only)
        for (int face = 0; face < 6; face++)
          ret.insert (folder + mUuids[i] + "_skybox" + std::to_string (face) + ".jpg");
    return ret;
  }

  // High and low copies are made of every panorama, also of those not on the main device.
  std::set<std::string> copies () const {
    std::set<std::string> ret;
    for (const std::string &uuid : mUuids) {
      ret.insert ("high/" + uuid + ".jpg");
      ret.insert ("low/" + uuid + ".jpg");
    }
    return ret;
  }

  // The two lists run in step: mMain[i] belongs to the panorama mUuids[i], in the order of
  // sweepLocations.
  std::vector<std::string> mUuids;
  std::vector<bool> mMain;
};

TEST_F (SkyboxRunTest, EachLayoutWritesItsFilesAndListsThem) {
  // A null mTiles means that the layout writes no faces, and its side of 0 is then never compared.
  const struct {
    std::string mLayout;
    const char *mTiles;
    bool mCopies;
    Kovo::LENGTH mFaceSide;
  } layouts[] = {{"SKYBOX_V1", nullptr, true, 0},
                 {"SKYBOX_V7", "tiles/2k/", true, 2048},
                 {"SKYBOX_V9", "tiles/1k/", false, 1024},
                 {"SKYBOX_V10", "tiles/2k/", true, 2048}};
  for (const auto &layout : layouts) {
    SCOPED_TRACE (layout.mLayout);
    generate (layout.mLayout);
    run_host ();
    // The faces below results/ belong to the main device alone, unlike the copies added next.
    std::set<std::string> expected = layout.mTiles != nullptr ? faces (layout.mTiles, true) : std::set<std::string> ();
    if (layout.mCopies)
      for (const std::string &copy : copies ())
        expected.insert (copy);
    // The files and the manifest are each compared with the same set, so a file that is not listed
    // fails just as a listed file that is not there.
    EXPECT_EQ (files_below ("results"), expected);
    EXPECT_EQ (manifest (), expected);
    // Also asked of SKYBOX_V9, which makes the folder but puts no copy in it.
    EXPECT_TRUE (fs::is_directory (path ("sample/results/high")));
    if (layout.mCopies) {
      EXPECT_EQ (size_of ("results/high/" + mUuids[1] + ".jpg"), (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {256, 128}));
      // No low width is set in generate, so the defaults apply: 1024 for SKYBOX_V1 and 512 for the
      // other layouts with copies.
      EXPECT_EQ (size_of ("results/low/" + mUuids[1] + ".jpg")[0], layout.mLayout == "SKYBOX_V1" ? 1024 : 512);
    }
    if (layout.mTiles != nullptr) {
      EXPECT_EQ (size_of ("results/" + *faces (layout.mTiles, true).begin ())[0], layout.mFaceSide);
    }
  }
}

TEST_F (SkyboxRunTest, TheCacheLayoutWritesTheFacesOfEveryPanoramaAndNoManifest) {
  generate ("SKYBOX_V2");
  run_host ();
  // All four panoramas count here, which makes 4 * 6 = 24 faces.
  EXPECT_EQ (files_below ("caches/skybox"), faces ("", false));
  // The cache faces do follow mSkyboxImageWidth, here the 64 that generate writes.
  EXPECT_EQ (size_of ("caches/skybox/" + *faces ("", false).begin ())[0], 64);
  EXPECT_FALSE (fs::exists (path ("sample/caches/upload.part1.json")));
  EXPECT_TRUE (files_below ("results").empty ());
}

}  // namespace

namespace {

// The cache faces of SKYBOX_V2 rebuilt into panoramas by SKYBOX_V3, in the
// same project: one per main-device panorama, listed in the manifest, and
// close to the panorama the faces came from.
TEST_F (SkyboxRunTest, RebuiltPanoramasComeBackFromTheCacheFaces) {
  generate ("SKYBOX_V2");
  // Both variants are given a face side of 256, since SKYBOX_V3 reads the faces that SKYBOX_V2
  // writes. The rebuilt size of 512 x 256 equals that of the source, so the two can be compared
  // pixel by pixel, and a quality of 95 keeps the loss from JPEG small.
  kovo_test::write_file (path ("sample/setting.xml"),
                         "<_Morlane><SkyboxProcess><SKYBOX_V2><mSkyboxImageWidth v=\"256\"/></SKYBOX_V2><SKYBOX_V3>"
                         "<mSkyboxImageWidth v=\"256\"/><mPanoramaImageWidth v=\"512\"/><mPanoramaImageHeight "
                         "v=\"256\"/><mPanoramaImageCompress v=\"95\"/></SKYBOX_V3></SkyboxProcess></_Morlane>");
  run_host ();
  // Only the variant changes; the faces of the first run stay in caches/skybox as the input of the
  // second.
  kovo_test::write_file (path ("sample/data.json"), "{\"skybox_type\": \"SKYBOX_V3\"}");
  run_host ();
  std::set<std::string> expected;
  for (std::size_t i = 0; i < mUuids.size (); i++)
    if (mMain[i])
      expected.insert ("images/" + mUuids[i] + ".jpg");
  EXPECT_EQ (files_below ("results"), expected);
  EXPECT_EQ (manifest (), expected);
  Kovo::Image<BGR> source;
  // The first panorama has to be one of the main device, because no other is rebuilt.
  source.load_data_file (file ("sample/caches/images/" + mUuids[0] + ".jpg"));
  Kovo::Image<BGR> rebuilt;
  rebuilt.load_data_file (file ("sample/results/images/" + mUuids[0] + ".jpg"));
  ASSERT_EQ (rebuilt.width (), (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {512, 256}));
  // Away from the edges of the room's flat colours most pixels agree closely.
  int close = 0;
  for (Kovo::LENGTH y = 0; y < 256; y++)
    for (Kovo::LENGTH x = 0; x < 512; x++) {
      // A pixel is as far off as its worst channel, so one wrong channel is enough to count it
      // out.
      int difference = 0;
      for (int k = 0; k < 3; k++)
        difference = std::max (difference, std::abs (int (source.get (x, y)[k]) - int (rebuilt.get (x, y)[k])));
      close += difference <= 16 ? 1 : 0;
    }
  // The product is worked out in whole numbers: 131072 * 9 / 10 = 117964, and more pixels than
  // that must agree.
  EXPECT_GT (close, 512 * 256 * 9 / 10);
}

}  // namespace

namespace {

// The customer cache: suffixed faces and the high copy of each main-device
// panorama, nothing below results/, and a manifest that lists nothing.
TEST_F (SkyboxRunTest, TheCustomerCacheHoldsTheMainPanoramasAlone) {
  generate ("SKYBOX_V8");
  run_host ();
  std::set<std::string> faces;
  std::set<std::string> copies;
  // Neither the faces nor the copies of other panoramas may appear, as both sets are compared
  // whole.
  for (std::size_t i = 0; i < mUuids.size (); i++)
    if (mMain[i]) {
      // The faces are named by a suffix here and not by a number from 0 to 5.
      for (const char *suffix : {"_u", "_r", "_f", "_l", "_b", "_d"})
        faces.insert (mUuids[i] + suffix + ".jpg");
      copies.insert (mUuids[i] + ".jpg");
    }
  EXPECT_EQ (files_below ("caches/ovt/PanoramaTileImages"), faces);
  EXPECT_EQ (files_below ("caches/ovt/PanoramaImages"), copies);
  // The sizes come from the settings of generate, 64 for a face and 256 x 128 for a copy, and not
  // from the much larger defaults.
  EXPECT_EQ (size_of ("caches/ovt/PanoramaTileImages/" + *faces.begin ())[0], 64);
  EXPECT_EQ (size_of ("caches/ovt/PanoramaImages/" + *copies.begin ()),
             (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {256, 128}));
  EXPECT_TRUE (files_below ("results").empty ());
  // The manifest is written even with nothing to list, unlike for SKYBOX_V2, which writes none.
  // The bytes are compared exactly, with the line ends of carriage return and line feed and the
  // tab.
  EXPECT_EQ (bytes_of ("sample/caches/upload.part1.json"), "{\r\n\t\"upload\":[]\r\n}");
}

}  // namespace

namespace {

// The share of pixels of two images of one size whose channels all differ by
// at most the tolerance.
double share_close (const Kovo::Image<BGR> &a, const Kovo::Image<BGR> &b, const int &tolerance) {
  // An EXPECT because GoogleTest allows its ASSERT macros only in functions that return nothing.
  EXPECT_EQ (a.width (), b.width ());
  const auto size = a.width ();
  Kovo::LENGTH close = 0;
  for (Kovo::LENGTH y = 0; y < size[1]; y++)
    for (Kovo::LENGTH x = 0; x < size[0]; x++) {
      int difference = 0;
      for (int k = 0; k < 3; k++)
        difference = std::max (difference, std::abs (int (a.get (x, y)[k]) - int (b.get (x, y)[k])));
      close += difference <= tolerance ? 1 : 0;
    }
  // For 512 x 256 images, 120000 close pixels of 131072 give about 0.916, just enough for a limit
  // of 0.9.
  return double (close) / double (size[0] * size[1]);
}

// Faces ray-cast by the generator, which nobody sampled: SKYBOX_V3 rebuilds
// the panoramas from them without SKYBOX_V2, and SKYBOX_V2's faces sampled
// from the panoramas show what they show, face by face.
TEST_F (SkyboxRunTest, RayCastFacesAgreeWithSampledOnesAndRebuildThePanoramas) {
  fs::remove_all (path ("sample"));
  // The option --skybox-faces makes the generator leave faces of side 128 in caches/skybox, where
  // SKYBOX_V3 looks for them, so no run of SKYBOX_V2 has to come first.
  const kovo_test::RESULT generated =
      kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100", "--skybox-type", "SKYBOX_V3",
                                                  "--panorama-width", "512", "--skybox-faces", "128"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  read_standpoints ();
  // The side of 128 equals that of the generated faces in both elements: SKYBOX_V3 has to read
  // them, and the faces SKYBOX_V2 writes later are compared with them pixel by pixel.
  kovo_test::write_file (path ("sample/setting.xml"),
                         "<_Morlane><SkyboxProcess><SKYBOX_V2><mSkyboxImageWidth v=\"128\"/><mSkyboxImageCompress "
                         "v=\"95\"/></SKYBOX_V2><SKYBOX_V3><mSkyboxImageWidth v=\"128\"/><mPanoramaImageWidth "
                         "v=\"512\"/><mPanoramaImageHeight v=\"256\"/><mPanoramaImageCompress v=\"95\"/></SKYBOX_V3>"
                         "</SkyboxProcess></_Morlane>");
  run_host ();
  for (std::size_t i = 0; i < mUuids.size (); i++) {
    const std::string name = "images/" + mUuids[i] + ".jpg";
    // Checks both ways: a main-device panorama must have been rebuilt, and any other must not.
    ASSERT_EQ (fs::exists (path ("sample/results/" + name)), bool (mMain[i])) << name;
    if (!mMain[i])
      continue;
    Kovo::Image<BGR> source;
    source.load_data_file (file ("sample/caches/" + name));
    Kovo::Image<BGR> rebuilt;
    rebuilt.load_data_file (file ("sample/results/" + name));
    EXPECT_GT (share_close (source, rebuilt, 16), 0.9) << name;
  }

  // The generated faces move out of the project before SKYBOX_V2 writes files of the same names,
  // so both sets are there to compare.
  fs::rename (path ("sample/caches/skybox"), path ("cast"));
  kovo_test::write_file (path ("sample/data.json"), "{\"skybox_type\": \"SKYBOX_V2\"}");
  run_host ();
  // Every panorama is compared, since SKYBOX_V2 does not keep to the main device.
  for (const std::string &uuid : mUuids)
    for (int face = 0; face < 6; face++) {
      const std::string name = uuid + "_skybox" + std::to_string (face) + ".jpg";
      Kovo::Image<BGR> cast;
      cast.load_data_file (file ("cast/" + name));
      Kovo::Image<BGR> sampled;
      sampled.load_data_file (file ("sample/caches/skybox/" + name));
      // The checker's edges blur apart at this size.
      EXPECT_GT (share_close (cast, sampled, 16), 0.8) << name;
    }
}

}  // namespace

namespace {

using SIZE = Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>>;

// A tiled layout: its tile levels, whether it writes the high and low
// copies, and how many files each panorama gets below results/.
struct TILED_LAYOUT {
  std::string mLayout;
  // The 4k level above the 2k one, for the main-device panoramas.
  bool mFourKilo;
  bool mCopies;
  // Tiles are 512 on a side. The 2k level has 4 * 4 tiles on each of 6 faces, 96 in all, the 1k
  // level 2 * 2 * 6 = 24 and the 512 level 6, together 126. The two copies, where written, make it
  // 128.
  std::size_t mMainFiles;
  // Other panoramas get no 2k level: 24 + 6 = 30 files, or 32 with the two copies.
  std::size_t mOtherFiles;
};

std::set<std::string> pyramid_files_of (const TILED_LAYOUT &layout, const std::string &uuid, const bool &main) {
  return kovo_test::pyramid_files (uuid, main, layout.mFourKilo, layout.mCopies);
}

// The files of a set whose path names the panorama.
std::set<std::string> of_panorama (const std::set<std::string> &files, const std::string &uuid) {
  // The uuid may be a folder, as in tiles/, or the file name itself, as in high/, so it is looked
  // for anywhere in the path. The counts are right as long as no uuid is part of another.
  std::set<std::string> ret;
  for (const std::string &name : files)
    if (name.find (uuid) != std::string::npos)
      ret.insert (name);
  return ret;
}

// Adds projects whose settings hold the worker count alone, so that the default copy sizes and
// qualities are used.
class TiledRunTest : public SkyboxRunTest {
 protected:
  // A fresh sample project of the layout on 1024 x 512 panoramas (the face
  // sides are fixed), default settings but the worker count.
  void generate_tiled (const std::string &layout, const int &threads) {
    fs::remove_all (path ("sample"));
    const kovo_test::RESULT generated = kovo_test::run (
        PAVIX_SAMPLE_PROJECT_PATH,
        {path ("sample"), "--points", "100", "--skybox-type", layout, "--panorama-width", "1024"});
    ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
    // With one worker the panoramas are done one after the other, which the test of a missing
    // panorama relies on.
    kovo_test::write_file (path ("sample/setting.xml"), "<_Morlane><SkyboxProcess><" + layout +
                                                            "><mThreadConcurrency v=\"" + std::to_string (threads) +
                                                            "\"/></" + layout + "></SkyboxProcess></_Morlane>");
    read_standpoints ();
  }

  // The manifest's file names in its order, each once.
  std::vector<std::string> manifest_entries () const {
    // A list and not a set, so that a name entered twice is still seen twice.
    std::vector<std::string> ret;
    const Kovo::JsonParser upload =
        Pavix::ConsistencyProc::load_json (file ("sample/caches/upload.part1.json")).child (json_key ("upload"));
    for (const Kovo::JsonParser &entry : upload.child_array ())
      ret.push_back (kovo_test::text_of (entry.child (json_key ("file")).value ()));
    return ret;
  }
};

TEST_F (TiledRunTest, EachPanoramaGetsItsTilePyramidAndTheManifestListsIt) {
  const TILED_LAYOUT layouts[] = {{"SKYBOX_V4", false, false, 126, 30}, {"SKYBOX_V13", false, true, 128, 32}};
  const SIZE tile_side {512, 512};
  for (const TILED_LAYOUT &layout : layouts) {
    SCOPED_TRACE (layout.mLayout);
    generate_tiled (layout.mLayout, 2);
    // Run here directly because the text of the output is needed for the order of the steps, which
    // run_host does not hand back.
    const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
    ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
    EXPECT_EQ (host.mErr, "");
    EXPECT_TRUE (kovo_test::in_order (host.mOut, {"ACT_mWorkingPath", "CON_mSkyboxImageSampler", "ACT_mResultsImage",
                                       "ACT_mUploadPart1Json", "all done"}));

    const std::set<std::string> written = files_below ("results");
    std::set<std::string> expected;
    for (std::size_t i = 0; i < mUuids.size (); i++) {
      SCOPED_TRACE (mUuids[i]);
      const std::set<std::string> own = pyramid_files_of (layout, mUuids[i], mMain[i]);
      // The counts are written out in the table by hand and so also check the names that
      // pyramid_files builds.
      EXPECT_EQ (of_panorama (written, mUuids[i]).size (), mMain[i] ? layout.mMainFiles : layout.mOtherFiles);
      expected.insert (own.begin (), own.end ());
    }
    EXPECT_TRUE (kovo_test::same_names (written, expected));
    const std::vector<std::string> listed = manifest_entries ();
    EXPECT_TRUE (kovo_test::same_names (std::set<std::string> (listed.begin (), listed.end ()), written));
    // The sets compared just before would hide a repeated name; equal lengths then rule one out.
    EXPECT_EQ (listed.size (), written.size ()) << "a file listed twice";

    // One tile of each level, of a main-device panorama and of another.
    ASSERT_TRUE (mMain[0] && !mMain[1]);
    // The 2k tile is the last of its face: four tiles a side are numbered 0 to 3. Each level is
    // cut into tiles of the same side, so all three have the same size.
    for (const char *tile : {"2k_face5_3_3.jpg", "1k_face2_1_0.jpg", "512_face0_0_0.jpg"})
      EXPECT_EQ (size_of ("results/tiles/" + mUuids[0] + "/" + tile), tile_side) << tile;
    EXPECT_EQ (size_of ("results/tiles/" + mUuids[1] + "/1k_face4_0_1.jpg"), tile_side);
    if (layout.mCopies) {
      // The default high size, larger than the 1024 x 512 source, so the copy is scaled up to it.
      EXPECT_EQ (size_of ("results/high/" + mUuids[1] + ".jpg"), (SIZE {4096, 2048}));
      EXPECT_EQ (size_of ("results/low/" + mUuids[0] + ".jpg"), (SIZE {512, 256}));
    }
  }
}

// A panorama whose image is gone stops the run: the host says why, the
// pyramids written before it stay whole, and the manifest is not replaced.
TEST_F (TiledRunTest, AMissingPanoramaFailsBeforeTheManifest) {
  const TILED_LAYOUT layout {"SKYBOX_V4", false, false, 126, 30};
  // One worker finishes the first panorama before it comes to the second, whose image is missing;
  // with more, the files present at the failure could vary.
  generate_tiled (layout.mLayout, 1);
  // A marker in place of an earlier manifest, which must still be there after the failed run.
  kovo_test::write_file (path ("sample/caches/upload.part1.json"), "old");
  const std::string missing = "caches/images/" + mUuids[1] + ".jpg";
  ASSERT_TRUE (fs::remove (path ("sample/" + missing)));
  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
  EXPECT_EQ (host.mStatus, 1) << host.mErr << host.mOut;
  // The error text has to name both the failed condition and the path of the missing image.
  EXPECT_NE (host.mErr.find ("!rax.empty ()"), std::string::npos) << host.mErr;
  EXPECT_NE (host.mErr.find (missing), std::string::npos) << host.mErr;
  // The step that writes the manifest must not even have been announced.
  EXPECT_EQ (host.mOut.find ("ACT_mUploadPart1Json"), std::string::npos) << host.mOut;
  EXPECT_EQ (bytes_of ("sample/caches/upload.part1.json"), "old");

  const std::set<std::string> written = files_below ("results");
  const std::set<std::string> first = of_panorama (written, mUuids[0]);
  EXPECT_EQ (first.size (), mMain[0] ? layout.mMainFiles : layout.mOtherFiles);
  EXPECT_TRUE (kovo_test::same_names (first, pyramid_files_of (layout, mUuids[0], mMain[0])));
  // Loading each tile shows that it is a complete image and not merely a name on the disk.
  for (const std::string &name : first) {
    Kovo::Image<BGR> tile;
    tile.load_data_file (file ("sample/results/" + name));
    EXPECT_EQ (tile.width (), (SIZE {512, 512})) << name;
  }
  // Nothing at all is left for the panorama that failed, not even a part of its pyramid.
  EXPECT_TRUE (of_panorama (written, mUuids[1]).empty ());
}

}  // namespace
