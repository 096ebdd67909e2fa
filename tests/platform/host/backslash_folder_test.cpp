// A working folder whose path holds a backslash: the module reads one as a
// folder separator, so it would make and look for folders beside the project.
// The host refuses such a folder before anything is made, whether the
// backslash is in the folder's own name or in the current folder it is taken
// relative to.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// Every path below folder, the folder itself left out.
std::set<std::string> tree_of (const fs::path &folder) {
  std::set<std::string> ret;
  for (const auto &entry : fs::recursive_directory_iterator (folder))
    ret.insert (entry.path ().string ());
  return ret;
}

TEST (BackslashFolder, IsRefusedBeforeAnythingIsMade) {
  const kovo_test::TempFolder temp ("pavix-backslash-");
  const fs::path top = temp.path ();
  fs::create_directories (top / "pro'j\"x\\y");
  fs::create_directories (top / "a\\b" / "project");
  const struct {
    std::string mArg;
    fs::path mCwd;
    std::string mShown;
  } CASES[] = {
      {(top / "pro'j\"x\\y").string (), top, (top / "pro'j\"x\\y").string ()},
      {"project", top / "a\\b", (top / "a\\b" / "project").string ()},
  };
  for (const auto &c : CASES) {
    for (const char *process : {"EasyFreeSpace", "FinalFreeSpace", "ImageROI18", "Skybox"}) {
      const std::set<std::string> before = tree_of (top);
      const kovo_test::RESULT result = kovo_test::run (PAVIX_HOST_PATH, {process, c.mArg}, c.mCwd);
      EXPECT_EQ (result.mStatus, 2) << process << " " << c.mArg;
      EXPECT_EQ (result.mErr,
                 "pavix: the working folder's path holds a backslash, which the module reads as a folder "
                 "separator: " + c.mShown + "\nTry 'pavix --help'.\n")
          << process;
      EXPECT_EQ (result.mOut, "") << process;
      EXPECT_EQ (tree_of (top), before) << process << " made something";
    }
  }
}

}  // namespace
