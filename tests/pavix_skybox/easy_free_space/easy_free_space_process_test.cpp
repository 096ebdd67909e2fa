// The EasyFreeSpace process object as the host drives it: `initialize` on
// good and bad folders, the console text of a skipped and of a whole run on
// a hand-made project, and runs on broken projects, which must fail with a
// clear text before either result file is written.

#include "tests/support/failure.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_skybox/easy_free_space/easy_free_space_process.h"
#include "tests/support/console_log.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using Implement = Pavix::EasyFreeSpaceProcess::Private::Implement;
using kovo_test::LogCapture;
using kovo_test::masked;
using kovo_test::StdoutCapture;

const std::string CSV = "results/laserData/final_freespace.csv";
const std::string OBJ = "caches/reconstruction/final_freespace.obj";

// The lines every run begins and ends with.
const std::string BANNER = "[*][PRINT] : \n"
                           "[*][INFO] : EasyFreeSpaceProcess:\n"
                           "[*][INFO] : BUILD-TIME = *\n"
                           "[*][WARN] : in *\n";
const std::string CLOSING = "[*][WARN] : total time costs : *\n"
                            "[*][INFO] : all done\n"
                            "[*][PRINT] : \n";

// The option file of a floor of 3 x 3 cells of width 1, the square from
// (0, 0) to (3, 3) on the floor, drawn in the file frame (second axis up),
// with the numbers given before the polygons and the mesh named by mesh.
std::string option_json (const std::string &numbers, const std::string &mesh) {
  return "{" + numbers + "\"obj_file\": \"" + mesh +
         "\", \"polygon\": [{\"triangle\": ["
         "{\"position\": {\"x\": 0, \"y\": 0, \"z\": 0}}, {\"position\": {\"x\": 3, \"y\": 0, \"z\": 0}}, "
         "{\"position\": {\"x\": 3, \"y\": 0, \"z\": 3}}, {\"position\": {\"x\": 0, \"y\": 0, \"z\": 3}}]}]}";
}

// One triangle far away from the floor: it blocks no link.
const std::string FAR_MESH = "v 100 0 100\nv 101 0 100\nv 100 1 100\nf 1 2 3\n";

class EasyFreeSpaceProcessTest : public kovo_test::TempFolderTest {
 protected:
  // A project folder without trailing separator, as the host passes it.
  std::string project (const std::string &name) const { return path (name); }

  void write (const std::string &name, const std::string &text) const {
    fs::create_directories (fs::path (path (name)).parent_path ());
    kovo_test::write_file (path (name), text);
  }

  // The floor and the far mesh, the mesh in a folder below "extras/".
  void tiny_project (const std::string &name) const {
    write (name + "/extras/option.json", option_json ("", "meshes/far.obj"));
    write (name + "/extras/meshes/far.obj", FAR_MESH);
  }

  // One whole run in this process; the console text it printed.
  std::string run_process (const std::string &name) const {
    Implement process;
    const LogCapture log (path ("log-" + name));
    process.initialize (Kovo::String<char> (project (name).c_str ()));
    process.execute ();
    return log.text ();
  }
};

TEST_F (EasyFreeSpaceProcessTest, FolderWithTrailingSeparatorIsRefused) {
  fs::create_directories (path ("p"));
  for (const char *separator : {"/", "\\"}) {
    Implement slashed;
    EXPECT_FAILS ("!mWorkingName.empty ()",
                  slashed.initialize (Kovo::String<char> ((project ("p") + separator).c_str ())));
    EXPECT_FALSE (slashed.mEnableProcess) << separator;
  }
  Implement empty;
  EXPECT_FAILS ("!mWorkingName.empty ()", empty.initialize (Kovo::String<char> ()));
}

// Nothing is read by `initialize`: an empty folder runs, and what is
// missing is only noticed by `execute`.
TEST_F (EasyFreeSpaceProcessTest, EmptyFolderInitializesAndIsEnabled) {
  fs::create_directories (path ("p"));
  Implement process;
  process.initialize (Kovo::String<char> (project ("p").c_str ()));
  EXPECT_TRUE (process.mEnableProcess);
  EXPECT_EQ (kovo_test::text_of (process.mWorkingPath), project ("p") + "/");
  EXPECT_EQ (kovo_test::text_of (process.mWorkingName), "p");
  EXPECT_TRUE (fs::is_empty (path ("p")));
}

