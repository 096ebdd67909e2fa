// One build time per build: the banner of every process and the host's
// --version name the same one. The processes print their banners from
// objects of their own (EasyFreeSpace and ImageROI18 from the module's,
// each Skybox variant from one of the processes' library), so this runs
// processes of both kinds on a generated sample project.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

const std::string HOST = PAVIX_HOST_PATH;
const std::string GENERATOR = PAVIX_SAMPLE_PROJECT_PATH;

constexpr char BUILD_TIME_MARK[] = "BUILD-TIME = ";

// What follows "BUILD-TIME = " on each line of the text that starts with it.
std::vector<std::string> banner_build_times (const std::string &text) {
  std::vector<std::string> ret;
  std::istringstream in (text);
  std::string line;
  while (std::getline (in, line))
    if (line.rfind (BUILD_TIME_MARK, 0) == 0)
      ret.push_back (line.substr (sizeof (BUILD_TIME_MARK) - 1));
  return ret;
}

class HostBuildTimeTest : public kovo_test::TempFolderTest {};

TEST_F (HostBuildTimeTest, EveryBannerNamesTheBuildTimeOfVersion) {
  const kovo_test::RESULT version = kovo_test::run (HOST, {"--version"});
  ASSERT_EQ (version.mStatus, 0) << version.mErr;
  // "libPavix_Skybox.so 0.1.0, built Jun 17 2024 12:06:19".
  const std::string built = ", built ";
  const std::size_t at = version.mOut.find (built);
  ASSERT_NE (at, std::string::npos) << version.mOut;
  ASSERT_EQ (version.mOut.back (), '\n') << version.mOut;
  const std::size_t from = at + built.size ();
  const std::string build_time = version.mOut.substr (from, version.mOut.size () - 1 - from);

  const std::string project = path ("project");
  const kovo_test::RESULT generated =
      kovo_test::run (GENERATOR, {project, "--points", "2000", "--panorama-width", "64", "--depthmap-width", "32",
                                  "--skybox-faces", "32"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  const struct {
    const char *mProcess;
    // The skybox_type of data.json, for Skybox.
    const char *mSkyboxType;
  } CASES[] = {
      {"EasyFreeSpace", ""},
      {"ImageROI18", ""},
      {"Skybox", "SKYBOX_V1"},
      {"Skybox", "SKYBOX_V5"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (std::string (c.mProcess) + " " + c.mSkyboxType);
    if (c.mSkyboxType[0] != 0)
      kovo_test::write_file (project + "/data.json", std::string ("{\"skybox_type\": \"") + c.mSkyboxType + "\"}\n");
    const kovo_test::RESULT result = kovo_test::run (HOST, {c.mProcess, project});
    ASSERT_EQ (result.mStatus, 0) << result.mErr;
    EXPECT_EQ (banner_build_times (result.mOut), std::vector<std::string> {build_time}) << result.mOut;
  }
}

}  // namespace
