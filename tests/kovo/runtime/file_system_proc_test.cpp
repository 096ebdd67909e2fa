// The file-system procedures: absolute and split paths, the module and current folders, saving and loading files.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Condition text that a failure is expected to carry when a path holds an empty component. The
// tests of absolute_path, decouple_path_name and build_directory share it, so all three have to
// refuse such a path by the same check.
constexpr char ENDING_ITEM_FAILURE[] = "rbx == r1x.varify_ending_item ()";

// Hands over a bare C string, so text behind an embedded null would be lost. Use it for paths
// only; file contents go through view_of, which carries a length.
String<char> str (const std::string &text) { return String<char> (text.c_str ()); }

// Pairs the string's bytes with their explicit length, so null bytes count as content. A literal
// argument makes a temporary std::string, which lives until the end of the full expression, so a
// save called in that same expression still finds the bytes.
Buffer<unsigned char, ARGC<-4>> view_of (const std::string &bytes) {
  const auto *const bytes_array = reinterpret_cast<const unsigned char (*)[]> (bytes.data ());
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes_array, LENGTH (bytes.size ()));
}

// Builds the string from pointer and size rather than from a null-terminated pointer, so contents
// such as "\0\r\n\xff" compare in full.
std::string bytes_of (const Buffer<unsigned char, ARGC<-2>> &data) {
  return std::string (reinterpret_cast<const char *> (data.self ()), std::size_t (data.size ()));
}

// Turns the split path into standard strings, which gtest can compare and print as one list.
std::vector<std::string> components (const std::string &path) {
  std::vector<std::string> ret;
  for (const auto &i : FileSystemProc::decouple_path_name (str (path)))
    ret.push_back (text_of (i));
  return ret;
}

// Lists one folder level without descending. The sort is needed because directory_iterator gives
// no fixed order. Comparing the whole list also catches files that a save should have removed,
// whatever they are called.
std::vector<std::string> names_in (const fs::path &folder) {
  std::vector<std::string> ret;
  for (const auto &i : fs::directory_iterator (folder))
    ret.push_back (i.path ().filename ().string ());
  std::sort (ret.begin (), ret.end ());
  return ret;
}

using kovo_test::open_descriptors;

// A fresh folder for one test, removed with everything in it afterwards.
class FolderTest : public ::testing::Test {
 protected:
  // The name may hold folders and backslashes, as in "out\\c\\": on a POSIX system std::filesystem
  // keeps a backslash as an ordinary character, so the procedure under test is what interprets it.
  String<char> at (const std::string &name) const { return str ((mFolder / name).string ()); }

  // Has to be declared before mFolder, which is initialised from it; members are initialised in
  // the order of their declaration.
  const kovo_test::TempFolder mTemp {"kovo-fs-"};
  const fs::path mFolder = mTemp.path ();
};

// Runs the test body inside another current folder and goes back afterwards.
class CurrentFolder {
 public:
  // The old folder is stored in the initialiser list, before the body changes it. The current
  // folder belongs to the whole process, so no other thread may depend on it while this object
  // lives.
  explicit CurrentFolder (const fs::path &folder) : mOld (fs::current_path ()) { fs::current_path (folder); }
  // As a local of the test body it runs before the fixture's members are destroyed, so the process
  // has left the temporary folder by the time that folder is removed.
  ~CurrentFolder () { fs::current_path (mOld); }
  // A copy would go back to the old folder a second time, perhaps in the middle of another test.
  CurrentFolder (const CurrentFolder &) = delete;
  CurrentFolder &operator= (const CurrentFolder &) = delete;

 private:
  fs::path mOld;
};

