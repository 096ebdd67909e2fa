// `pavix Skybox` at full size, once: SKYBOX_V6, whose faces are fixed at
// 4096 pixels (1.5 GiB of maps), on generated 2048 x 1024 panoramas with two
// worker threads, writes every face at its size and a manifest of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kovo/image/image.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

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
