// The file-system procedures: absolute and split paths, the module and current folders, saving and loading files.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kovo/runtime/file_system_proc.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::FileSystemProc;
using Kovo::LENGTH;
using Kovo::String;
using kovo_test::text_of;
namespace fs = std::filesystem;

constexpr char kEndingItem[] = "rbx == r1x.varify_ending_item ()";

String<char> str (const std::string &text) { return String<char> (text.c_str ()); }

std::string slurp (const fs::path &path) {
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

void spit (const fs::path &path, const std::string &bytes) {
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Buffer<unsigned char, ARGC<-4>> view_of (const std::string &bytes) {
  const auto *const r1x = reinterpret_cast<const unsigned char (*)[]> (bytes.data ());
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, r1x, LENGTH (bytes.size ()));
}

std::string bytes_of (const Buffer<unsigned char, ARGC<-2>> &data) {
  return std::string (reinterpret_cast<const char *> (data.self ()), std::size_t (data.size ()));
}

std::vector<std::string> components (const std::string &path) {
  std::vector<std::string> ret;
  for (const auto &i : FileSystemProc::decouple_path_name (str (path)))
    ret.push_back (text_of (i));
  return ret;
}

std::vector<std::string> names_in (const fs::path &folder) {
  std::vector<std::string> ret;
  for (const auto &i : fs::directory_iterator (folder))
    ret.push_back (i.path ().filename ().string ());
  std::sort (ret.begin (), ret.end ());
  return ret;
}

using kovo_test::open_descriptors;

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp () override {
    std::string r1x = (fs::temp_directory_path () / "kovo-fs-XXXXXX").string ();
    ASSERT_NE (::mkdtemp (r1x.data ()), nullptr);
    mFolder = fs::canonical (r1x);
  }

  void TearDown () override {
    std::error_code r1x;
    fs::permissions (mFolder, fs::perms::owner_all, fs::perm_options::add, r1x);
    fs::remove_all (mFolder, r1x);
  }

  String<char> at (const std::string &name) const { return str ((mFolder / name).string ()); }

  fs::path mFolder;
};

// Runs the test body inside another current folder and goes back afterwards.
class CurrentFolder {
 public:
  explicit CurrentFolder (const fs::path &folder) : mOld (fs::current_path ()) { fs::current_path (folder); }
  ~CurrentFolder () { fs::current_path (mOld); }
  CurrentFolder (const CurrentFolder &) = delete;
  CurrentFolder &operator= (const CurrentFolder &) = delete;

 private:
  fs::path mOld;
};

TEST (FileSystemPathTest, AbsolutePathOfRootedAndPlainRelativePaths) {
  const std::pair<std::string, std::string> kCases[] = {
      {"/data/work", "/data/work/"},
      {"C:/data/./x/../work/", "C:/data/work/"},
      {"\\share\\x", "/share/x/"},
      {"data\\x", "data/x/"},
      {"data/x/", "data/x/"},
      {"", ""},
      {"/", "/"},
      {"\\", "/"},
      {"C:\\..", ""},
      {"C:\\..\\..\\x", "../x/"},
      {"a/../../b", "../b/"},
      {"/a/./b/.", "/a/b/"},
      // Above the root there is nothing: ".." there stays at the root.
      {"/..", "/"},
      {"/../x", "/x/"},
      {"/a/b/../../..", "/"},
      {"\\..\\..\\a\\..\\b", "/b/"},
  };
  for (const auto &c : kCases)
    EXPECT_EQ (text_of (FileSystemProc::absolute_path (str (c.first))), c.second) << c.first;
}

TEST (FileSystemPathTest, EmptyComponentInsideAPathFails) {
  for (const char *r1x : {"C:/a//b", "//x", "/\\x", "a//", "a\\/b"}) {
    EXPECT_FAILS (kEndingItem, FileSystemProc::absolute_path (str (r1x))) << r1x;
    EXPECT_FAILS (kEndingItem, FileSystemProc::decouple_path_name (str (r1x))) << r1x;
  }
}

TEST (FileSystemPathTest, DecouplePathName) {
  using LIST = std::vector<std::string>;
  const std::pair<std::string, LIST> kCases[] = {
      {"/a\\b/", {"a", "b"}},
      {"a", {"a"}},
      {"/", {}},
      {"\\", {}},
      {"", {}},
      {"./../x", {".", "..", "x"}},
      {"C:\\a/b\\c.txt", {"C:", "a", "b", "c.txt"}},
  };
  for (const auto &c : kCases)
    EXPECT_EQ (components (c.first), c.second) << c.first;
}

