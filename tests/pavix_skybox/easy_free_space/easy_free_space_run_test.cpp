// `pavix EasyFreeSpace` on a generated sample project, as a user runs it.

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

class EasyFreeSpaceRunTest : public kovo_test::TempFolderTest {};

TEST_F (EasyFreeSpaceRunTest, TheSampleProjectRuns) {
  const kovo_test::RESULT generated = kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"EasyFreeSpace", path ("sample")});
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
}

}  // namespace
