// The pavix command as a user runs it: the real program over the module, and
// the same program over a stub module whose process reports the folder it is
// given and fails on request. Programs are started directly, with no shell.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "pavix/process.h"
#include "pavix/process_names.h"
#include "pavix/version.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using kovo_test::RESULT;
using kovo_test::run;

bool contains (const std::string &text, const std::string &part) { return text.find (part) != std::string::npos; }

const std::string HOST = PAVIX_HOST_PATH;
const std::string STUB_HOST = PAVIX_STUB_HOST_PATH;
using Pavix::PROCESS_NAME;
using Pavix::PROCESS_NAMES;

// A fresh folder, its path free of links so that it reads as the programs see it.
class HostTest : public ::testing::Test {
 protected:
  // The name may hold several components, as "project/sub" does. A folder that exists already is
  // no error, so a test can ask for "project" first and add to it later.
  fs::path folder (const std::string &name) const {
    const fs::path ret = mTemp / name;
    fs::create_directories (ret);
    return ret;
  }

  kovo_test::TempFolder mTemp {"pavix-host-"};
  // Initialised from mTemp, and members are built in the order they are declared, so this has to
  // stay below it.
  const fs::path mFolder = mTemp.path ();
};

TEST_F (HostTest, HelpExplainsTheCommand) {
  for (const char *option : {"--help", "-h"}) {
    const RESULT result = run (HOST, {option});
    EXPECT_EQ (result.mStatus, 0) << option;
    EXPECT_TRUE (contains (result.mOut, "Usage: pavix <Process> <working-folder>")) << result.mOut;
    // Each process on a line of its own, its help text starting in one column for all.
    for (const PROCESS_NAME &i : PROCESS_NAMES) {
      const std::string name = i.mName.self ();
      // The name is padded to 16 characters behind an indent of two: "Skybox" gets 10 blanks and
      // "FinalFreeSpace" 2, and both help texts start after 18 characters. A name longer than 16
      // would wrap the unsigned subtraction, so the width here and in the host must grow together.
      // The leading line break ties the match to the start of a line.
      const std::string line = "\n  " + name + std::string (16 - name.size (), ' ') + i.mHelp.self () + "\n";
      EXPECT_TRUE (contains (result.mOut, line)) << line;
    }
    EXPECT_EQ (result.mErr, "");
  }
}

TEST_F (HostTest, WrongUsageExitsTwoWithTheReason) {
  const std::string project = folder ("project").string ();
  const std::string note = (mFolder / "note.txt").string ();
  // The temporary stream is closed at the end of this statement, so the file is on disk before a
  // program looks at it.
  std::ofstream (note) << "a file";
  // The messages are compared as prefixes, so a case may stop before the part it does not care
  // about. "--help" followed by a folder is taken as a process name, because the option counts as
  // one when it stands alone.
  const struct {
    std::vector<std::string> mArgs;
    std::string mMessage;
  } CASES[] = {
      {{}, "pavix: a process and a working folder are needed"},
      {{"Skybox"}, "pavix: a process and a working folder are needed"},
      {{"Skybox", project, "more"}, "pavix: too many arguments"},
      {{"Nothing", project},
       "pavix: unknown process 'Nothing': expected Skybox, EasyFreeSpace, FinalFreeSpace or ImageROI18\n"},
      {{"skybox", project}, "pavix: unknown process 'skybox'"},
      {{"--help", project}, "pavix: unknown process '--help'"},
      {{"Sky\x1b[2Jbox", project}, "pavix: unknown process 'Sky\\x1B[2Jbox'"},
      {{"Skybox", ""}, "pavix: the working folder is empty"},
      {{"Skybox", project + "/missing"}, "pavix: no such folder: " + project + "/missing"},
      {{"Skybox", note}, "pavix: no such folder: " + note},
  };
  for (const auto &c : CASES) {
    // Usage errors do not depend on what the module holds, so the real program and the stub must
    // refuse these arguments alike.
    for (const std::string &program : {HOST, STUB_HOST}) {
      const RESULT result = run (program, c.mArgs);
      EXPECT_EQ (result.mStatus, 2) << c.mMessage;
      EXPECT_EQ (result.mErr.rfind (c.mMessage, 0), 0u) << result.mErr;
      EXPECT_TRUE (contains (result.mErr, "Try 'pavix --help'.")) << result.mErr;
      // The raw escape byte of the process name must not reach the terminal; the message shows it
      // as the four characters \x1B.
      EXPECT_FALSE (contains (result.mErr, "\x1b")) << c.mMessage;
      EXPECT_EQ (result.mOut, "");
    }
  }
}