TEST (FileSystemPathTest, LastPathNameAndParentPath) {
  struct Case {
    std::string mPath, mLast, mParent;
  };
  const Case kCases[] = {
      {"C:\\a\\b.txt", "b.txt", "C:\\a"},
      {"C:\\a\\", "", "C:\\a"},
      {"name", "name", ""},
      {"C:/a\\b", "b", "C:/a"},
      {"/x", "x", ""},
      {"/a/b/", "", "/a/b"},
      {"a\\b/c", "c", "a\\b"},
      {"", "", ""},
      {"/", "", ""},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ (text_of (FileSystemProc::last_path_name (str (c.mPath))), c.mLast) << c.mPath;
    EXPECT_EQ (text_of (FileSystemProc::parent_path (str (c.mPath))), c.mParent) << c.mPath;
  }
}

TEST (FileSystemPathTest, LongPathsAreNotCut) {
  const std::string r1x (1500, 'a');
  const std::string r2x (1700, 'b');
  const std::string r3x = "/" + r1x + "/" + r2x;
  EXPECT_EQ (text_of (FileSystemProc::last_path_name (str (r3x))), r2x);
  EXPECT_EQ (text_of (FileSystemProc::parent_path (str (r3x))), "/" + r1x);
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str (r3x + "/./c"))), r3x + "/c/");
}

TEST (FileSystemPathTest, ModulePathIsTheExecutablesFolder) {
  const String<char> &r1x = FileSystemProc::module_path ();
  EXPECT_EQ (&r1x, &FileSystemProc::module_path ());
  const fs::path r2x = fs::read_symlink ("/proc/self/exe");
  EXPECT_EQ (text_of (r1x), r2x.parent_path ().string () + "/");
  EXPECT_TRUE (FileSystemProc::find_file (str (text_of (r1x) + r2x.filename ().string ())));
}

using FileSystemCurrentTest = TempFolder;

TEST_F (FileSystemCurrentTest, DotPathsJoinTheCurrentFolder) {
  fs::create_directories (mFolder / "sub");
  const CurrentFolder r1x (mFolder / "sub");
  const std::string r2x = mFolder.string ();
  EXPECT_EQ (text_of (FileSystemProc::current_path ()), r2x + "/sub/");
  const std::pair<std::string, std::string> kCases[] = {
      {".\\a", r2x + "/sub/a/"},
      {"..\\x", r2x + "/x/"},
      {".", r2x + "/sub/"},
      {"./a/../b/", r2x + "/sub/b/"},
      {"../../../../../../../../../../../../../../../../x", "/x/"},
      // Only a first "." or ".." joins the current folder.
      {"a/./b", "a/b/"},
  };
  for (const auto &c : kCases)
    EXPECT_EQ (text_of (FileSystemProc::absolute_path (str (c.first))), c.second) << c.first;
}

TEST (FileSystemCurrentRootTest, RootAsCurrentFolderGivesOneSeparator) {
  const CurrentFolder r1x ("/");
  EXPECT_EQ (text_of (FileSystemProc::current_path ()), "/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("./a"))), "/a/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("."))), "/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("../.."))), "/");
}

TEST_F (FileSystemCurrentTest, RemovedCurrentFolderFailsClearly) {
  fs::create_directories (mFolder / "gone");
  const CurrentFolder r1x (mFolder / "gone");
  fs::remove (mFolder / "gone");
  EXPECT_FAILS ("!ret.empty ()", FileSystemProc::current_path ());
  EXPECT_FAILS ("!ret.empty ()", FileSystemProc::absolute_path (str ("./a")));
  // A path that needs no current folder does not ask for it.
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("/a"))), "/a/");
}

