// The pavix command under a control group's memory limit, as a container, a
// pod or a scheduler's job runs it: a project that asks for more than the
// limit grants is refused with its condition and exit status 1, instead of
// being ended by the kernel's out-of-memory killer.
//
// The test makes a group of its own below this process's group, in a
// writable hierarchy with the memory controller (cgroup v2, else the memory
// hierarchy of v1), and removes it afterwards. Should the refusal fail, the
// limit holds the run to the group: it is killed there, and cannot take the
// machine's memory. Making groups needs root; elsewhere the test is skipped.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kovo/runtime/cgroup_memory.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Kovo::CgroupMemory;

const std::string HOST = PAVIX_HOST_PATH;
const std::string GENERATOR = PAVIX_SAMPLE_PROJECT_PATH;

// The group's limit, far below the 6.4 GB of the project's largest zoom level.
constexpr std::uint64_t LIMIT = std::uint64_t (1) << 30;

bool write_text (const std::string &path, const std::string &text) {
  const int file = ::open (path.c_str (), O_WRONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  const bool ret = ::write (file, text.data (), text.size ()) == ssize_t (text.size ());
  ::close (file);
  return ret;
}

// Whether a list file of cgroup v2 (cgroup.controllers, cgroup.subtree_control) names the controller.
bool lists (const std::string &path, const std::string &controller) {
  std::istringstream names (kovo_test::read_file (path));
  for (std::string i; names >> i;)
    if (i == controller)
      return true;
  return false;
}

// A group with a memory limit, made in the constructor and removed when it
// goes; mReason says why there is none.
class LimitedGroup {
 public:
  explicit LimitedGroup (const std::uint64_t &limit) {
    if (::geteuid () != 0) {
      mReason = "making a control group needs root";
      return;
    }
    const std::string name = "/pavix-memory-limit-" + std::to_string (::getpid ());
    const CgroupMemory groups;
    // In v2 only a group without processes of its own, or the root, hands
    // the memory controller to its children: this process's group is
    // tried first, then its ancestors, a sibling of it being as good.
    const std::optional<std::string> unified = groups.group_folder (CgroupMemory::UNIFIED);
    std::string parent = unified.value_or (std::string ());
    while (!parent.empty () && parent.back () == '/')
      parent.pop_back ();
    while (!parent.empty () && fs::exists (parent + "/cgroup.controllers")) {
      if (lists (parent + "/cgroup.controllers", "memory") && make (parent + name, parent, limit))
        return;
      const std::size_t slash = parent.rfind ('/');
      parent.resize (slash == std::string::npos ? 0 : slash);
    }
    const std::optional<std::string> memory = groups.group_folder (CgroupMemory::MEMORY);
    if (memory.has_value () && make (*memory + name, std::string (), limit))
      return;
    if (mReason.empty ())
      mReason = "no writable cgroup hierarchy with the memory controller";
  }

  LimitedGroup (const LimitedGroup &) = delete;
  LimitedGroup &operator= (const LimitedGroup &) = delete;

  // The group empties when its last process has been waited for; the kernel
  // may take a moment to let it go.
  ~LimitedGroup () {
    if (mFolder.empty ())
      return;
    for (int i = 0; i < 100 && ::rmdir (mFolder.c_str ()) != 0 && errno == EBUSY; i++)
      std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (fs::exists (mFolder))
      ADD_FAILURE () << "the control group " << mFolder << " stays: " << std::strerror (errno);
  }

  const std::string &folder () const { return mFolder; }
  const std::string &reason () const { return mReason; }

 private:
  // The group at folder with the limit; parent is the v2 group that must
  // hand the memory controller down, "" for v1.
  bool make (const std::string &folder, const std::string &parent, const std::uint64_t &limit) {
    const bool unified = !parent.empty ();
    if (unified && !lists (parent + "/cgroup.subtree_control", "memory") &&
        !write_text (parent + "/cgroup.subtree_control", "+memory"))
      return false;
    if (::mkdir (folder.c_str (), 0755) != 0) {
      mReason = "cannot make " + folder + ": " + std::strerror (errno);
      return false;
    }
    mFolder = folder;
    const std::string bytes = std::to_string (limit);
    // Without swap the limit is where the kernel kills; where swap is
    // counted, it is closed too, so that the run cannot page out past the limit.
    const bool limited = unified ? write_text (folder + "/memory.max", bytes)
                                 : write_text (folder + "/memory.limit_in_bytes", bytes);
    if (unified && fs::exists (folder + "/memory.swap.max"))
      write_text (folder + "/memory.swap.max", "0");
    if (!unified && fs::exists (folder + "/memory.memsw.limit_in_bytes"))
      write_text (folder + "/memory.memsw.limit_in_bytes", bytes);
    if (limited)
      return true;
    mReason = "cannot set the memory limit of " + folder;
    ::rmdir (folder.c_str ());
    mFolder.clear ();
    return false;
  }

  std::string mFolder;
  std::string mReason;
};

struct ENDING {
  bool mExited = false;
  int mStatus = -1;
  int mSignal = 0;
  std::string mErr;
};

// Runs the program in the group: the child joins it before it starts the
// program, so everything the program takes is held to the limit. A child
// that cannot join ends with 126 before running anything.
ENDING run_in_group (const std::string &group, const std::vector<std::string> &args) {
  ENDING ret;
  int out[2];
  int err[2];
  if (::pipe2 (out, O_CLOEXEC) != 0 || ::pipe2 (err, O_CLOEXEC) != 0) {
    ADD_FAILURE () << "no pipes";
    return ret;
  }
  const std::string procs = group + "/cgroup.procs";
  std::vector<char *> argv;
  argv.push_back (const_cast<char *> (HOST.c_str ()));
  for (const std::string &i : args)
    argv.push_back (const_cast<char *> (i.c_str ()));
  argv.push_back (nullptr);
  const pid_t child = ::fork ();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int file = ::open (procs.c_str (), O_WRONLY | O_CLOEXEC);
    if (file < 0 || ::write (file, "0", 1) != 1)
      ::_exit (126);
    ::close (file);
    ::dup2 (out[1], 1);
    ::dup2 (err[1], 2);
    ::execv (HOST.c_str (), argv.data ());
    ::_exit (127);
  }
  ::close (out[1]);
  ::close (err[1]);
  if (child < 0) {
    ::close (out[0]);
    ::close (err[0]);
    ADD_FAILURE () << "cannot fork";
    return ret;
  }
  kovo_test::RESULT streams;
  kovo_test::drain (out[0], err[0], streams);
  int wait_status = 0;
  ::waitpid (child, &wait_status, 0);
  ret.mExited = WIFEXITED (wait_status);
  ret.mStatus = ret.mExited ? WEXITSTATUS (wait_status) : -1;
  ret.mSignal = WIFSIGNALED (wait_status) ? WTERMSIG (wait_status) : 0;
  ret.mErr = streams.mErr;
  return ret;
}