// Whatever the module holds, each process it does not have is refused the same way.
TEST_F (HostTest, ProcessNotInTheModuleExitsTwo) {
  const std::string project = folder ("project").string ();
  for (const PROCESS_NAME &i : PROCESS_NAMES) {
    const char *const name = i.mName.self ();
    // A process that the module linked into this test can make is passed over. When it has all of
    // them the loop runs nothing, and the stub below still exercises the message.
    if (Pavix::find_process_factory (Kovo::String<char> (name)) != nullptr)
      continue;
    const RESULT result = run (HOST, {name, project});
    EXPECT_EQ (result.mStatus, 2) << name;
    EXPECT_EQ (result.mErr, std::string ("pavix: the process ") + name + " is not built into libPavix_Skybox.so yet\n");
  }
  const RESULT stub_result = run (STUB_HOST, {"ImageROI18", project});
  EXPECT_EQ (stub_result.mStatus, 2);
  EXPECT_EQ (stub_result.mErr, "pavix: the process ImageROI18 is not built into libPavix_Skybox.so yet\n");
}

TEST_F (HostTest, ModuleLookupKnowsOnlyTheFourNames) {
  // The lookup matches the whole name and its case: a trailing blank, a lower-case initial, a
  // longer name and a mere beginning all give null.
  for (const char *name : {"", "Skybox ", "skybox", "SkyboxProcess", "Image"})
    EXPECT_EQ (Pavix::find_process_factory (Kovo::String<char> (name)), nullptr) << name;
}

TEST_F (HostTest, ProcessSeesTheAbsoluteFolderWithoutTrailingSeparator) {
  const fs::path project = folder ("project");
  // The cases below step into this folder and back out of it, so it has to exist.
  folder ("project/sub");
  const std::string absolute = project.string ();
  // Relative arguments are resolved against mCwd: "./project/sub/" run from mFolder is seen as
  // absolute + "/sub". The root keeps its separator, being nothing without it.
  const struct {
    std::string mArg;
    fs::path mCwd;
    std::string mSeen;
  } CASES[] = {
      {absolute, {}, absolute},
      {absolute + "/", {}, absolute},
      {absolute + "///", {}, absolute},
      {absolute + "/sub/..", {}, absolute},
      {absolute + "//./sub", {}, absolute + "/sub"},
      {"project", mFolder, absolute},
      {"project/", mFolder, absolute},
      {"./project/sub/", mFolder, absolute + "/sub"},
      {".", project, absolute},
      {"..", project / "sub", absolute},
      {"sub/../sub", project, absolute + "/sub"},
      {"/", {}, "/"},
  };
  for (const auto &c : CASES) {
    const RESULT result = run (STUB_HOST, {"Skybox", c.mArg}, c.mCwd);
    EXPECT_EQ (result.mStatus, 0) << c.mArg << result.mErr;
    // Comparing the whole output also proves the order: initialize once with the folder, then
    // execute once.
    EXPECT_EQ (result.mOut, "initialize [" + c.mSeen + "]\nexecute\n") << c.mArg;
    EXPECT_EQ (result.mErr, "") << c.mArg;
  }
}

TEST_F (HostTest, FailureOfTheProcessExitsOneWithItsText) {
  // The folder's name selects how the stub fails. The execute case has its "execute" line printed
  // before the failure; the other three end during initialization, so that line must be missing.
  const struct {
    std::string mFolder;
    std::string mOut;
    std::string mErr;
  } CASES[] = {
      {"kovo-failure", "", "dynamic_assert failed : mode != \"kovo-failure\" : at "},
      {"execute-failure", "execute\n", "dynamic_assert failed : mMode != \"execute-failure\" : at "},
      {"std-failure", "", "stub process failed\n"},
      {"int-failure", "", "unknown C++ exception\n"},
  };
  for (const auto &c : CASES) {
    const std::string project = folder (c.mFolder).string ();
    const RESULT result = run (STUB_HOST, {"Skybox", project});
    EXPECT_EQ (result.mStatus, 1) << c.mFolder;
    EXPECT_EQ (result.mOut, "initialize [" + project + "]\n" + c.mOut) << c.mFolder;
    // The text alone, on one line of its own.
    EXPECT_EQ (result.mErr.rfind (c.mErr, 0), 0u) << result.mErr;
    // The first line break must be the last character. Empty text would pass this check, as npos
    // equals 0 - 1, but the prefix check above has failed by then.
    EXPECT_EQ (result.mErr.find ('\n'), result.mErr.size () - 1) << result.mErr;
  }
}