TEST_F (FileSystemCurrentTest, LongCurrentFolderIsNotCut) {
  fs::path r1x = mFolder;
  for (int i = 0; i < 12; i++)
    r1x /= std::string (200, char ('a' + i));
  fs::create_directories (r1x);
  const CurrentFolder r2x (r1x);
  EXPECT_EQ (text_of (FileSystemProc::current_path ()), r1x.string () + "/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("./z"))), r1x.string () + "/z/");
}

using FileSystemFileTest = TempFolder;

TEST_F (FileSystemFileTest, SaveAndLoadRoundTrip) {
  std::string r1x (300000, '\0');
  for (std::size_t i = 0; i < r1x.size (); i++)
    r1x[i] = char (i * 7 + i / 251);
  for (const std::string &c : {std::string (), std::string ("x"), std::string ("\0\r\n\xff", 4), r1x}) {
    FileSystemProc::save_file (at ("data.bin"), view_of (c));
    EXPECT_EQ (slurp (mFolder / "data.bin"), c) << c.size ();
    const auto r2x = FileSystemProc::load_file (at ("data.bin"));
    EXPECT_EQ (r2x.size (), LENGTH (c.size ()));
    EXPECT_EQ (bytes_of (r2x), c);
  }
  // No file of the saves is left beside the target.
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"data.bin"});
}

TEST_F (FileSystemFileTest, SaveByANameWithoutFolder) {
  const CurrentFolder r1x (mFolder);
  FileSystemProc::save_file (str ("plain.txt"), view_of ("p"));
  EXPECT_EQ (slurp (mFolder / "plain.txt"), "p");
  EXPECT_EQ (bytes_of (FileSystemProc::load_file (str ("plain.txt"))), "p");
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"plain.txt"});
}

// Saves from several threads onto one name: the file always holds one save
// whole, and every save's new file is gone afterwards.
TEST_F (FileSystemFileTest, ConcurrentSavesReplaceWhole) {
  constexpr int kThreads = 6;
  std::vector<std::string> r1x;
  for (int i = 0; i < kThreads; i++)
    r1x.push_back (std::string (4096 + std::size_t (i) * 1000, char ('a' + i)));
  const String<char> r2x = at ("shared.bin");
  std::vector<std::thread> r3x;
  for (int i = 0; i < kThreads; i++)
    r3x.emplace_back ([&, i] () {
      for (int k = 0; k < 20; k++)
        FileSystemProc::save_file (r2x, view_of (r1x[std::size_t (i)]));
    });
  for (int k = 0; k < 40; k++) {
    const std::string r4x = slurp (mFolder / "shared.bin");
    if (!r4x.empty ()) {
      EXPECT_NE (std::find (r1x.begin (), r1x.end (), r4x), r1x.end ()) << r4x.size ();
    }
  }
  for (auto &i : r3x)
    i.join ();
  EXPECT_NE (std::find (r1x.begin (), r1x.end (), slurp (mFolder / "shared.bin")), r1x.end ());
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"shared.bin"});
}

