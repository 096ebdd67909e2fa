// The headroom of this process's control groups, read from made-up trees:
// /proc/self/cgroup, /proc/self/mountinfo and the group folders of the
// mounts, laid out in a temporary folder that stands in for the root.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kovo/runtime/cgroup_memory.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using Kovo::CgroupMemory;

// The answer when no group on the path gives a usable limit, as opposed to 0, which means that a
// limit is used up.
constexpr std::uint64_t UNLIMITED = CgroupMemory::UNLIMITED;

// One file of a made-up tree. The path is relative to the temporary root, so it has no slash in
// front.
struct FILE_TEXT {
  std::string mPath;
  std::string mText;
};

// The mount lines of a unified system, and of a hybrid one like a systemd
// host of cgroup v1: a v1 hierarchy per controller and the unified one beside them.
const std::string UNIFIED_MOUNT = "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 "
                                  "cgroup2 rw,nsdelegate,memory_recursiveprot\n";
// In a mount line the fourth field is the part of the hierarchy that is mounted, the fifth the
// mount point, and the type follows the lone dash. The tmpfs and cpu lines are there to be passed
// over.
const std::string HYBRID_MOUNTS = "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                                  "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                                  "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                                  "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A line reads number, controllers, path. The process is in /jobs/j1 of the memory hierarchy but
// at the root of the unified one, the line with no controllers, so the two have to be looked up
// separately.
const std::string HYBRID_GROUPS = "9:name=systemd:/\n4:memory:/jobs/j1\n1:cpu:/\n0::/\n";
// What v1 shows for a group without a limit.
const std::string V1_NO_LIMIT = "9223372036854771712\n";

// The group is given as the kernel lists it, with a leading slash, while the paths of the values
// start below the mount point: group "/a/b" goes with "a/b/memory.max".
std::vector<FILE_TEXT> unified (const std::string &group, const std::vector<FILE_TEXT> &values) {
  std::vector<FILE_TEXT> ret = {{"proc/self/cgroup", "0::" + group + "\n"}, {"proc/self/mountinfo", UNIFIED_MOUNT}};
  for (const FILE_TEXT &i : values)
    ret.push_back ({"sys/fs/cgroup/" + i.mPath, i.mText});
  return ret;
}

// The group of the process is fixed by HYBRID_GROUPS, so a case only chooses values. Their paths
// begin with "memory/" or "unified/", the two mount points that matter.
std::vector<FILE_TEXT> hybrid (const std::vector<FILE_TEXT> &values) {
  std::vector<FILE_TEXT> ret = {{"proc/self/cgroup", HYBRID_GROUPS}, {"proc/self/mountinfo", HYBRID_MOUNTS}};
  for (const FILE_TEXT &i : values)
    ret.push_back ({"sys/fs/cgroup/" + i.mPath, i.mText});
  return ret;
}

// Holds no state: every case builds its own tree, so files of one case cannot leak into the next.
class CgroupMemoryTest : public ::testing::Test {
 protected:
  // The headroom read from a fresh tree of the files.
  static std::uint64_t headroom_of (const std::vector<FILE_TEXT> &files) {
    // The folder has to outlive the reading. It does, since the value returned is computed before
    // root is destroyed.
    const kovo_test::TempFolder root ("kovo_cgroup_");
    for (const FILE_TEXT &i : files) {
      // The parents come first, because a file cannot be written into a folder that does not
      // exist.
      fs::create_directories ((root / i.mPath).parent_path ());
      kovo_test::write_file ((root / i.mPath).string (), i.mText);
    }
    return CgroupMemory (root.path ().string ()).headroom ();
  }
};