class MemoryLimitTest : public ::testing::Test {
 protected:
  void generate (const std::string &name, const std::vector<std::string> &options = {}) const {
    std::vector<std::string> args = {(mTemp / name).string (), "--points", "20000"};
    args.insert (args.end (), options.begin (), options.end ());
    const kovo_test::RESULT result = kovo_test::run (GENERATOR, args);
    ASSERT_EQ (result.mStatus, 0) << result.mErr;
  }

  kovo_test::TempFolder mTemp {"pavix-memory-limit-"};
};

// FinalFreeSpace with the cover of "extras/" whose info.json asks for a zoom
// level of 40000 x 40000 pixels (6.4 GB), in a group of 1 GiB: the machine
// could give it, the group cannot.
TEST_F (MemoryLimitTest, ALevelBeyondTheGroupsLimitIsRefusedNotKilled) {
  const LimitedGroup group (LIMIT);
  if (group.folder ().empty ())
    GTEST_SKIP () << group.reason ();
  // A cover of the sample project, with a huge level between its own.
  generate ("computed");
  const kovo_test::RESULT computed = kovo_test::run (HOST, {"FinalFreeSpace", (mTemp / "computed").string ()});
  ASSERT_EQ (computed.mStatus, 0) << computed.mErr;
  const fs::path cover = mTemp / "cover";
  fs::create_directories (cover);
  fs::copy_file (mTemp / "computed/results/laserData/cover/final_freespace.png", cover / "final_freespace.png");
  const auto level = [] (const int &side, const int &tiles) {
    return "{\"j_count\": " + std::to_string (tiles) + ", \"k_count\": " + std::to_string (tiles) +
           ", \"resolution\": {\"width\": " + std::to_string (side) + ", \"height\": " + std::to_string (side) + "}}";
  };
  kovo_test::write_file ((cover / "info.json").string (),
                         "{\"resolution\": {\"width\": 1024, \"height\": 1024}, \"zoom\": [" + level (256, 1) + ", " +
                             level (40000, 156) + ", " + level (1024, 4) + "]}");
  generate ("extras", {"--extras", cover.string ()});

  const ENDING ending = run_in_group (group.folder (), {"FinalFreeSpace", (mTemp / "extras").string ()});
  ASSERT_NE (ending.mStatus, 126) << "the run could not join " << group.folder ();
  EXPECT_TRUE (ending.mExited) << "ended by signal " << ending.mSignal
                               << (ending.mSignal == SIGKILL ? " (the out-of-memory killer)" : "");
  EXPECT_EQ (ending.mStatus, 1);
  EXPECT_NE (ending.mErr.find ("dynamic_assert failed : cover_fits_in_memory : at "), std::string::npos) << ending.mErr;
  EXPECT_FALSE (fs::exists (mTemp / "extras/results/laserData/cover/final_freespace.png"));
}

}  // namespace