TEST_F (FileSystemFileTest, SaveReplacesAndKeepsPermissions) {
  spit (mFolder / "a.txt", "a much longer old content");
  fs::permissions (mFolder / "a.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FileSystemProc::save_file (at ("a.txt"), view_of ("new"));
  EXPECT_EQ (slurp (mFolder / "a.txt"), "new");
  EXPECT_EQ (fs::status (mFolder / "a.txt").permissions (),
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FileSystemProc::save_file (at ("a.txt"), view_of (""));
  EXPECT_EQ (fs::file_size (mFolder / "a.txt"), 0u);
}

// The link is replaced by a regular file, as a rename over it does: the file
// it named keeps its bytes and its mode, and lends the new file no mode.
TEST_F (FileSystemFileTest, SaveOverALinkReplacesTheLinkNotItsFile) {
  fs::create_directories (mFolder / "real");
  spit (mFolder / "real" / "a.txt", "old");
  const fs::perms r1x = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_exec;
  fs::permissions (mFolder / "real" / "a.txt", r1x);
  fs::create_symlink (mFolder / "real" / "a.txt", mFolder / "link.txt");
  FileSystemProc::save_file (at ("link.txt"), view_of ("new"));
  EXPECT_FALSE (fs::is_symlink (mFolder / "link.txt"));
  EXPECT_TRUE (fs::is_regular_file (mFolder / "link.txt"));
  EXPECT_EQ (slurp (mFolder / "link.txt"), "new");
  EXPECT_NE (fs::status (mFolder / "link.txt").permissions (), r1x);
  EXPECT_EQ (slurp (mFolder / "real" / "a.txt"), "old");
  EXPECT_EQ (fs::status (mFolder / "real" / "a.txt").permissions (), r1x);
  EXPECT_EQ (names_in (mFolder), (std::vector<std::string> {"link.txt", "real"}));
  EXPECT_EQ (names_in (mFolder / "real"), std::vector<std::string> {"a.txt"});
  // A link to nothing is replaced by the file.
  fs::create_symlink (mFolder / "nowhere", mFolder / "dangling.txt");
  FileSystemProc::save_file (at ("dangling.txt"), view_of ("d"));
  EXPECT_FALSE (fs::is_symlink (mFolder / "dangling.txt"));
  EXPECT_EQ (slurp (mFolder / "dangling.txt"), "d");
  EXPECT_FALSE (fs::exists (mFolder / "nowhere"));
}

// Only a regular file is an input: a named pipe, a folder or a device fails at
// once like a missing file, and the failure names the file and the reason.
TEST_F (FileSystemFileTest, InputsThatAreNoRegularFileFailLikeMissingOnes) {
  ASSERT_TRUE (kovo_test::make_fifo ((mFolder / "pipe").string ()));
  fs::create_directories (mFolder / "dir");
  fs::create_symlink (mFolder / "pipe", mFolder / "link-to-pipe");
  const struct {
    std::string mPath;
    const char *mReason;
  } kCases[] = {
      {(mFolder / "missing").string (), "No such file or directory"},
      {(mFolder / "pipe").string (), "Not a regular file"},
      {(mFolder / "link-to-pipe").string (), "Not a regular file"},
      {(mFolder / "dir").string (), "Not a regular file"},
      {"/dev/null", "Not a regular file"},
  };
  const LENGTH r1x = open_descriptors ();
  for (const auto &c : kCases) {
    EXPECT_FALSE (FileSystemProc::find_file (str (c.mPath))) << c.mPath;
    EXPECT_FAILS_NAMING ("me != nullptr", c.mPath, c.mReason, FileSystemProc::load_file (str (c.mPath)));
    Buffer<unsigned char, ARGC<-2>> r2x;
    EXPECT_FALSE (FileSystemProc::try_load_file (str (c.mPath), r2x)) << c.mPath;
  }
  EXPECT_EQ (open_descriptors (), r1x);
  spit (mFolder / "a.txt", "a");
  Buffer<unsigned char, ARGC<-2>> r3x;
  ASSERT_TRUE (FileSystemProc::try_load_file (at ("a.txt"), r3x));
  EXPECT_EQ (bytes_of (r3x), "a");
}

// A save onto a pipe replaces the pipe and never waits for a reader.
TEST_F (FileSystemFileTest, SaveOntoAPipeReplacesIt) {
  ASSERT_TRUE (kovo_test::make_fifo ((mFolder / "pipe").string ()));
  FileSystemProc::save_file (at ("pipe"), view_of ("p"));
  EXPECT_TRUE (fs::is_regular_file (mFolder / "pipe"));
  EXPECT_EQ (slurp (mFolder / "pipe"), "p");
}

// Each failed save names its target and the platform's reason.
TEST_F (FileSystemFileTest, FailedSavesNameTheirFile) {
  fs::create_directories (mFolder / "dir" / "inner");
  const std::string r1x = (mFolder / "missing" / "a.txt").string ();
  EXPECT_FAILS_NAMING ("me != nullptr", r1x, "No such file or directory", FileSystemProc::save_file (str (r1x), view_of ("x")));
  const std::string r2x = (mFolder / "dir").string ();
  EXPECT_FAILS_NAMING ("r5x", r2x, "Is a directory", FileSystemProc::save_file (str (r2x), view_of ("x")));
}

TEST_F (FileSystemFileTest, SaveIntoMissingFolderFailsAndCreatesNothing) {
  EXPECT_FAILS ("me != nullptr", FileSystemProc::save_file (at ("missing/a.txt"), view_of ("x")));
  EXPECT_TRUE (names_in (mFolder).empty ());
}

TEST_F (FileSystemFileTest, SaveIntoUnwritableFolderKeepsTheOldFile) {
  if (::geteuid () == 0)
    GTEST_SKIP () << "permissions do not stop the superuser";
  fs::create_directories (mFolder / "ro");
  spit (mFolder / "ro" / "a.txt", "old");
  fs::permissions (mFolder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FAILS ("me != nullptr", FileSystemProc::save_file (at ("ro/a.txt"), view_of ("new")));
  fs::permissions (mFolder / "ro", fs::perms::owner_all);
  EXPECT_EQ (slurp (mFolder / "ro" / "a.txt"), "old");
  EXPECT_EQ (names_in (mFolder / "ro"), std::vector<std::string> {"a.txt"});
}

TEST_F (FileSystemFileTest, SaveOntoAFolderFailsAndLeavesNothingBehind) {
  fs::create_directories (mFolder / "dir" / "inner");
  EXPECT_FAILS ("r5x", FileSystemProc::save_file (at ("dir"), view_of ("x")));
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"dir"});
  EXPECT_TRUE (fs::is_directory (mFolder / "dir" / "inner"));
}

// A file size limit makes the platform refuse writes: at once, or after the first bytes.
TEST_F (FileSystemFileTest, FailedWriteKeepsTheOldFile) {
  spit (mFolder / "a.txt", "old");
  const std::string r1x (100, 'n');
  struct Case {
    rlim_t mLimit;
    const char *mCondition;
  };
  const Case kCases[] = {{0, "r3x"}, {10, "r4x"}};
  const std::string r5x = (mFolder / "a.txt").string ();
  const auto r2x = std::signal (SIGXFSZ, SIG_IGN);
  rlimit r3x {};
  ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &r3x), 0);
  for (const auto &c : kCases) {
    rlimit r4x = r3x;
    r4x.rlim_cur = c.mLimit;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &r4x), 0);
    EXPECT_FAILS_NAMING (c.mCondition, r5x, "File too large", FileSystemProc::save_file (at ("a.txt"), view_of (r1x)));
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &r3x), 0);
    EXPECT_EQ (slurp (mFolder / "a.txt"), "old");
    EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"a.txt"});
  }
  std::signal (SIGXFSZ, r2x);
}