TEST (FileSystemPathTest, AbsolutePathOfRootedAndPlainRelativePaths) {
  // A drive such as "C:" counts as an ordinary component that ".." can cancel. In "C:\\..\\..\\x"
  // the first ".." removes "C:", the second finds nothing to remove and no root, so it stays and
  // the result is "../x/". A result with components ends in one "/", but an empty one stays empty,
  // so that "C:\\.." does not turn into the root.
  const std::pair<std::string, std::string> CASES[] = {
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
  for (const auto &c : CASES)
    EXPECT_EQ (text_of (FileSystemProc::absolute_path (str (c.first))), c.second) << c.first;
}

TEST (FileSystemPathTest, EmptyComponentInsideAPathFails) {
  // One separator at the end is fine, as "data/x/" shows above, but a second one encloses an empty
  // component. Both kinds of separator count alike, so "/\\x" and "a\\/b" fail just as "//x" does.
  for (const char *path : {"C:/a//b", "//x", "/\\x", "a//", "a\\/b"}) {
    EXPECT_FAILS (ENDING_ITEM_FAILURE, FileSystemProc::absolute_path (str (path))) << path;
    EXPECT_FAILS (ENDING_ITEM_FAILURE, FileSystemProc::decouple_path_name (str (path))) << path;
  }
}

TEST (FileSystemPathTest, DecouplePathName) {
  using LIST = std::vector<std::string>;
  // Splitting only cuts: "." and ".." are kept as components and left for absolute_path to
  // resolve. A leading or ending separator adds no component, so "/" and "" both give an empty
  // list and the list alone cannot tell a rooted path from a relative one.
  const std::pair<std::string, LIST> CASES[] = {
      {"/a\\b/", {"a", "b"}},
      {"a", {"a"}},
      {"/", {}},
      {"\\", {}},
      {"", {}},
      {"./../x", {".", "..", "x"}},
      {"C:\\a/b\\c.txt", {"C:", "a", "b", "c.txt"}},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (components (c.first), c.second) << c.first;
}

TEST (FileSystemPathTest, LastPathNameAndParentPath) {
  struct Case {
    std::string mPath, mLast, mParent;
  };
  // Both procedures cut at the last separator of either kind and drop it: "C:/a\\b" gives "b" and
  // "C:/a". The rest of the text is not normalised, so the parent keeps its mixed separators. With
  // no separator the whole text is the name and the parent is empty; "/x" also has an empty
  // parent, so the root is not kept there.
  const Case CASES[] = {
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
  for (const auto &c : CASES) {
    EXPECT_EQ (text_of (FileSystemProc::last_path_name (str (c.mPath))), c.mLast) << c.mPath;
    EXPECT_EQ (text_of (FileSystemProc::parent_path (str (c.mPath))), c.mParent) << c.mPath;
  }
}

TEST (FileSystemPathTest, LongPathsAreNotCut) {
  // The path has 1 + 1500 + 1 + 1700 = 3202 characters, and its components are longer than the 255
  // bytes Linux file systems commonly allow for a name. Such a folder cannot exist there, so the
  // three procedures have to work on the text alone.
  const std::string folder (1500, 'a');
  const std::string name (1700, 'b');
  const std::string path = "/" + folder + "/" + name;
  EXPECT_EQ (text_of (FileSystemProc::last_path_name (str (path))), name);
  EXPECT_EQ (text_of (FileSystemProc::parent_path (str (path))), "/" + folder);
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str (path + "/./c"))), path + "/c/");
}

TEST (FileSystemPathTest, ModulePathIsTheExecutablesFolder) {
  const String<char> &folder = FileSystemProc::module_path ();
  // Equal addresses show that both calls return a reference to the same object, not to a fresh
  // string each time.
  EXPECT_EQ (&folder, &FileSystemProc::module_path ());
  // On Linux this link names the running executable, which gives an answer independent of the
  // procedure under test.
  const fs::path executable = fs::read_symlink ("/proc/self/exe");
  EXPECT_EQ (text_of (folder), executable.parent_path ().string () + "/");
  EXPECT_TRUE (FileSystemProc::find_file (str (text_of (folder) + executable.filename ().string ())));
}

using FileSystemCurrentTest = FolderTest;

