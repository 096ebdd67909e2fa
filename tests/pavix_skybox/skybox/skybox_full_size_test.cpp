// `pavix Skybox` at full size, once: SKYBOX_V6, whose faces are fixed at
// 4096 pixels (1.5 GiB of maps), on generated 2048 x 1024 panoramas with two
// worker threads, writes every face at its size and a manifest of them; the
// tiled layouts with a 4k level write the tile pyramid of every panorama.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/tiled_outputs.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using BGR = Kovo::Array<unsigned char, Kovo::ARGC<3>>;

class SkyboxFullSizeTest : public kovo_test::TempFolderTest {};

TEST_F (SkyboxFullSizeTest, FourKiloPixelFacesOfTheMainPanoramas) {
  const kovo_test::RESULT generated = kovo_test::run (
      PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100", "--skybox-type", "SKYBOX_V6"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  kovo_test::write_file (path ("sample/setting.xml"),
                         "<_Morlane><SkyboxProcess><SKYBOX_V6><mThreadConcurrency v=\"2\"/></SKYBOX_V6>"
                         "</SkyboxProcess></_Morlane>");
  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
  int faces = 0;
  for (const auto &entry : fs::directory_iterator (path ("sample/results/tiles/4k"))) {
    Kovo::Image<BGR> face;
    face.load_data_file (Kovo::String<char> (entry.path ().c_str ()));
    EXPECT_EQ (face.width (), (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {4096, 4096})) << entry.path ();
    faces++;
  }
  // Two of the four standpoints are of the main device.
  EXPECT_EQ (faces, 12);
  EXPECT_EQ (std::distance (fs::directory_iterator (path ("sample/results/low")), fs::directory_iterator ()), 4);
  EXPECT_TRUE (fs::exists (path ("sample/caches/upload.part1.json")));
}

// SKYBOX_V11: SKYBOX_V6's faces and copies, then a depth image of every
// panorama from the generator's depth maps, resized to 2048 x 1024; the
// manifest lists what SKYBOX_V6's lists.
TEST_F (SkyboxFullSizeTest, DepthImagesAfterTheFourKiloPixelFaces) {
  const kovo_test::RESULT generated =
      kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100", "--skybox-type", "SKYBOX_V11",
                                                  "--depthmap-width", "512"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  kovo_test::write_file (path ("sample/setting.xml"),
                         "<_Morlane><SkyboxProcess><SKYBOX_V11><mThreadConcurrency v=\"2\"/></SKYBOX_V11><SKYBOX_V6>"
                         "<mThreadConcurrency v=\"2\"/></SKYBOX_V6></SkyboxProcess></_Morlane>");
  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
  EXPECT_LT (host.mOut.find ("ACT_mResultsImage"), host.mOut.find ("ACT_mResultsLaserImage"));
  EXPECT_LT (host.mOut.find ("ACT_mResultsLaserImage"), host.mOut.find ("ACT_mUploadPart1Json"));
  int depth_images = 0;
  for (const auto &entry : fs::directory_iterator (path ("sample/results/laserData/depthmap"))) {
    Kovo::Image<BGR> image;
    image.load_data_file (Kovo::String<char> (entry.path ().c_str ()));
    EXPECT_EQ (image.width (), (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {2048, 1024})) << entry.path ();
    depth_images++;
  }
  EXPECT_EQ (depth_images, 4);
  const std::string manifest = bytes_of ("sample/caches/upload.part1.json");

  // A missing depth map fails after the faces, before the manifest.
  const fs::path missing = *fs::directory_iterator (path ("sample/caches/depthmap_web"));
  fs::remove (missing);
  kovo_test::write_file (path ("sample/caches/upload.part1.json"), "earlier");
  fs::remove_all (path ("sample/results/tiles/4k"));
  const kovo_test::RESULT failed = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
  EXPECT_NE (failed.mStatus, 0);
  EXPECT_NE (failed.mErr.find ("!rax.empty ()"), std::string::npos) << failed.mErr;
  EXPECT_EQ (bytes_of ("sample/caches/upload.part1.json"), "earlier");
  EXPECT_EQ (std::distance (fs::directory_iterator (path ("sample/results/tiles/4k")), fs::directory_iterator ()), 12);
  kovo_test::write_file (path ("sample/data.json"), "{\"skybox_type\": \"SKYBOX_V6\"}");
  const kovo_test::RESULT v6 = kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
  ASSERT_EQ (v6.mStatus, 0) << v6.mErr << v6.mOut;
  EXPECT_EQ (bytes_of ("sample/caches/upload.part1.json"), manifest);
}

}  // namespace