TEST_F (EasyFreeSpaceProcessTest, ExecuteWithoutInitializeSkipsAndMakesNoFolder) {
  const fs::path here = fs::current_path ();
  Implement process;
  std::string console;
  {
    const LogCapture log (path ("log"));
    process.execute ();
    console = log.text ();
  }
  EXPECT_EQ (masked (console), BANNER + "[*][WARN] : skip EasyFreeSpaceProcess\n" + CLOSING);
  // An empty name and an empty path.
  std::string lines = console;
  lines.erase (std::remove (lines.begin (), lines.end (), '\r'), lines.end ());
  EXPECT_NE (lines.find ("[WARN] : in  ()\n"), std::string::npos) << console;
  EXPECT_EQ (names (), (std::vector<std::string> {"log"}));
  // The output folders would be made relative to the current folder.
  EXPECT_FALSE (fs::exists (here / "results"));
  EXPECT_FALSE (fs::exists (here / "caches"));
}

TEST_F (EasyFreeSpaceProcessTest, SecondInitializeFails) {
  fs::create_directories (path ("p"));
  Implement process;
  process.initialize (Kovo::String<char> (project ("p").c_str ()));
  EXPECT_FAILS ("!(mTree[iy].mPlayed)", process.initialize (Kovo::String<char> (project ("p").c_str ())));
}

// The log of the hand-made project: the output folders first; then what the
// CSV writer needs, deepest first, by depth: the option file; the mesh's
// name and the axis matrices; the mesh and the polygons; the numbers, the
// triangles and the tree; the link test and the cells; the grid; its order.
// Then the settings, which only the OBJ writer needs, and the OBJ writer
// last. Nine cells, all linked.
const std::string WHOLE_RUN = BANNER +
    "[*][INFO] : ACT_mWorkingPath\n"
    "[*][INFO] : CON_mEasyPointCloudOptionJson\n"
    "[*][INFO] : CON_mEasyPointCloudFile\n"
    "[*][INFO] : CON_mEasyPointCloudMatrix\n"
    "[*][INFO] : CON_mEasyPointCloudVertex\n"
    "[*][DEBUG] : Loading obj file succeeded...... \n"
    "[*][INFO] : CON_mEasyPointCloudOptionPolygon\n"
    "[*][INFO] : CON_mEasyPointCloudOption\n"
    "[*][INFO] : CON_mEasyPointCloudOptionTriangle\n"
    "[*][INFO] : CON_mEasyFreeSpaceBVHTree\n"
    "[*][INFO] : SUB_mEasyFreeSpaceLink\n"
    "[*][INFO] : CON_mEasyPointCloudOptionRasterization\n"
    "[*][INFO] : CON_mEasyFreeSpace\n"
    "[*][DEBUG] : freespace weight\n"
    "[*][DEBUG] : freespace indicator\n"
    "[*][DEBUG] : freespace neighbor\n"
    "[*][DEBUG] : freespace source\n"
    "[*][INFO] : CON_mEasyFreeSpaceOrder\n"
    "[*][DEBUG] : total points count = 9\n"
    "[*][DEBUG] : rest points count = 9 (100%)\n"
    "[*][INFO] : ACT_mEasyFreeSpaceCSV\n"
    "[*][INFO] : CON_mSettingXml\n"
    "[*][INFO] : CON_mSetting\n"
    "[*][INFO] : ACT_mEasyFreeSpaceObj\n" + CLOSING;

// The number of lines of a CR LF text that begin with prefix; with an empty
// prefix, every line.
long lines_starting (const std::string &text, const std::string &prefix) {
  long ret = 0;
  for (std::size_t at = 0, end = 0; (end = text.find ("\r\n", at)) != std::string::npos; at = end + 2)
    if (text.compare (at, prefix.size (), prefix) == 0)
      ret++;
  return ret;
}

TEST_F (EasyFreeSpaceProcessTest, WholeRunPrintsItsNodesInOrderAndWritesBothFiles) {
  tiny_project ("p");
  EXPECT_EQ (masked (run_process ("p")), WHOLE_RUN);
  // Nine rows; the OBJ: nine vertices, the 20 links of a 3 x 3 floor from
  // both ends, and its three empty lines.
  const std::string csv = bytes_of ("p/" + CSV);
  const std::string obj = bytes_of ("p/" + OBJ);
  EXPECT_EQ (lines_starting (csv, ""), 9) << csv;
  EXPECT_EQ (lines_starting (obj, "v "), 9) << obj;
  EXPECT_EQ (lines_starting (obj, "l "), 40) << obj;
  EXPECT_EQ (lines_starting (obj, ""), 9 + 40 + 3) << obj;
}

// An empty polygon list leaves no cell: no failure, an empty CSV and an OBJ
// of its three empty lines.
TEST_F (EasyFreeSpaceProcessTest, NoPolygonIsNoFailure) {
  write ("p/extras/option.json", "{\"obj_file\": \"far.obj\", \"polygon\": []}");
  write ("p/extras/far.obj", FAR_MESH);
  const std::string console = masked (run_process ("p"));
  EXPECT_NE (console.find ("total points count = 0\n"), std::string::npos) << console;
  EXPECT_NE (console.find ("[INFO] : all done\n"), std::string::npos) << console;
  ASSERT_TRUE (fs::is_regular_file (path ("p/" + CSV)));
  EXPECT_EQ (bytes_of ("p/" + CSV), "");
  EXPECT_EQ (bytes_of ("p/" + OBJ), "\r\n\r\n\r\n");
}