TEST_F (FileSystemCurrentTest, DotPathsJoinTheCurrentFolder) {
  fs::create_directories (mFolder / "sub");
  const CurrentFolder current (mFolder / "sub");
  const std::string folder = mFolder.string ();
  EXPECT_EQ (text_of (FileSystemProc::current_path ()), folder + "/sub/");
  // The current folder is put in front first and the dots are resolved afterwards: "..\\x" becomes
  // folder/sub/../x and then folder/x/. The long run of ".." has more steps than there are folders
  // above, and the surplus stays at the root as it does for a rooted path.
  const std::pair<std::string, std::string> CASES[] = {
      {".\\a", folder + "/sub/a/"},
      {"..\\x", folder + "/x/"},
      {".", folder + "/sub/"},
      {"./a/../b/", folder + "/sub/b/"},
      {"../../../../../../../../../../../../../../../../x", "/x/"},
      // Only a first "." or ".." joins the current folder.
      {"a/./b", "a/b/"},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (text_of (FileSystemProc::absolute_path (str (c.first))), c.second) << c.first;
}

TEST (FileSystemCurrentRootTest, RootAsCurrentFolderGivesOneSeparator) {
  // The root is the one folder whose text already ends in a separator. Adding another would give
  // "//", which holds an empty component.
  const CurrentFolder current ("/");
  EXPECT_EQ (text_of (FileSystemProc::current_path ()), "/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("./a"))), "/a/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("."))), "/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("../.."))), "/");
}

TEST_F (FileSystemCurrentTest, RemovedCurrentFolderFailsClearly) {
  fs::create_directories (mFolder / "gone");
  const CurrentFolder current (mFolder / "gone");
  // Linux lets a process remove the folder it stands in, after which asking for the current folder
  // fails. The guard above stored the old folder earlier, so going back still works.
  fs::remove (mFolder / "gone");
  EXPECT_FAILS ("!ret.empty ()", FileSystemProc::current_path ());
  EXPECT_FAILS ("!ret.empty ()", FileSystemProc::absolute_path (str ("./a")));
  // A path that needs no current folder does not ask for it.
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("/a"))), "/a/");
}

TEST_F (FileSystemCurrentTest, LongCurrentFolderIsNotCut) {
  fs::path folder = mFolder;
  // Twelve names of 200 characters add 12 * 201 = 2412 characters to the path. Each name stays
  // below the usual limit of 255 and the whole below Linux's PATH_MAX of 4096, so the folder can
  // really be created and entered.
  for (int i = 0; i < 12; i++)
    folder /= std::string (200, char ('a' + i));
  fs::create_directories (folder);
  const CurrentFolder current (folder);
  EXPECT_EQ (text_of (FileSystemProc::current_path ()), folder.string () + "/");
  EXPECT_EQ (text_of (FileSystemProc::absolute_path (str ("./z"))), folder.string () + "/z/");
}

using FileSystemFileTest = FolderTest;

TEST_F (FileSystemFileTest, SaveAndLoadRoundTrip) {
  std::string large (300000, '\0');
  // The step of 7 runs through all 256 byte values, and i / 251 shifts the pattern so that it does
  // not repeat every 256 bytes: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 as a byte. A
  // lost or repeated block therefore shows up in the comparison.
  for (std::size_t i = 0; i < large.size (); i++)
    large[i] = char (i * 7 + i / 251);
  // The third content needs its explicit length of 4 because it starts with a null. It also holds
  // a line ending that a text mode could change and a 0xff that a careless read could take for the
  // end of the file. All rounds save to the same name, so each one after the first replaces a
  // file.
  for (const std::string &c : {std::string (), std::string ("x"), std::string ("\0\r\n\xff", 4), large}) {
    FileSystemProc::save_file (at ("data.bin"), view_of (c));
    EXPECT_EQ (kovo_test::read_file (mFolder / "data.bin"), c) << c.size ();
    const auto loaded = FileSystemProc::load_file (at ("data.bin"));
    EXPECT_EQ (loaded.size (), LENGTH (c.size ()));
    EXPECT_EQ (bytes_of (loaded), c);
  }
  // No file of the saves is left beside the target.
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"data.bin"});
}