// A group's headroom is the lower of memory.max and memory.high less memory.current, and the
// smallest one from the group up to the mount's root counts. In the first case /a leaves 1000 -
// 100 = 900 and /a/b leaves 5000 - 200 = 4800, so 900 wins although the process is two levels
// further down.
TEST_F (CgroupMemoryTest, UnifiedHierarchyGivesTheTightestGroupOnThePath) {
  // Edges among the cases: without a memory.current the whole limit is left (4000); usage past the
  // limit gives 0, where an unsigned subtraction would wrap to a huge number; the path is walked
  // by whole names, so /ab does not see the 10 of /a; and a path that climbs out with ".." takes
  // no limit, not even that of the mount's root.
  const struct {
    const char *mName;
    std::vector<FILE_TEXT> mFiles;
    std::uint64_t mHeadroom;
  } CASES[] = {
      {"an ancestor's limit is the tightest",
       unified ("/a/b/c", {{"a/memory.max", "1000\n"}, {"a/memory.current", "100\n"},
                           {"a/b/memory.max", "5000\n"}, {"a/b/memory.current", "200\n"},
                           {"a/b/c/memory.max", "max\n"}, {"a/b/c/memory.current", "50\n"}}),
       900},
      {"the group's own limit is the tightest",
       unified ("/a/b", {{"a/memory.max", "9000\n"}, {"a/memory.current", "100\n"},
                         {"a/b/memory.max", "3000\n"}, {"a/b/memory.current", "1000\n"}}),
       2000},
      {"memory.high below memory.max",
       unified ("/a", {{"a/memory.max", "10000\n"}, {"a/memory.high", "4000\n"}, {"a/memory.current", "1000\n"}}),
       3000},
      {"memory.high alone", unified ("/a", {{"a/memory.max", "max\n"}, {"a/memory.high", "4000\n"}}), 4000},
      {"no limit anywhere",
       unified ("/a/b", {{"a/memory.max", "max\n"}, {"a/memory.high", "max\n"}, {"a/memory.current", "7\n"},
                         {"a/b/memory.max", "max\n"}, {"a/b/memory.current", "7\n"}}),
       UNLIMITED},
      {"usage past the limit", unified ("/a", {{"a/memory.max", "1000\n"}, {"a/memory.current", "1200\n"}}), 0},
      {"usage at the limit", unified ("/a", {{"a/memory.max", "1000\n"}, {"a/memory.current", "1000\n"}}), 0},
      {"a container's own namespace: its limit at the mount's root",
       unified ("/", {{"memory.max", "7000\n"}, {"memory.current", "2000\n"}}), 5000},
      {"a group named like a prefix of another is not its ancestor",
       unified ("/ab", {{"a/memory.max", "10\n"}, {"ab/memory.max", "5000\n"}, {"ab/memory.current", "1000\n"}}),
       4000},
      {"a group beyond the namespace", unified ("/../..", {{"memory.max", "10\n"}}), UNLIMITED},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    EXPECT_EQ (headroom_of (c.mFiles), c.mHeadroom);
  }
}

