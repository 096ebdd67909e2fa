// A Skybox run whose settings size its maps, or the images its jobs hold on
// all workers, beyond what the machine has left is refused with
// "skybox_fits_in_memory" before the maps are made and the jobs start; the
// sample project's ordinary sizes still run. The suite runs under an
// address-space limit (see CMakeLists.txt), so a size that escaped the check
// fails in the allocator at once instead of taking the machine's memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kovo/core/exception.h"
#include "pavix_common/memory_budget.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/process_outcome.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr double GIB = 1073741824.0;

class SkyboxMemoryTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    const kovo_test::RESULT generated = kovo_test::run (
        PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100", "--panorama-width", "512",
                                    "--depthmap-width", "256", "--skybox-faces", "64"});
    ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  }

  // The condition of the failure that ends a run of the layout with the
  // settings given as elements, or "runs".
  std::string run (const std::string &layout, const std::string &settings) const {
    kovo_test::write_file (path ("sample/data.json"), "{\"skybox_type\": \"" + layout + "\"}");
    kovo_test::write_file (path ("sample/setting.xml"), "<_Morlane><SkyboxProcess><" + layout + ">" + settings +
                                                            "</" + layout + "></SkyboxProcess></_Morlane>");
    return kovo_test::condition_of_run (&Pavix::create_SkyboxProcess, path ("sample"), "runs");
  }
};

TEST_F (SkyboxMemoryTest, SizesBeyondTheMachineAreRefusedBeforeTheMaps) {
  // Images that the image layer could make one by one, but not on four
  // workers at once.
  const std::string high = "<mHighImageWidth v=\"24000\"/><mHighImageHeight v=\"12000\"/>";
  const std::string depth = "<mDepthmapImageWidth v=\"24000\"/><mDepthmapImageHeight v=\"12000\"/>";
  constexpr double HIGH = 4 * 24000.0 * 12000 * 6;
  constexpr double DEPTH = 4 * 24000.0 * 12000 * 5;
  const struct {
    const char *mLayout;
    std::string mSettings;
    double mBytes;
  } CASES[] = {
      // 13.8 GB and 0.9 TB of face maps.
      {"SKYBOX_V2", "<mSkyboxImageWidth v=\"12000\"/>", 6 * 12000.0 * 12000 * 16},
      {"SKYBOX_V2", "<mSkyboxImageWidth v=\"100000\"/>", 6 * 1e10 * 16},
      {"SKYBOX_V8", "<mSkyboxImageWidth v=\"12000\"/>", 6 * 12000.0 * 12000 * 16},
      // 19 GB of the rebuilt panorama's map.
      {"SKYBOX_V3", "<mPanoramaImageWidth v=\"40000\"/><mPanoramaImageHeight v=\"20000\"/>", 40000.0 * 20000 * 24},
      // A panorama and its high copy of 0.86 GB each on each of four workers.
      {"SKYBOX_V1", high, HIGH},
      {"SKYBOX_V6", high, HIGH},
      {"SKYBOX_V7", high, HIGH},
      {"SKYBOX_V10", high, HIGH},
      {"SKYBOX_V11", high, HIGH},
      {"SKYBOX_V13", high, HIGH},
      {"SKYBOX_V14", high, HIGH},
      {"SKYBOX_V15", high, HIGH},
      // A depth image of 1.4 GB on each of four workers.
      {"SKYBOX_V11", depth, DEPTH},
      {"SKYBOX_V15", depth, DEPTH},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (std::string (c.mLayout) + " " + c.mSettings);
    // A case proves its refusal only where the machine could not give it.
    if (double (Pavix::MemoryBudget::available ()) >= c.mBytes)
      continue;
    EXPECT_EQ (run (c.mLayout, "<mThreadConcurrency v=\"4\"/>" + c.mSettings), "skybox_fits_in_memory");
    EXPECT_FALSE (fs::exists (path ("sample/caches/upload.part1.json")));
  }
}

// The sample project at the layouts' own sizes, on every worker the machine has.
TEST_F (SkyboxMemoryTest, TheOrdinarySizesRun) {
  if (double (Pavix::MemoryBudget::available ()) < 2 * GIB)
    GTEST_SKIP () << "this machine has too little memory left";
  for (const char *layout : {"SKYBOX_V2", "SKYBOX_V7"}) {
    SCOPED_TRACE (layout);
    EXPECT_EQ (run (layout, ""), "runs");
  }
}

}  // namespace