TEST_F (FileSystemFileTest, SaveByANameWithoutFolder) {
  // A name without a separator has an empty parent_path, yet the file has to land in the current
  // folder, and the listing below shows that nothing else is left there.
  const CurrentFolder current (mFolder);
  FileSystemProc::save_file (str ("plain.txt"), view_of ("p"));
  EXPECT_EQ (kovo_test::read_file (mFolder / "plain.txt"), "p");
  EXPECT_EQ (bytes_of (FileSystemProc::load_file (str ("plain.txt"))), "p");
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"plain.txt"});
}

// Saves from several threads onto one name: the file always holds one save
// whole, and every save's new file is gone afterwards.
TEST_F (FileSystemFileTest, ConcurrentSavesReplaceWhole) {
  constexpr int THREAD_COUNT = 6;
  std::vector<std::string> contents;
  // Every content has its own letter and its own length, from 4096 for 'a' to 9096 for 'f'. A cut
  // file, or one mixed from two saves, therefore equals none of them.
  for (int i = 0; i < THREAD_COUNT; i++)
    contents.push_back (std::string (4096 + std::size_t (i) * 1000, char ('a' + i)));
  const String<char> file = at ("shared.bin");
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while the threads run. The contents
  // and the file name are shared by reference, which works because nobody changes them and the
  // threads are joined before they go out of scope.
  for (int i = 0; i < THREAD_COUNT; i++)
    threads.emplace_back ([&, i] () {
      for (int k = 0; k < 20; k++)
        FileSystemProc::save_file (file, view_of (contents[std::size_t (i)]));
    });
  for (int k = 0; k < 40; k++) {
    const std::string seen = kovo_test::read_file (mFolder / "shared.bin");
    // An empty read is let through, since no file need exist until the first save is done. The
    // check inside is an EXPECT because a fatal one would leave the test with joinable threads,
    // and destroying those ends the process.
    if (!seen.empty ()) {
      EXPECT_NE (std::find (contents.begin (), contents.end (), seen), contents.end ()) << seen.size ();
    }
  }
  for (auto &i : threads)
    i.join ();
  EXPECT_NE (std::find (contents.begin (), contents.end (), kovo_test::read_file (mFolder / "shared.bin")),
             contents.end ());
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"shared.bin"});
}