TEST_F (FileSystemFileTest, SizeLimitsAreRefused) {
  const unsigned char r1x[1] = {0};
  const Buffer<unsigned char, ARGC<-4>> r2x (ARGVP0, &r1x, FileSystemProc::load_file_size ());
  EXPECT_FAILS ("data.size () < load_file_size ()", FileSystemProc::save_file (at ("big"), r2x));
  EXPECT_TRUE (names_in (mFolder).empty ());
  // A sparse file of the limit's size: refused before anything is allocated.
  {
    std::ofstream r3x (mFolder / "big", std::ios::binary);
  }
  fs::resize_file (mFolder / "big", std::uintmax_t (FileSystemProc::load_file_size ()));
  const LENGTH r4x = open_descriptors ();
  EXPECT_FAILS ("r2x >= 0 && r2x < load_file_size ()", FileSystemProc::load_file (at ("big")));
  EXPECT_EQ (open_descriptors (), r4x);
}

TEST_F (FileSystemFileTest, LoadNeverCreatesAFile) {
  EXPECT_FAILS ("me != nullptr", FileSystemProc::load_file (at ("missing.txt")));
  EXPECT_FALSE (fs::exists (mFolder / "missing.txt"));
  fs::create_directories (mFolder / "dir");
  EXPECT_FAILS ("me != nullptr", FileSystemProc::load_file (at ("dir")));
}

TEST_F (FileSystemFileTest, HeapFailuresLeaveNothingBehind) {
  spit (mFolder / "a.txt", "old content");
  const LENGTH r1x = open_descriptors ();
  bool r2x = false;
  for (LENGTH n = 1; !r2x; n++) {
    ASSERT_LT (n, 64);
    const kovo_test::HeapBalance r3x;
    try {
      const kovo_test::HeapFault r4x (n);
      FileSystemProc::save_file (at ("a.txt"), view_of ("new content"));
      r2x = true;
    } catch (const Kovo::Exception &) {
      EXPECT_EQ (slurp (mFolder / "a.txt"), "old content") << n;
    }
    EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"a.txt"}) << n;
    EXPECT_EQ (open_descriptors (), r1x) << n;
  }
  EXPECT_EQ (slurp (mFolder / "a.txt"), "new content");
  r2x = false;
  for (LENGTH n = 1; !r2x; n++) {
    ASSERT_LT (n, 64);
    const kovo_test::HeapBalance r3x;
    try {
      const kovo_test::HeapFault r4x (n);
      EXPECT_EQ (bytes_of (FileSystemProc::load_file (at ("a.txt"))), "new content");
      r2x = true;
    } catch (const Kovo::Exception &) {
    }
    EXPECT_EQ (open_descriptors (), r1x) << n;
  }
}