// "Mmm dd yyyy hh:mm:ss" with a known month, the day padded with a blank.
bool is_build_time (const std::string &text) {
  // Names start at multiples of four: "Jun" is found at 20 and accepted, while "an " is found at 1
  // and refused. Text that is not found gives npos, whose remainder is 3, so it is refused too.
  static const std::string MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  // In the shape, 9 stands for a digit, D for a digit or a blank, and blanks and colons for
  // themselves. The letters are not compared, the month being checked apart. Values are not
  // checked for range.
  const std::string shape = "Aaa D9 9999 99:99:99";
  if (text.size () != shape.size () || MONTHS.find (text.substr (0, 3)) % 4 != 0)
    return false;
  for (std::size_t i = 3; i < shape.size (); i++) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (shape[i] == '9' && !digit)
      return false;
    if (shape[i] == 'D' && !(digit || c == ' '))
      return false;
    if ((shape[i] == ' ' || shape[i] == ':') && c != shape[i])
      return false;
  }
  return true;
}

// The build time reads as the process banners print it: "Jun 17 2024 12:06:19",
// a day below 10 padded with a blank.
TEST_F (HostTest, VersionNamesBothReleasesAndTheModuleBuildTime) {
  // Taken from the module linked into this test, so the host must report the same build of it.
  const std::string build_time = Pavix::module_build_time ();
  EXPECT_TRUE (is_build_time (build_time)) << build_time;
  EXPECT_EQ (std::string (Pavix::module_version ()), PAVIX_VERSION);
  const RESULT result = run (HOST, {"--version"});
  EXPECT_EQ (result.mStatus, 0);
  EXPECT_EQ (result.mOut, "pavix " PAVIX_VERSION "\nlibPavix_Skybox.so " PAVIX_VERSION ", built " + build_time + "\n");
  EXPECT_EQ (result.mErr, "");
}

// A failure that names a file adds one line after its text: the file relative
// to the working folder when it lies inside, by whole components.
TEST_F (HostTest, FailureNamingAFileAddsItsLine) {
  const std::string project = folder ("file-failure").string ();
  const std::string top = mFolder.string ();
  // "file-failurex" shares the folder's leading characters but is not inside it, so its path stays
  // whole. The folder itself and a path that leaves it through ".." are also shown as they were
  // given.
  const struct {
    std::string mNamed;
    std::string mShown;
  } CASES[] = {
      {project + "/caches/split_data.json", "caches/split_data.json"},
      {project + "//caches/./split_data.json", "caches/split_data.json"},
      {top + "/file-failurex/split_data.json", top + "/file-failurex/split_data.json"},
      {top + "/split_data.json", top + "/split_data.json"},
      {project, project},
      {project + "/../other/split_data.json", project + "/../other/split_data.json"},
      {"caches/split_data.json", "caches/split_data.json"},
      {project + "/bad\x1b[2Jname.json", "bad\\x1B[2Jname.json"},
  };
  for (const auto &c : CASES) {
    // Opening the file empties it, so each case replaces the name left by the one before.
    std::ofstream (project + "/named-file") << c.mNamed;
    const RESULT result = run (STUB_HOST, {"Skybox", project});
    EXPECT_EQ (result.mStatus, 1) << c.mNamed;
    EXPECT_EQ (result.mErr, "stub file failure\npavix: " + c.mShown + ": No such file or directory\n") << c.mNamed;
  }
}

TEST_F (HostTest, FactoryThatGivesNoObjectFails) {
  // The stub does have a factory under this name, but it returns null. That is a failure of the
  // run, status 1, and not a usage error with status 2.
  const RESULT result = run (STUB_HOST, {"EasyFreeSpace", folder ("project").string ()});
  EXPECT_EQ (result.mStatus, 1);
  EXPECT_EQ (result.mErr.rfind ("dynamic_assert failed : r1x != nullptr : at ", 0), 0u) << result.mErr;
  EXPECT_EQ (result.mOut, "");
}

}  // namespace