TEST_F (FileSystemFileTest, SaveReplacesAndKeepsPermissions) {
  kovo_test::write_file (mFolder / "a.txt", "a much longer old content");
  // Sets mode 0640 explicitly, so the check further down does not depend on the umask the tests
  // run under.
  fs::permissions (mFolder / "a.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The new content is shorter than the old, so any tail left from the old file would show.
  FileSystemProc::save_file (at ("a.txt"), view_of ("new"));
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.txt"), "new");
  EXPECT_EQ (fs::status (mFolder / "a.txt").permissions (),
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FileSystemProc::save_file (at ("a.txt"), view_of (""));
  EXPECT_EQ (fs::file_size (mFolder / "a.txt"), 0u);
}

// The link is replaced by a regular file, as a rename over it does: the file
// it named keeps its bytes and its mode, and lends the new file no mode.
TEST_F (FileSystemFileTest, SaveOverALinkReplacesTheLinkNotItsFile) {
  fs::create_directories (mFolder / "real");
  kovo_test::write_file (mFolder / "real" / "a.txt", "old");
  // Mode 0601 is one that creating an ordinary file does not normally give, since its execute bit
  // has to be set on purpose. That lets the check below tell a fresh mode from one copied through
  // the link.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_exec;
  fs::permissions (mFolder / "real" / "a.txt", mode);
  fs::create_symlink (mFolder / "real" / "a.txt", mFolder / "link.txt");
  FileSystemProc::save_file (at ("link.txt"), view_of ("new"));
  EXPECT_FALSE (fs::is_symlink (mFolder / "link.txt"));
  EXPECT_TRUE (fs::is_regular_file (mFolder / "link.txt"));
  EXPECT_EQ (kovo_test::read_file (mFolder / "link.txt"), "new");
  // fs::status follows links, so this speaks about the new file only because the link is already
  // known to be gone.
  EXPECT_NE (fs::status (mFolder / "link.txt").permissions (), mode);
  EXPECT_EQ (kovo_test::read_file (mFolder / "real" / "a.txt"), "old");
  EXPECT_EQ (fs::status (mFolder / "real" / "a.txt").permissions (), mode);
  EXPECT_EQ (names_in (mFolder), (std::vector<std::string> {"link.txt", "real"}));
  EXPECT_EQ (names_in (mFolder / "real"), std::vector<std::string> {"a.txt"});
  // A link to nothing is replaced by the file.
  fs::create_symlink (mFolder / "nowhere", mFolder / "dangling.txt");
  FileSystemProc::save_file (at ("dangling.txt"), view_of ("d"));
  EXPECT_FALSE (fs::is_symlink (mFolder / "dangling.txt"));
  EXPECT_EQ (kovo_test::read_file (mFolder / "dangling.txt"), "d");
  // Had the save written through the dangling link, it would have created this file.
  EXPECT_FALSE (fs::exists (mFolder / "nowhere"));
}

// Only a regular file is an input: a named pipe, a folder or a device fails at
// once like a missing file, and the failure names the file and the reason.
TEST_F (FileSystemFileTest, InputsThatAreNoRegularFileFailLikeMissingOnes) {
  ASSERT_TRUE (kovo_test::make_fifo ((mFolder / "pipe").string ()));
  fs::create_directories (mFolder / "dir");
  fs::create_symlink (mFolder / "pipe", mFolder / "link-to-pipe");
  // The link case shows that the kind of the file behind a link decides. /dev/null can be opened
  // without trouble, so being able to open a path is not enough to make it an input. Opening a
  // pipe in the ordinary way would wait for a writer, and this test has none.
  const struct {
    std::string mPath;
    const char *mReason;
  } CASES[] = {
      {(mFolder / "missing").string (), "No such file or directory"},
      {(mFolder / "pipe").string (), "Not a regular file"},
      {(mFolder / "link-to-pipe").string (), "Not a regular file"},
      {(mFolder / "dir").string (), "Not a regular file"},
      {"/dev/null", "Not a regular file"},
  };
  // Counted before the loop, so that a descriptor left open by any of the refused paths shows in
  // the comparison after it.
  const LENGTH descriptors = open_descriptors ();
  for (const auto &c : CASES) {
    EXPECT_FALSE (FileSystemProc::find_file (str (c.mPath))) << c.mPath;
    EXPECT_FAILS_NAMING ("me != nullptr", c.mPath, c.mReason, FileSystemProc::load_file (str (c.mPath)));
    Buffer<unsigned char, ARGC<-2>> loaded;
    EXPECT_FALSE (FileSystemProc::try_load_file (str (c.mPath), loaded)) << c.mPath;
  }
  EXPECT_EQ (open_descriptors (), descriptors);
  kovo_test::write_file (mFolder / "a.txt", "a");
  Buffer<unsigned char, ARGC<-2>> loaded;
  ASSERT_TRUE (FileSystemProc::try_load_file (at ("a.txt"), loaded));
  EXPECT_EQ (bytes_of (loaded), "a");
}

// A save onto a pipe replaces the pipe and never waits for a reader.
TEST_F (FileSystemFileTest, SaveOntoAPipeReplacesIt) {
  ASSERT_TRUE (kovo_test::make_fifo ((mFolder / "pipe").string ()));
  FileSystemProc::save_file (at ("pipe"), view_of ("p"));
  EXPECT_TRUE (fs::is_regular_file (mFolder / "pipe"));
  EXPECT_EQ (kovo_test::read_file (mFolder / "pipe"), "p");
}

// Each failed save names its target and the platform's reason.
TEST_F (FileSystemFileTest, FailedSavesNameTheirFile) {
  fs::create_directories (mFolder / "dir" / "inner");
  const std::string missing = (mFolder / "missing" / "a.txt").string ();
  // The two failures come from different stages. With the parent folder missing the save stops at
  // "me != nullptr"; with the parent present and a folder as its target it gets as far as "r5x".
  EXPECT_FAILS_NAMING ("me != nullptr", missing, "No such file or directory",
                       FileSystemProc::save_file (str (missing), view_of ("x")));
  const std::string folder = (mFolder / "dir").string ();
  EXPECT_FAILS_NAMING ("r5x", folder, "Is a directory", FileSystemProc::save_file (str (folder), view_of ("x")));
}

TEST_F (FileSystemFileTest, SaveIntoMissingFolderFailsAndCreatesNothing) {
  EXPECT_FAILS ("me != nullptr", FileSystemProc::save_file (at ("missing/a.txt"), view_of ("x")));
  // A save does not create the folders on its path; that takes a separate call of build_directory.
  EXPECT_TRUE (names_in (mFolder).empty ());
}

TEST_F (FileSystemFileTest, SaveIntoUnwritableFolderKeepsTheOldFile) {
  if (::geteuid () == 0)
    GTEST_SKIP () << "permissions do not stop the superuser";
  fs::create_directories (mFolder / "ro");
  kovo_test::write_file (mFolder / "ro" / "a.txt", "old");
  // The folder can be read and entered but takes no new entries, while a.txt itself stays
  // writable. Writing into the old file in place would therefore succeed, so the expected failure
  // shows that a save needs to create a new file beside its target.
  fs::permissions (mFolder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FAILS ("me != nullptr", FileSystemProc::save_file (at ("ro/a.txt"), view_of ("new")));
  // Write permission has to come back before the fixture ends, or the temporary folder could not
  // be emptied.
  fs::permissions (mFolder / "ro", fs::perms::owner_all);
  EXPECT_EQ (kovo_test::read_file (mFolder / "ro" / "a.txt"), "old");
  EXPECT_EQ (names_in (mFolder / "ro"), std::vector<std::string> {"a.txt"});
}

TEST_F (FileSystemFileTest, SaveOntoAFolderFailsAndLeavesNothingBehind) {
  fs::create_directories (mFolder / "dir" / "inner");
  EXPECT_FAILS ("r5x", FileSystemProc::save_file (at ("dir"), view_of ("x")));
  // The save fails late here, so this listing shows that its own new file was removed again.
  EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"dir"});
  EXPECT_TRUE (fs::is_directory (mFolder / "dir" / "inner"));
}

// A file size limit makes the platform refuse writes: at once, or after the first bytes.
TEST_F (FileSystemFileTest, FailedWriteKeepsTheOldFile) {
  kovo_test::write_file (mFolder / "a.txt", "old");
  const std::string content (100, 'n');
  struct Case {
    rlim_t mLimit;
    const char *mCondition;
  };
  // With 100 bytes to write, a limit of 0 refuses the first byte and ends at "r3x"; a limit of 10
  // lets a first part through and ends at "r4x".
  const Case CASES[] = {{0, "r3x"}, {10, "r4x"}};
  const std::string file = (mFolder / "a.txt").string ();
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write returns
  // an error instead, which becomes the "File too large" expected below.
  const auto previous_handler = std::signal (SIGXFSZ, SIG_IGN);
  rlimit limit {};
  ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limit), 0);
  for (const auto &c : CASES) {
    rlimit lowered = limit;
    // Only the soft limit is lowered. The hard limit stays, so a process without privileges can
    // raise the soft one again after the case.
    lowered.rlim_cur = c.mLimit;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &lowered), 0);
    EXPECT_FAILS_NAMING (c.mCondition, file, "File too large",
                         FileSystemProc::save_file (at ("a.txt"), view_of (content)));
    // The limit holds for every file the process writes, so it is lifted before anything else is
    // checked or reported.
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ (kovo_test::read_file (mFolder / "a.txt"), "old");
    EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"a.txt"});
  }
  std::signal (SIGXFSZ, previous_handler);
}