TEST_F (FileSystemFileTest, FindFile) {
  spit (mFolder / "a.txt", "a");
  fs::create_directories (mFolder / "dir");
  EXPECT_TRUE (FileSystemProc::find_file (at ("a.txt")));
  EXPECT_FALSE (FileSystemProc::find_file (at ("dir")));
  EXPECT_FALSE (FileSystemProc::find_file (at ("missing")));
  EXPECT_FALSE (FileSystemProc::find_file (str ("")));
}

TEST_F (FileSystemFileTest, IdenticalFile) {
  spit (mFolder / "a.txt", "a");
  spit (mFolder / "b.txt", "a");
  fs::create_hard_link (mFolder / "a.txt", mFolder / "hard.txt");
  fs::create_symlink (mFolder / "a.txt", mFolder / "soft.txt");
  fs::create_directories (mFolder / "dir");
  const CurrentFolder r1x (mFolder);
  EXPECT_TRUE (FileSystemProc::identical_file (str ("a.txt"), str ("./a.txt")));
  EXPECT_TRUE (FileSystemProc::identical_file (str ("a.txt"), str ("dir/../a.txt")));
  EXPECT_TRUE (FileSystemProc::identical_file (str ("a.txt"), str ("hard.txt")));
  EXPECT_TRUE (FileSystemProc::identical_file (str ("soft.txt"), at ("a.txt")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("a.txt"), str ("b.txt")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("missing"), str ("a.txt")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("a.txt"), str ("missing")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("dir"), str ("dir")));
  EXPECT_FALSE (fs::exists (mFolder / "missing"));
}

TEST_F (FileSystemFileTest, BuildDirectoryMakesEveryMissingFolder) {
  FileSystemProc::build_directory (at ("out/a/b"));
  EXPECT_TRUE (fs::is_directory (mFolder / "out" / "a" / "b"));
  FileSystemProc::build_directory (at ("out/a/b"));
  FileSystemProc::build_directory (at ("out\\c\\"));
  EXPECT_TRUE (fs::is_directory (mFolder / "out" / "c"));
  const CurrentFolder r1x (mFolder);
  // Joined to the current folder, and a plain relative path below it.
  FileSystemProc::build_directory (str ("./dot/x"));
  FileSystemProc::build_directory (str ("rel/y"));
  EXPECT_TRUE (fs::is_directory (mFolder / "dot" / "x"));
  EXPECT_TRUE (fs::is_directory (mFolder / "rel" / "y"));
  // A file in the way is passed over; the save into it fails later.
  spit (mFolder / "file", "f");
  FileSystemProc::build_directory (str ("file/z"));
  EXPECT_FAILS ("me != nullptr", FileSystemProc::save_file (str ("file/z/a"), view_of ("x")));
}

TEST_F (FileSystemFileTest, BuildDirectoryFailures) {
  EXPECT_FAILS ("r2x.length () >= 1", FileSystemProc::build_directory (str ("")));
  EXPECT_FAILS (kEndingItem, FileSystemProc::build_directory (at ("a//b")));
  EXPECT_TRUE (names_in (mFolder).empty ());
}

TEST_F (FileSystemFileTest, MoveFile) {
  spit (mFolder / "a.log", "a");
  spit (mFolder / "b.log", "b");
  EXPECT_FAILS ("!r1x", FileSystemProc::move_file (at ("a.log"), at ("b.log")));
  EXPECT_EQ (slurp (mFolder / "a.log"), "a");
  EXPECT_EQ (slurp (mFolder / "b.log"), "b");
  FileSystemProc::move_file (at ("a.log"), at ("c.log"));
  EXPECT_EQ (names_in (mFolder), (std::vector<std::string> {"b.log", "c.log"}));
  EXPECT_EQ (slurp (mFolder / "c.log"), "a");
  // No file to move is no error.
  FileSystemProc::move_file (at ("a.log"), at ("d.log"));
  EXPECT_EQ (names_in (mFolder), (std::vector<std::string> {"b.log", "c.log"}));
}

}  // namespace