// The same rule with the file names of v1, and across both hierarchies at once. The job leaves
// 3000 - 1000 = 2000, but where its parent leaves only 2500 - 2000 = 500, the parent decides.
TEST_F (CgroupMemoryTest, MemoryHierarchyOfCgroupV1CountsOnHybridSystems) {
  // The huge v1 number is treated as an ordinary limit, so usage is taken from it and the result
  // is not UNLIMITED. In the container case the mounted part is the process's own group,
  // /docker/abc, so the values lie directly at the mount point: 4096 - 96 = 4000. The group /other
  // is not below that part, so the 4096 found there says nothing about it. In the last case \040
  // in the listing stands for the blank in the folder "cg mem".
  const struct {
    const char *mName;
    std::vector<FILE_TEXT> mFiles;
    std::uint64_t mHeadroom;
  } CASES[] = {
      {"the job's limit",
       hybrid ({{"memory/jobs/memory.limit_in_bytes", V1_NO_LIMIT}, {"memory/jobs/memory.usage_in_bytes", "500\n"},
                {"memory/jobs/j1/memory.limit_in_bytes", "3000\n"},
                {"memory/jobs/j1/memory.usage_in_bytes", "1000\n"}}),
       2000},
      {"the parent's limit",
       hybrid ({{"memory/jobs/memory.limit_in_bytes", "2500\n"}, {"memory/jobs/memory.usage_in_bytes", "2000\n"},
                {"memory/jobs/j1/memory.limit_in_bytes", "3000\n"},
                {"memory/jobs/j1/memory.usage_in_bytes", "1000\n"}}),
       500},
      {"the huge number v1 shows for no limit",
       hybrid ({{"memory/memory.limit_in_bytes", V1_NO_LIMIT}, {"memory/memory.usage_in_bytes", "123456789\n"},
                {"memory/jobs/j1/memory.limit_in_bytes", V1_NO_LIMIT},
                {"memory/jobs/j1/memory.usage_in_bytes", "1000\n"}}),
       9223372036854771712u - 123456789},
      {"a unified limit beside the v1 one: the tighter counts",
       hybrid ({{"unified/memory.max", "1500\n"}, {"unified/memory.current", "500\n"},
                {"memory/jobs/j1/memory.limit_in_bytes", "3000\n"}}),
       1000},
      {"a container's hierarchy mounted at its own group",
       {{"proc/self/cgroup", "12:cpuacct,memory:/docker/abc\n"},
        {"proc/self/mountinfo",
         "700 690 0:40 /docker/abc /sys/fs/cgroup/memory ro,nosuid master:20 - cgroup cgroup rw,cpuacct,memory\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "4096\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "96\n"}},
       4000},
      {"a group outside the mounted part of the hierarchy",
       {{"proc/self/cgroup", "4:memory:/other\n"},
        {"proc/self/mountinfo", "700 690 0:40 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "4096\n"}},
       UNLIMITED},
      {"a mount point with an escaped blank",
       {{"proc/self/cgroup", "4:memory:/g\n"},
        {"proc/self/mountinfo", "36 32 0:33 / /cg\\040mem rw - cgroup cgroup rw,memory\n"},
        {"cg mem/g/memory.limit_in_bytes", "800\n"}},
       800},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    EXPECT_EQ (headroom_of (c.mFiles), c.mHeadroom);
  }
}

// The folders of this process's groups, where a tool makes a group of its own.
TEST_F (CgroupMemoryTest, GroupFoldersAreFoundInTheirMounts) {
  // Only the two listings are written, not the group folders, so the answers are put together from
  // mount point and group path without a look at whether the folder exists.
  const kovo_test::TempFolder root ("kovo_cgroup_");
  fs::create_directories (root / "proc/self");
  kovo_test::write_file ((root / "proc/self/cgroup").string (), HYBRID_GROUPS);
  kovo_test::write_file ((root / "proc/self/mountinfo").string (), HYBRID_MOUNTS);
  const CgroupMemory groups (root.path ().string ());
  EXPECT_EQ (groups.group_folder (CgroupMemory::MEMORY), root.path ().string () + "/sys/fs/cgroup/memory/jobs/j1");
  // The group is the root "/", so the path ends in a slash; code that appends a name has to allow
  // for that.
  EXPECT_EQ (groups.group_folder (CgroupMemory::UNIFIED), root.path ().string () + "/sys/fs/cgroup/unified/");
  // The listing is replaced under the same object: the next call has to give the new state, not
  // one remembered from construction.
  kovo_test::write_file ((root / "proc/self/cgroup").string (), "1:cpu:/\n");
  EXPECT_EQ (groups.group_folder (CgroupMemory::MEMORY), std::nullopt);
}

// Odd or hostile content means no limit is known there: never a failure.
TEST_F (CgroupMemoryTest, UnreadableOrOddFilesMeanNoLimitKnown) {
  // Far longer than a path Linux accepts, so opening files below it fails. Its case lists no
  // values, since the test could not create such folders either.
  const std::string LONG_GROUP (70000, 'a');
  // Where a listing is at fault, the tree mostly still holds a limit of 10, so a line taken by
  // mistake would show up as 10 instead of UNLIMITED. A value must be a plain decimal number as a
  // whole: "12ab" is not 12, and a sign, a leading blank or 0x rules it out. 18446744073709551616
  // is 2^64, one too many for 64 bits; the number before it still counts. Unreadable usage is
  // taken as none, which leaves the full 1000.
  const struct {
    const char *mName;
    std::vector<FILE_TEXT> mFiles;
    std::uint64_t mHeadroom;
  } CASES[] = {
      {"no files at all", {}, UNLIMITED},
      {"no mountinfo", {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/memory.max", "10\n"}}, UNLIMITED},
      {"no group line for either hierarchy",
       {{"proc/self/cgroup", "1:cpu:/\n9:name=systemd:/\n"}, {"proc/self/mountinfo", HYBRID_MOUNTS},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "10\n"}, {"sys/fs/cgroup/unified/memory.max", "10\n"}},
       UNLIMITED},
      {"groups of garbage",
       {{"proc/self/cgroup", "\x01\xff:::\n::\n0::\nnothing\n:memory\n5:memory\n\n"},
        {"proc/self/mountinfo", HYBRID_MOUNTS}},
       UNLIMITED},
      {"mount lines of garbage",
       {{"proc/self/cgroup", "0::/a\n4:memory:/a\n"},
        {"proc/self/mountinfo", "-\n1 2 3 4 5 6 -\n1 2 3 / /sys/fs/cgroup x -\n- - - - - - - cgroup2\n"
                                "1 2 3 / relative rw - cgroup2 c rw\n1 2 3 / /x rw - cgroup c\n\n"},
        {"sys/fs/cgroup/a/memory.max", "10\n"}, {"x/a/memory.limit_in_bytes", "10\n"}},
       UNLIMITED},
      {"values of garbage",
       unified ("/a/b/c/d/e/f/g", {{"a/memory.max", "12ab\n"}, {"a/b/memory.max", "-5\n"},
                                   {"a/b/c/memory.max", "99999999999999999999999\n"},
                                   {"a/b/c/d/memory.max", "18446744073709551616\n"}, {"a/b/c/d/e/memory.max", ""},
                                   {"a/b/c/d/e/f/memory.max", " 7\n"}, {"a/b/c/d/e/f/g/memory.max", "0x10\n"}}),
       UNLIMITED},
      {"the largest count that fits",
       unified ("/a", {{"a/memory.max", "18446744073709551615\n"}, {"a/memory.current", "5\n"}}),
       18446744073709551610u},
      {"a limit with a usage of garbage: the limit bounds it",
       unified ("/a", {{"a/memory.max", "1000\n"}, {"a/memory.current", "lots\n"}}), 1000},
      {"a group path longer than any folder", unified ("/" + LONG_GROUP, {}), UNLIMITED},
      {"a group path of slashes", unified ("///", {{"memory.max", "300\n"}}), 300},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    EXPECT_EQ (headroom_of (c.mFiles), c.mHeadroom);
  }
}

// A named pipe or a folder where a value belongs reads as no value, and the
// read does not wait for a writer.
TEST_F (CgroupMemoryTest, SpecialFilesInPlaceOfValuesAreNoValues) {
  const kovo_test::TempFolder root ("kovo_cgroup_");
  fs::create_directories (root / "proc/self");
  // A folder with the name of a value file; this also makes the group folder that the pipe below
  // needs.
  fs::create_directories (root / "sys/fs/cgroup/a/memory.high");
  kovo_test::write_file ((root / "proc/self/cgroup").string (), "0::/a\n");
  kovo_test::write_file ((root / "proc/self/mountinfo").string (), UNIFIED_MOUNT);
  // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so a
  // plain open would hang the test. Without the pipe the test would show nothing, hence the
  // ASSERT.
  ASSERT_TRUE (kovo_test::make_fifo ((root / "sys/fs/cgroup/a/memory.max").string ()));
  // The limit of the mount's root shows that the walk goes on past the unusable values of /a; with
  // no usage beside it, all 999 are left.
  kovo_test::write_file ((root / "sys/fs/cgroup/memory.max").string (), "999\n");
  EXPECT_EQ (CgroupMemory (root.path ().string ()).headroom (), 999u);
}

// A listing cut at the most that is read keeps its whole lines: the line of
// the memory hierarchy after the cut is not taken half.
TEST_F (CgroupMemoryTest, AHugeListingIsReadUpToItsLastWholeLine) {
  // The filler lines have 8 bytes, so the loop ends at 4194288, 16 short of 2^22. A cut at 2^22
  // leaves "4:memory:/jobs/j" of the last line, which looks like a valid group.
  std::string groups;
  while (groups.size () < (std::size_t (1) << 22) - 20)
    groups += "1:cpu:/\n";
  groups += "4:memory:/jobs/j12345678\n";
  // Taken half, that line would lead to the limit of /jobs and a headroom of 5. UNLIMITED shows
  // that it was dropped.
  EXPECT_EQ (headroom_of ({{"proc/self/cgroup", groups}, {"proc/self/mountinfo", HYBRID_MOUNTS},
                           {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "5\n"}}),
             UNLIMITED);
}

}  // namespace