TEST_F (FileSystemFileTest, SizeLimitsAreRefused) {
  const unsigned char byte[1] = {0};
  // The buffer claims the full limit as its size but stands on a single byte, so the save has to
  // refuse it by size before reading any data.
  const Buffer<unsigned char, ARGC<-4>> data (ARGVP0, &byte, FileSystemProc::load_file_size ());
  EXPECT_FAILS ("data.size () < load_file_size ()", FileSystemProc::save_file (at ("big"), data));
  EXPECT_TRUE (names_in (mFolder).empty ());
  // A sparse file of the limit's size: refused before anything is allocated.
  {
    std::ofstream file (mFolder / "big", std::ios::binary);
  }
  // The size equals the limit exactly, and the condition asks for less, so this is the smallest
  // file that is refused.
  fs::resize_file (mFolder / "big", std::uintmax_t (FileSystemProc::load_file_size ()));
  const LENGTH descriptors = open_descriptors ();
  EXPECT_FAILS ("r2x >= 0 && r2x < load_file_size ()", FileSystemProc::load_file (at ("big")));
  EXPECT_EQ (open_descriptors (), descriptors);
}

TEST_F (FileSystemFileTest, LoadNeverCreatesAFile) {
  EXPECT_FAILS ("me != nullptr", FileSystemProc::load_file (at ("missing.txt")));
  EXPECT_FALSE (fs::exists (mFolder / "missing.txt"));
  fs::create_directories (mFolder / "dir");
  EXPECT_FAILS ("me != nullptr", FileSystemProc::load_file (at ("dir")));
}