// Broken projects: each fails with its condition, and neither result file
// nor a temporary file of a save is left.
TEST_F (EasyFreeSpaceProcessTest, BrokenProjectsFailBeforeAnyResult) {
  const std::string GOOD_OPTION = option_json ("", "far.obj");
  const struct {
    const char *mName;
    std::string mOption;  // empty: no option file
    std::string mMesh;
    const char *mCondition;
    const char *mNames = "";  // the file the failure names, below the project
  } CASES[] = {
      {"no option file", "", FAR_MESH, "me != nullptr", "extras/option.json"},
      {"broken option file", "{\"obj_file\": \"far.obj\", ", FAR_MESH, "rax[0] == STRU8 ('\\\"')"},
      {"no obj_file", "{\"polygon\": []}", FAR_MESH, "FileSystemProc::find_file (mEasyPointCloudFile)"},
      {"empty obj_file", option_json ("", ""), FAR_MESH, "FileSystemProc::find_file (mEasyPointCloudFile)"},
      {"obj_file of a folder", option_json ("", "meshes"), FAR_MESH, "FileSystemProc::find_file (mEasyPointCloudFile)"},
      {"obj_file of no file", option_json ("", "near.obj"), FAR_MESH,
       "FileSystemProc::find_file (mEasyPointCloudFile)"},
      {"obj_file climbing out", option_json ("", "../far.obj"), FAR_MESH,
       "name.empty () || ConsistencyProc::is_relative_file (name)"},
      {"obj_file climbing out below", option_json ("", "meshes/../../far.obj"), FAR_MESH,
       "name.empty () || ConsistencyProc::is_relative_file (name)"},
      {"absolute obj_file", option_json ("", "/far.obj"), FAR_MESH,
       "name.empty () || ConsistencyProc::is_relative_file (name)"},
      {"obj_file with a leading backslash", option_json ("", "\\\\far.obj"), FAR_MESH,
       "name.empty () || ConsistencyProc::is_relative_file (name)"},
      {"mesh that does not parse", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "false", "extras/far.obj"},
      {"face index past the vertices", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",
       "ix < mMeshfixVertex.length ()"},
      {"relative face index before the first vertex", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -5 -4 -3\n",
       "ix >= 0 && ix < INDEX_LIMIT"},
      {"the largest int as a face index", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2147483647\n",
       "ix < mMeshfixVertex.length ()"},
      // The parser would read it as -1, the last vertex, and take a wrong triangle.
      {"a face index beyond int", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9223372036854775808\n",
       "face_index_fits_in_int", "extras/far.obj"},
      {"mesh of vertices only", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "mMeshfixFace.length() > 0"},
      {"mesh of two-corner faces", GOOD_OPTION, "v 0 0 0\nv 1 0 0\nf 1 2\n", "mMeshfixFace.length() > 0"},
      {"empty mesh", GOOD_OPTION, "", "mMeshfixFace.length() > 0"},
      // JSON has no infinity and 1e999 reads as the default: the reader
      // takes the text "inf".
      {"infinite camera height", option_json ("\"camera_height\": \"inf\", ", "far.obj"), FAR_MESH,
       "camera_height_is_finite"},
      {"infinite voxel width", option_json ("\"voxel_width\": \"-inf\", ", "far.obj"), FAR_MESH,
       "voxel_width_is_not_infinite"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    const fs::path broken = path ("broken");
    fs::remove_all (broken);
    fs::create_directories (broken / "extras/meshes");
    if (!c.mOption.empty ())
      kovo_test::write_file ((broken / "extras/option.json").string (), c.mOption);
    kovo_test::write_file ((broken / "extras/far.obj").string (), c.mMesh);
    Implement process;
    StdoutCapture capture;
    std::string failure;
    std::string named;
    try {
      process.initialize (Kovo::String<char> (broken.c_str ()));
      process.execute ();
    } catch (const Kovo::Exception &e) {
      failure = e.what ();
      named = e.path () == nullptr ? "" : e.path ();
    }
    capture.text ();
    EXPECT_EQ (kovo_test::condition_of (failure.c_str ()), c.mCondition) << failure;
    if (*c.mNames != 0) {
      EXPECT_EQ (named, (broken / c.mNames).string ()) << failure;
    }
    EXPECT_FALSE (fs::exists (broken / CSV)) << failure;
    EXPECT_FALSE (fs::exists (broken / OBJ)) << failure;
    for (const auto &i : fs::recursive_directory_iterator (broken))
      EXPECT_NE (i.path ().filename ().string ().rfind (".kovo-save", 0), 0u) << i.path ();
  }
}

}  // namespace