namespace {

using kovo_test::json_key;
using SIZE = Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>>;

// The tiled layouts at full size on generated 2048 x 1024 panoramas, two
// worker threads.
class TiledFullSizeTest : public kovo_test::TempFolderTest {
 protected:
  void generate (const std::string &layout) {
    const kovo_test::RESULT generated =
        kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100", "--skybox-type", layout,
                                                    "--depthmap-width", "512"});
    ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
    const Kovo::JsonParser locations =
        Pavix::ConsistencyProc::load_json (file ("sample/caches/skybox.json")).child (json_key ("sweepLocations"));
    for (const Kovo::JsonParser &location : locations.child_array ()) {
      mUuids.push_back (kovo_test::text_of (location.child (json_key ("uuid")).value ()));
      mMain.push_back (location.child (json_key ("subdevice")).value (__int64 (0)) == 0);
    }
    ASSERT_EQ (mUuids.size (), 4u);
    ASSERT_TRUE (mMain[0] && !mMain[1]);
  }

  // The project runs the layout with two workers.
  kovo_test::RESULT run_host (const std::string &layout) const {
    kovo_test::write_file (path ("sample/data.json"), "{\"skybox_type\": \"" + layout + "\"}");
    kovo_test::write_file (path ("sample/setting.xml"), "<_Morlane><SkyboxProcess><" + layout +
                                                            "><mThreadConcurrency v=\"2\"/></" + layout +
                                                            "></SkyboxProcess></_Morlane>");
    return kovo_test::run (PAVIX_HOST_PATH, {"Skybox", path ("sample")});
  }

  // The files below results/, relative to it.
  std::set<std::string> results () const {
    std::set<std::string> ret;
    for (const auto &entry : fs::recursive_directory_iterator (path ("sample/results")))
      if (entry.is_regular_file ())
        ret.insert (fs::relative (entry.path (), path ("sample/results")).string ());
    return ret;
  }

  // The manifest's file names in its order.
  std::vector<std::string> manifest () const {
    std::vector<std::string> ret;
    const Kovo::JsonParser upload =
        Pavix::ConsistencyProc::load_json (file ("sample/caches/upload.part1.json")).child (json_key ("upload"));
    for (const Kovo::JsonParser &entry : upload.child_array ())
      ret.push_back (kovo_test::text_of (entry.child (json_key ("file")).value ()));
    return ret;
  }

  SIZE size_of (const std::string &name) const {
    Kovo::Image<BGR> image;
    image.load_data_file (file ("sample/results/" + name));
    return image.width ();
  }

  // The pyramids of every panorama are the files below results/ and the
  // manifest's, each listed once; the counts per panorama; one tile of each
  // level at 512 x 512.
  void expect_pyramids (const bool &copies) const {
    const std::set<std::string> written = results ();
    std::set<std::string> expected;
    for (std::size_t i = 0; i < mUuids.size (); i++) {
      const std::set<std::string> own = kovo_test::pyramid_files (mUuids[i], mMain[i], true, copies);
      const auto of_panorama = [&] (const std::string &name) { return name.find (mUuids[i]) != name.npos; };
      const std::size_t count = std::size_t (std::count_if (written.begin (), written.end (), of_panorama));
      EXPECT_EQ (count, mMain[i] ? (copies ? 512u : 510u) : (copies ? 32u : 30u)) << mUuids[i];
      expected.insert (own.begin (), own.end ());
    }
    EXPECT_TRUE (kovo_test::same_names (written, expected));
    const std::vector<std::string> listed = manifest ();
    EXPECT_TRUE (kovo_test::same_names (std::set<std::string> (listed.begin (), listed.end ()), written));
    EXPECT_EQ (listed.size (), written.size ()) << "a file listed twice";
    for (const char *tile : {"4k_face1_7_7.jpg", "2k_face3_0_3.jpg", "1k_face5_1_1.jpg", "512_face0_0_0.jpg"})
      EXPECT_EQ (size_of ("tiles/" + mUuids[0] + "/" + tile), (SIZE {512, 512})) << tile;
    EXPECT_EQ (size_of ("tiles/" + mUuids[1] + "/1k_face2_0_1.jpg"), (SIZE {512, 512}));
  }

  std::vector<std::string> mUuids;
  std::vector<bool> mMain;
};

TEST_F (TiledFullSizeTest, FourKiloPixelTilesOfTheMainPanoramas) {
  generate ("SKYBOX_V12");
  const kovo_test::RESULT host = run_host ("SKYBOX_V12");
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
  expect_pyramids (false);
}

// SKYBOX_V14's pyramids with the high and low copies; SKYBOX_V15 in the same
// project writes them again, then the depth image of every panorama from the
// generator's depth maps, resized to 2048 x 1024 and left out of the
// manifest, which is SKYBOX_V14's to the byte.
TEST_F (TiledFullSizeTest, DepthImagesAfterTheFourKiloPixelPyramids) {
  generate ("SKYBOX_V14");
  const kovo_test::RESULT v14 = run_host ("SKYBOX_V14");
  ASSERT_EQ (v14.mStatus, 0) << v14.mErr << v14.mOut;
  expect_pyramids (true);
  EXPECT_EQ (size_of ("high/" + mUuids[1] + ".jpg"), (SIZE {4096, 2048}));
  EXPECT_EQ (size_of ("low/" + mUuids[0] + ".jpg"), (SIZE {512, 256}));
  const std::set<std::string> pyramids = results ();
  const std::string listed = bytes_of ("sample/caches/upload.part1.json");

  fs::remove_all (path ("sample/results"));
  const kovo_test::RESULT v15 = run_host ("SKYBOX_V15");
  ASSERT_EQ (v15.mStatus, 0) << v15.mErr << v15.mOut;
  EXPECT_TRUE (kovo_test::in_order (v15.mOut, {"ACT_mResultsImage", "ACT_mResultsLaserImage", "ACT_mUploadPart1Json"}));
  EXPECT_EQ (bytes_of ("sample/caches/upload.part1.json"), listed);
  std::set<std::string> expected = pyramids;
  for (const std::string &uuid : mUuids) {
    const std::string name = "laserData/depthmap/" + uuid + ".png";
    expected.insert (name);
    EXPECT_EQ (size_of (name), (SIZE {2048, 1024})) << name;
    // The PNG header: 8 bits per sample, colour type 2 (three channels).
    const std::string bytes = bytes_of ("sample/results/" + name);
    ASSERT_GT (bytes.size (), 26u) << name;
    EXPECT_EQ (int (bytes[24]), 8) << name;
    EXPECT_EQ (int (bytes[25]), 2) << name;
  }
  EXPECT_TRUE (kovo_test::same_names (results (), expected));
}

}  // namespace