TEST_F (FileSystemFileTest, HeapFailuresLeaveNothingBehind) {
  kovo_test::write_file (mFolder / "a.txt", "old content");
  const LENGTH descriptors = open_descriptors ();
  bool done = false;
  // Each round sets the fault one step further and the loop ends with the first save that gets
  // through, so every earlier failing step has been tried by then. The bound of 64 stops the loop
  // if no save ever succeeds.
  for (LENGTH n = 1; !done; n++) {
    ASSERT_LT (n, 64);
    // Declared outside the try, so it outlives the fault and everything the save unwinds, and is
    // destroyed at the end of each round.
    const kovo_test::HeapBalance balance;
    try {
      const kovo_test::HeapFault fault (n);
      FileSystemProc::save_file (at ("a.txt"), view_of ("new content"));
      done = true;
    } catch (const Kovo::Exception &) {
      // The fault is already destroyed when the handler runs, so reading the file here is not hit
      // by it. A failed save must leave the old bytes complete at every step.
      EXPECT_EQ (kovo_test::read_file (mFolder / "a.txt"), "old content") << n;
    }
    EXPECT_EQ (names_in (mFolder), std::vector<std::string> {"a.txt"}) << n;
    EXPECT_EQ (open_descriptors (), descriptors) << n;
  }
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.txt"), "new content");
  done = false;
  for (LENGTH n = 1; !done; n++) {
    ASSERT_LT (n, 64);
    const kovo_test::HeapBalance balance;
    try {
      const kovo_test::HeapFault fault (n);
      // The loaded buffer is a temporary, released before the round ends, so a successful load
      // also has to leave nothing allocated.
      EXPECT_EQ (bytes_of (FileSystemProc::load_file (at ("a.txt"))), "new content");
      done = true;
    } catch (const Kovo::Exception &) {
    }
    EXPECT_EQ (open_descriptors (), descriptors) << n;
  }
}

TEST_F (FileSystemFileTest, FindFile) {
  kovo_test::write_file (mFolder / "a.txt", "a");
  fs::create_directories (mFolder / "dir");
  EXPECT_TRUE (FileSystemProc::find_file (at ("a.txt")));
  EXPECT_FALSE (FileSystemProc::find_file (at ("dir")));
  EXPECT_FALSE (FileSystemProc::find_file (at ("missing")));
  // An empty path is answered with false, not with a failure.
  EXPECT_FALSE (FileSystemProc::find_file (str ("")));
}

