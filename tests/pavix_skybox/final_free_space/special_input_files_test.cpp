// Files that are not what they seem, in a generated FinalFreeSpace project: a
// named pipe in place of an input makes the run fail at once, naming the
// pipe, where an open would wait forever for a writer; an output that is a
// link to a file elsewhere is replaced by the new file, and the file
// elsewhere stays as it was.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix/process.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

const std::string GENERATOR = PAVIX_SAMPLE_PROJECT_PATH;

// How one run over a project ended: the failure's text and the file it
// named, all empty when the run succeeded.
struct OUTCOME {
  bool mFailed = false;
  std::string mText;
  std::string mPath;
  std::string mReason;
};

class SpecialInputFilesTest : public kovo_test::TempFolderTest {
 protected:
  // A project folder without trailing separator, as the host passes it.
  std::string project (const std::string &name) const { return path (name); }

  void generate (const std::string &name, const std::vector<std::string> &options = {}) const {
    std::vector<std::string> args = {project (name), "--points", "20000"};
    args.insert (args.end (), options.begin (), options.end ());
    const kovo_test::RESULT result = kovo_test::run (GENERATOR, args);
    ASSERT_EQ (result.mStatus, 0) << result.mErr;
  }

  // One whole run in this process, its console text put aside.
  OUTCOME run_process (const std::string &name) const {
    OUTCOME ret;
    kovo_test::StdoutCapture capture;
    try {
      Kovo::StrongRef<Pavix::Process> process = Pavix::create_FinalFreeSpaceProcess ();
      process.to ().initialize (Kovo::String<char> (project (name).c_str ()));
      process.to ().execute ();
    } catch (const Kovo::Exception &e) {
      ret.mFailed = true;
      ret.mText = e.what ();
      ret.mPath = e.path () != nullptr ? e.path () : "";
      ret.mReason = e.reason () != nullptr ? e.reason () : "";
    }
    capture.text ();
    return ret;
  }

  // A copy of the project base under name, replacing any earlier one,
  // without the results of the base's own run.
  void copy_project (const std::string &base, const std::string &name) const {
    fs::remove_all (path (name));
    fs::copy (path (base), path (name), fs::copy_options::recursive);
    fs::remove_all (path (name + "/results"));
  }
};

// Each input in turn becomes a named pipe. The store's own opens do not name
// their file, so for it only the failure itself is checked.
TEST_F (SpecialInputFilesTest, APipeInPlaceOfAnInputFailsTheRunAtOnce) {
  generate ("computed");
  ASSERT_FALSE (run_process ("computed").mFailed);
  generate ("extras", {"--extras", path ("computed/results/laserData/cover")});
  ASSERT_FALSE (run_process ("extras").mFailed);
  std::string panorama_image;
  for (const auto &i : fs::directory_iterator (path ("computed/caches/reimages")))
    panorama_image = "caches/reimages/" + i.path ().filename ().string ();
  ASSERT_FALSE (panorama_image.empty ());
  const struct {
    const char *mBase;
    std::string mInput;
    bool mNamed;
  } CASES[] = {
      {"computed", "caches/split_data.json", true},
      {"computed", "caches/panorama.json", true},
      {"computed", "caches/reconstruction/chunk.json", true},
      {"computed", "caches/reconstruction/final.bin", true},
      {"computed", panorama_image, true},
      {"extras", "extras/info.json", true},
      {"extras", "extras/final_freespace.png", true},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mInput);
    copy_project (c.mBase, "case");
    const std::string input = project ("case") + "/" + c.mInput;
    fs::remove (input);
    ASSERT_TRUE (kovo_test::make_fifo (input));
    const OUTCOME outcome = run_process ("case");
    ASSERT_TRUE (outcome.mFailed) << "the run succeeded";
    EXPECT_TRUE (fs::is_fifo (input));
    EXPECT_FALSE (fs::exists (path ("case/results/laserData/cover/info.json")));
    if (!c.mNamed)
      continue;
    EXPECT_EQ (outcome.mPath, input) << outcome.mText;
    EXPECT_EQ (outcome.mReason, "Not a regular file") << outcome.mText;
  }
}

// A setting file is one of several candidates, and one that cannot be read
// contributes nothing: a pipe in its place is passed over like a missing
// file, and the run goes on with the other settings.
TEST_F (SpecialInputFilesTest, APipeInPlaceOfTheSettingFileIsPassedOver) {
  generate ("p");
  ASSERT_TRUE (kovo_test::make_fifo (path ("p/setting.xml")));
  const OUTCOME outcome = run_process ("p");
  EXPECT_FALSE (outcome.mFailed) << outcome.mText;
  EXPECT_TRUE (fs::exists (path ("p/results/laserData/cover/info.json")));
}

// The grid's file is a link to a file outside the project: the save replaces
// the link with the new file and leaves the outside file and its mode alone.
TEST_F (SpecialInputFilesTest, ALinkedOutputIsReplacedNotWrittenThrough) {
  generate ("p");
  kovo_test::write_file (path ("outside.csv"), "outside bytes");
  ASSERT_EQ (::chmod (path ("outside.csv").c_str (), 0640), 0);
  fs::create_directories (path ("p/results/laserData"));
  const std::string grid_file = path ("p/results/laserData/final_freespace.csv");
  fs::create_symlink (path ("outside.csv"), grid_file);
  const OUTCOME outcome = run_process ("p");
  ASSERT_FALSE (outcome.mFailed) << outcome.mText;
  EXPECT_FALSE (fs::is_symlink (grid_file));
  EXPECT_TRUE (fs::is_regular_file (grid_file));
  EXPECT_GT (fs::file_size (grid_file), 0u);
  EXPECT_EQ (bytes_of ("outside.csv"), "outside bytes");
  EXPECT_EQ (fs::status (path ("outside.csv")).permissions (),
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