TEST_F (FileSystemFileTest, IdenticalFile) {
  kovo_test::write_file (mFolder / "a.txt", "a");
  // Given the same content as a.txt on purpose: the comparison is about being the same file, not
  // about equal bytes, so this pair has to differ while the hard link and the symbolic link match.
  kovo_test::write_file (mFolder / "b.txt", "a");
  fs::create_hard_link (mFolder / "a.txt", mFolder / "hard.txt");
  fs::create_symlink (mFolder / "a.txt", mFolder / "soft.txt");
  fs::create_directories (mFolder / "dir");
  const CurrentFolder current (mFolder);
  EXPECT_TRUE (FileSystemProc::identical_file (str ("a.txt"), str ("./a.txt")));
  EXPECT_TRUE (FileSystemProc::identical_file (str ("a.txt"), str ("dir/../a.txt")));
  EXPECT_TRUE (FileSystemProc::identical_file (str ("a.txt"), str ("hard.txt")));
  EXPECT_TRUE (FileSystemProc::identical_file (str ("soft.txt"), at ("a.txt")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("a.txt"), str ("b.txt")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("missing"), str ("a.txt")));
  EXPECT_FALSE (FileSystemProc::identical_file (str ("a.txt"), str ("missing")));
  // Only files can be identical; a folder is not, even compared with itself.
  EXPECT_FALSE (FileSystemProc::identical_file (str ("dir"), str ("dir")));
  EXPECT_FALSE (fs::exists (mFolder / "missing"));
}

TEST_F (FileSystemFileTest, BuildDirectoryMakesEveryMissingFolder) {
  FileSystemProc::build_directory (at ("out/a/b"));
  EXPECT_TRUE (fs::is_directory (mFolder / "out" / "a" / "b"));
  // Building folders that already exist is no error, so callers need not check first.
  FileSystemProc::build_directory (at ("out/a/b"));
  FileSystemProc::build_directory (at ("out\\c\\"));
  EXPECT_TRUE (fs::is_directory (mFolder / "out" / "c"));
  const CurrentFolder current (mFolder);
  // Joined to the current folder, and a plain relative path below it.
  FileSystemProc::build_directory (str ("./dot/x"));
  FileSystemProc::build_directory (str ("rel/y"));
  EXPECT_TRUE (fs::is_directory (mFolder / "dot" / "x"));
  EXPECT_TRUE (fs::is_directory (mFolder / "rel" / "y"));
  // A file in the way is passed over; the save into it fails later.
  kovo_test::write_file (mFolder / "file", "f");
  FileSystemProc::build_directory (str ("file/z"));
  EXPECT_FAILS ("me != nullptr", FileSystemProc::save_file (str ("file/z/a"), view_of ("x")));
}

TEST_F (FileSystemFileTest, BuildDirectoryFailures) {
  // An empty path splits into no components, and at least one is required.
  EXPECT_FAILS ("r2x.length () >= 1", FileSystemProc::build_directory (str ("")));
  EXPECT_FAILS (ENDING_ITEM_FAILURE, FileSystemProc::build_directory (at ("a//b")));
  // The folder "a" is missing too, so the whole path is checked before the first folder is made.
  EXPECT_TRUE (names_in (mFolder).empty ());
}

TEST_F (FileSystemFileTest, MoveFile) {
  kovo_test::write_file (mFolder / "a.log", "a");
  kovo_test::write_file (mFolder / "b.log", "b");
  // A plain POSIX rename would silently replace the target. Here an existing target is a failure,
  // and both files keep their contents.
  EXPECT_FAILS ("!r1x", FileSystemProc::move_file (at ("a.log"), at ("b.log")));
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.log"), "a");
  EXPECT_EQ (kovo_test::read_file (mFolder / "b.log"), "b");
  FileSystemProc::move_file (at ("a.log"), at ("c.log"));
  EXPECT_EQ (names_in (mFolder), (std::vector<std::string> {"b.log", "c.log"}));
  EXPECT_EQ (kovo_test::read_file (mFolder / "c.log"), "a");
  // No file to move is no error.
  FileSystemProc::move_file (at ("a.log"), at ("d.log"));
  // The listing is the same as before, so a move without a source creates no empty target either.
  EXPECT_EQ (names_in (mFolder), (std::vector<std::string> {"b.log", "c.log"}));
}

}  // namespace
