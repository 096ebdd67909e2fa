// ObjReader: triangles, texture coordinates, normals and materials, warnings, and the files it refuses.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kovo/debugger/console_proc.h"
#include "pavix_common/obj_reader.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::LENGTH;
using Pavix::ObjReader;
using Kovo::ConsoleService;
using Materials = Kovo::Array<ObjReader::Material_t, Kovo::ARGC<-2>>;
using Shapes = Kovo::Array<ObjReader::Shape_t, Kovo::ARGC<-2>>;

using kovo_test::read_file;
using kovo_test::write_file;
using kovo_test::StdoutCapture;

// One console level switched off while this lives.
class LevelOff {
 public:
  // Enabling one of the OPTION_NO_ flags is what silences a level. The flag is set inside the
  // locked call, and the option is kept so that the destructor clears the same one.
  explicit LevelOff (const Kovo::EFLAG &option) : mOption (option) {
    Kovo::ConsoleProc::locked ([&] (ConsoleService &console) { console.enable (mOption); });
  }
  // Clears the flag whatever it was before construction, so two objects with the same option must
  // not be nested: the inner one would switch the level on again. Running on scope exit, it also
  // covers a test that an ASSERT leaves early.
  ~LevelOff () {
    Kovo::ConsoleProc::locked ([&] (ConsoleService &console) { console.disable (mOption); });
  }

 private:
  Kovo::EFLAG mOption;
};

// A folder of its own for each test: <tmp>/mesh holds the OBJ, <tmp> is its parent.
class ObjReaderTest : public ::testing::Test {
 protected:
  // Creates the mesh folder and its subfolder in one call. create_directories returns true only if
  // it made something, so a folder left from elsewhere fails the setup.
  void SetUp () override { ASSERT_TRUE (std::filesystem::create_directories (mFolder + "/sub")); }

  // Each call overwrites the same mesh.obj. A path returned earlier therefore names the newest
  // text, and a test that needs two OBJ files at once must write the second one itself.
  std::string obj (const std::string &text) {
    const std::string ret = mFolder + "/mesh.obj";
    write_file (ret, text);
    return ret;
  }

  // Loads with the mesh's folder as the material folder; the console text is kept.
  void load (const std::string &path, const bool &triangulate = true) {
    // The capture must begin before LoadObj. If LoadObj throws, the assignment to mConsole is
    // skipped and the text of an earlier load stays there, which is why tests that expect a
    // failure call LoadObj directly under a capture of their own.
    StdoutCapture capture;
    ObjReader::LoadObj (Kovo::String<char> (path.c_str ()), Kovo::String<char> (mFolder.c_str ()), mAttrib,
                        mMaterials, mShapes, triangulate);
    mConsole = capture.text ();
  }

  // Copies the corner count of each face into a std::vector, so that a test can compare the whole
  // list at once. The shape must exist: the default 0 needs at least one shape loaded.
  std::vector<LENGTH> counts (const LENGTH &shape = 0) const {
    std::vector<LENGTH> ret;
    for (const auto &i : mShapes[shape].mMesh.mFaceVertexCounts)
      ret.push_back (i);
    return ret;
  }

  // Members are initialised in the order they are declared, and mRoot is built from mTemp, mFolder
  // from mRoot. Reordering them would read a member before it is constructed.
  kovo_test::TempFolder mTemp {"pavix_obj_", "/tmp"};
  const std::string mRoot = mTemp.path ().string ();
  const std::string mFolder = mRoot + "/mesh";
  // The outputs live as long as the test, so several loads share them. Tests rely on this both
  // ways: a good load replaces what they hold, and a failed one must leave it.
  ObjReader::Attrib_t mAttrib;
  Materials mMaterials;
  Shapes mShapes;
  std::string mConsole;
};

// Ends with a line feed so that more lines can be appended. It defines vertices 1 to 3, so the
// next "v" line after it is vertex 4.
const char TRIANGLE[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST_F (ObjReaderTest, ReadsOneTriangle) {
  load (obj (TRIANGLE));
  ASSERT_EQ (mAttrib.mVertices.length (), 3);
  const double expected[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (LENGTH i = 0; i < 3; i++) {
    for (LENGTH axis = 0; axis < 3; axis++)
      EXPECT_EQ (mAttrib.mVertices[i][axis], expected[i][axis]);
    // Vertices carry a fourth coordinate of 1, although the file gives three.
    EXPECT_EQ (mAttrib.mVertices[i][3], 1.0);
  }
  EXPECT_EQ (mAttrib.mNormals.length (), 0);
  EXPECT_EQ (mAttrib.mTexcoords.length (), 0);
  EXPECT_EQ (mMaterials.length (), 0);
  ASSERT_EQ (mShapes.length (), 1);
  const ObjReader::Mesh_t &mesh = mShapes[0].mMesh;
  ASSERT_EQ (mesh.mIndices.length (), 3);
  for (LENGTH i = 0; i < 3; i++) {
    // OBJ counts from 1 and the mesh from 0: "f 1 2 3" becomes 0, 1, 2.
    EXPECT_EQ (mesh.mIndices[i].mVertexIndex, i);
    // -1 marks a corner that names no normal or no texture coordinate.
    EXPECT_EQ (mesh.mIndices[i].mNormalIndex, -1);
    EXPECT_EQ (mesh.mIndices[i].mTexcoordIndex, -1);
  }
  EXPECT_EQ (counts (), std::vector<LENGTH> {3});
  // There is one material id for each face, not for each corner, and -1 stands for no material.
  ASSERT_EQ (mesh.mMaterialIds.length (), 1);
  EXPECT_EQ (mesh.mMaterialIds[0], -1);
  EXPECT_EQ (mConsole, "Loading obj file succeeded...... \n");
}

TEST_F (ObjReaderTest, ReadsTextureCoordinatesNormalsAndNames) {
  load (obj (std::string ("o plate\n") + TRIANGLE + "vt 0.25 0.75\nvt 0.5 1\nvn 0 0 1\nf 1/2/1 2/1/1 3/2/1\n"));
  ASSERT_EQ (mAttrib.mTexcoords.length (), 2);
  EXPECT_EQ (mAttrib.mTexcoords[0][0], 0.25);
  EXPECT_EQ (mAttrib.mTexcoords[0][1], 0.75);
  EXPECT_EQ (mAttrib.mTexcoords[1][0], 0.5);
  EXPECT_EQ (mAttrib.mTexcoords[1][1], 1.0);
  ASSERT_EQ (mAttrib.mNormals.length (), 1);
  EXPECT_EQ (mAttrib.mNormals[0][2], 1.0);
  // The fourth component of a normal is 0, where that of a vertex is 1.
  EXPECT_EQ (mAttrib.mNormals[0][3], 0.0);
  ASSERT_EQ (mShapes.length (), 1);
  EXPECT_EQ (kovo_test::text_of (mShapes[0].mName), "plate");
  const ObjReader::Mesh_t &mesh = mShapes[0].mMesh;
  ASSERT_EQ (mesh.mIndices.length (), 6);
  // The first face takes index entries 0 to 2, so entry 3 is the first corner of the second face.
  // "1/2/1" is vertex, texture coordinate, normal, which gives 0, 1, 0 counted from zero.
  EXPECT_EQ (mesh.mIndices[3].mVertexIndex, 0);
  EXPECT_EQ (mesh.mIndices[3].mTexcoordIndex, 1);
  EXPECT_EQ (mesh.mIndices[3].mNormalIndex, 0);
  EXPECT_EQ (mesh.mIndices[4].mTexcoordIndex, 0);
}

TEST_F (ObjReaderTest, TriangulatesAQuadOnlyWhenAsked) {
  const std::string path = obj ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  load (path, true);
  // A quad split in two gives two counts of 3, six indices and two material ids, as each triangle
  // carries its own id.
  EXPECT_EQ (counts (), (std::vector<LENGTH> {3, 3}));
  EXPECT_EQ (mShapes[0].mMesh.mIndices.length (), 6);
  EXPECT_EQ (mShapes[0].mMesh.mMaterialIds.length (), 2);
  // The same outputs are used again: one count of 4 and four indices show that a load replaces
  // earlier results and does not append to them.
  load (path, false);
  EXPECT_EQ (counts (), std::vector<LENGTH> {4});
  EXPECT_EQ (mShapes[0].mMesh.mIndices.length (), 4);
}

TEST_F (ObjReaderTest, ReadsMaterialsFromTheFolder) {
  write_file (mFolder + "/room.mtl", "newmtl wall\nKd 1 1 1\nmap_Kd wall.jpg\n\nnewmtl floor\nmap_Kd tex/floor.png\n");
  write_file (mFolder + "/sub/extra.mtl", "newmtl door\n");
  // TRIANGLE's face comes before the first usemtl and so has no material. The added vertex is
  // number 4, used by the two faces that follow.
  load (obj (std::string ("mtllib room.mtl\nmtllib sub/extra.mtl\n") + TRIANGLE +
             "v 1 1 0\nusemtl floor\nf 2 4 3\nusemtl door\nf 1 2 4\n"));
  // Materials are numbered through both libraries in the order they are named: wall 0, floor 1,
  // door 2.
  ASSERT_EQ (mMaterials.length (), 3);
  EXPECT_EQ (kovo_test::text_of (mMaterials[0].mName), "wall");
  EXPECT_EQ (kovo_test::text_of (mMaterials[0].mDiffuseTexture), "wall.jpg");
  EXPECT_EQ (kovo_test::text_of (mMaterials[1].mName), "floor");
  // The texture name is kept as the library writes it, without the material folder in front.
  EXPECT_EQ (kovo_test::text_of (mMaterials[1].mDiffuseTexture), "tex/floor.png");
  EXPECT_EQ (kovo_test::text_of (mMaterials[2].mName), "door");
  EXPECT_TRUE (mMaterials[2].mDiffuseTexture.empty ());
  // The ids are gathered over all shapes, so the check does not depend on how the faces are
  // divided among shapes.
  std::vector<LENGTH> ids;
  for (const auto &shape : mShapes)
    for (const auto &i : shape.mMesh.mMaterialIds)
      ids.push_back (i);
  EXPECT_EQ (ids, (std::vector<LENGTH> {-1, 1, 2}));
  EXPECT_EQ (mConsole, "Loading obj file succeeded...... \n");
}

// The folder is one path, whatever it holds: a ':' separates no search paths.
TEST_F (ObjReaderTest, ReadsMaterialsFromAFolderWithAColon) {
  const std::string folder = mRoot + "/scan:1";
  ASSERT_TRUE (std::filesystem::create_directories (folder));
  write_file (folder + "/room.mtl", "newmtl wall\n");
  write_file (folder + "/mesh.obj", std::string ("mtllib room.mtl\n") + TRIANGLE);
  StdoutCapture capture;
  // Called directly because load always passes mFolder, while here both the mesh and its library
  // lie in the folder with the colon.
  ObjReader::LoadObj (Kovo::String<char> ((folder + "/mesh.obj").c_str ()), Kovo::String<char> (folder.c_str ()),
                      mAttrib, mMaterials, mShapes, true);
  EXPECT_EQ (capture.text (), "Loading obj file succeeded...... \n");
  ASSERT_EQ (mMaterials.length (), 1);
  EXPECT_EQ (kovo_test::text_of (mMaterials[0].mName), "wall");
}

// A library named outside the folder is not read, even where the file
// exists; the refusal is an error text, and the mesh still loads.
TEST_F (ObjReaderTest, RefusesMaterialLibrariesOutsideTheFolder) {
  // The library exists one level above the material folder, so an empty material list cannot be
  // explained by a file that was not found.
  write_file (mRoot + "/outside.mtl", "newmtl secret\nmap_Kd secret.jpg\n");
  // The name as the OBJ writes it and as the parser reads it: a backslash
  // escapes the next character.
  const std::pair<std::string, std::string> names[] = {{"../outside.mtl", "../outside.mtl"},
                                                       {mRoot + "/outside.mtl", mRoot + "/outside.mtl"},
                                                       {"sub/../../outside.mtl", "sub/../../outside.mtl"},
                                                       {"..\\\\outside.mtl", "..\\outside.mtl"}};
  // The first three names all lead to the same outside.mtl; the third goes down into sub first and
  // then up twice. In the last pair the OBJ text holds two backslashes, and the message shows the
  // one left after the escape.
  for (const auto &[written, name] : names) {
    load (obj ("mtllib " + written + "\n" + TRIANGLE));
    EXPECT_EQ (mMaterials.length (), 0) << name;
    EXPECT_EQ (mAttrib.mVertices.length (), 3) << name;
    EXPECT_NE (mConsole.find ("ERR: Material file [ " + name + " ] is outside the material folder"), std::string::npos)
        << mConsole;
    EXPECT_NE (mConsole.find ("Loading obj file succeeded...... "), std::string::npos) << mConsole;
  }
}

TEST_F (ObjReaderTest, ReportsWarningsAndGoesOn) {
  load (obj (std::string ("mtllib none.mtl\n") + TRIANGLE + "usemtl nothing\nf 1 2 3\n"));
  EXPECT_EQ (mAttrib.mVertices.length (), 3);
  // rfind with position 0 can match only at the start, so this tests that the console text begins
  // with the prefix.
  EXPECT_EQ (mConsole.rfind ("WARN: ", 0), 0u) << mConsole;
  EXPECT_NE (mConsole.find ("Material file [ none.mtl ] not found"), std::string::npos) << mConsole;
  EXPECT_NE (mConsole.find ("material [ 'nothing' ] not found in .mtl"), std::string::npos) << mConsole;
  // A library that is not found and an unknown material name are warnings only; neither may
  // produce an error text.
  EXPECT_EQ (mConsole.find ("ERR: "), std::string::npos) << mConsole;
  // An empty library name names the folder, which is no library.
  load (obj (std::string ("mtllib \n") + TRIANGLE));
  EXPECT_EQ (mMaterials.length (), 0);
  EXPECT_EQ (mConsole.find ("ERR: "), std::string::npos) << mConsole;
  EXPECT_NE (mConsole.find ("Failed to load material file(s)"), std::string::npos) << mConsole;
  // Both lines are of their levels: switched off, they are gone.
  {
    // The inner scope ends both objects before the check below, so the levels are on again for
    // whatever follows.
    LevelOff no_warn (ConsoleService::OPTION_NO_WARN);
    LevelOff no_debug (ConsoleService::OPTION_NO_DEBUG);
    load (obj (std::string ("mtllib none.mtl\n") + TRIANGLE));
  }
  // The success line has gone together with the warning, so it belongs to the debug level.
  EXPECT_EQ (mConsole, "");
}

// A file whose warnings outgrow a console line still loads; the line is cut.
TEST_F (ObjReaderTest, CutsVeryLongMessages) {
  // The names alternate between two endings, so no usemtl line repeats the one before it. At 31
  // bytes a line, the text comes to some 1.2 MB.
  std::string text = TRIANGLE;
  for (int i = 0; i < 40000; i++)
    text += "usemtl missing_material_name_" + std::to_string (i % 2) + "\n";
  load (obj (text));
  EXPECT_EQ (mAttrib.mVertices.length (), 3);
  const auto success_at = mConsole.find ("Loading obj file succeeded");
  ASSERT_NE (success_at, std::string::npos);
  // The success line follows the warning, so its position is the length of what was printed first.
  // Up to 16 bytes beyond MESSAGE_SIZE are allowed for what surrounds the message, such as the
  // "WARN: " prefix; the lower bound shows that the message really was long enough to be cut.
  EXPECT_LE (success_at, std::string::size_type (ObjReader::MESSAGE_SIZE + 16));
  EXPECT_GT (success_at, std::string::size_type (ObjReader::MESSAGE_SIZE));
}

// A parser failure fails the load, whatever its error text, and the outputs keep what they held.
TEST_F (ObjReaderTest, BrokenFileFailsAndLeavesTheOutputs) {
  // Gives the outputs something to keep. The next obj call then overwrites the same file with a
  // face that uses index 0, which OBJ does not have, as its indices start at 1.
  load (obj (TRIANGLE));
  const std::string path = obj ("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");
  StdoutCapture capture;
  EXPECT_FAILS ("false", ObjReader::LoadObj (Kovo::String<char> (path.c_str ()), Kovo::String<char> (mFolder.c_str ()),
                                              mAttrib, mMaterials, mShapes, true));
  const std::string console = capture.text ();
  EXPECT_EQ (console.rfind ("ERR: Failed parse `f' line", 0), 0u) << console;
  EXPECT_NE (console.find ("\nFailed to load obj file...... \n"), std::string::npos) << console;
  {
    // With both levels off the load must still throw: the failure is reported by the exception and
    // does not depend on the console.
    LevelOff no_warn (ConsoleService::OPTION_NO_WARN);
    LevelOff no_error (ConsoleService::OPTION_NO_ERROR);
    StdoutCapture silent;
    EXPECT_FAILS ("false", ObjReader::LoadObj (Kovo::String<char> (path.c_str ()),
                                                Kovo::String<char> (mFolder.c_str ()), mAttrib, mMaterials, mShapes,
                                                true));
    EXPECT_EQ (silent.text (), "");
  }
  EXPECT_EQ (mAttrib.mVertices.length (), 3);
  EXPECT_EQ (mShapes.length (), 1);
}

TEST_F (ObjReaderTest, MissingFileOrEmptyTextsFailBeforeParsing) {
  // Fills the outputs for the last check and writes the mesh.obj that the case with the empty
  // folder needs.
  load (obj (TRIANGLE));
  const Kovo::String<char> absent ((mFolder + "/absent.obj").c_str ());
  const Kovo::String<char> folder (mFolder.c_str ());
  StdoutCapture capture;
  EXPECT_FAILS ("FileSystemProc::find_file (filename)",
                ObjReader::LoadObj (absent, folder, mAttrib, mMaterials, mShapes, true));
  // A folder is no OBJ file.
  EXPECT_FAILS ("FileSystemProc::find_file (filename)",
                ObjReader::LoadObj (folder, folder, mAttrib, mMaterials, mShapes, true));
  EXPECT_FAILS ("FileSystemProc::find_file (filename)",
                ObjReader::LoadObj (Kovo::String<char> (), folder, mAttrib, mMaterials, mShapes, true));
  // The OBJ file exists here, so the load gets past find_file and stops at the empty folder text,
  // in an index check.
  EXPECT_FAILS ("index >= 0 && index < size ()",
                ObjReader::LoadObj (Kovo::String<char> ((mFolder + "/mesh.obj").c_str ()), Kovo::String<char> (),
                                    mAttrib, mMaterials, mShapes, true));
  // None of these failures prints anything; the exception is the only report.
  EXPECT_EQ (capture.text (), "");
  EXPECT_EQ (mAttrib.mVertices.length (), 3);
}

// Files are read through the file layer: a named pipe fails at once like a
// missing file instead of blocking the parser, and each failure names the file.
TEST_F (ObjReaderTest, PipesFailAtOnceAndFailuresNameTheFile) {
  // Opening a pipe for reading blocks until a writer appears, and this one never gets a writer, so
  // a reader that simply opened it would hang the test.
  const std::string pipe = mFolder + "/pipe.obj";
  ASSERT_TRUE (kovo_test::make_fifo (pipe));
  const std::string absent = mFolder + "/absent.obj";
  const std::string broken = obj ("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");
  const Kovo::String<char> folder (mFolder.c_str ());
  // The pipe and the absent file fail the same condition and differ only in the reason. The broken
  // file passes that check and fails after the parser has run.
  const struct {
    std::string mPath;
    const char *mCondition;
    const char *mReason;
  } CASES[] = {
      {pipe, "FileSystemProc::find_file (filename)", "Not a regular file"},
      {absent, "FileSystemProc::find_file (filename)", "No such file or directory"},
      {broken, "false", "Cannot decode the file"},
  };
  StdoutCapture capture;
  for (const auto &test_case : CASES)
    EXPECT_FAILS_NAMING (test_case.mCondition, test_case.mPath, test_case.mReason,
                         ObjReader::LoadObj (Kovo::String<char> (test_case.mPath.c_str ()), folder, mAttrib,
                                             mMaterials, mShapes, true));
  // The text of the failures is dropped here; load below starts a capture of its own.
  capture.text ();
  // A material library that is a pipe is a library not found: the mesh still loads.
  ASSERT_TRUE (kovo_test::make_fifo (mFolder + "/pipe.mtl"));
  load (obj (std::string ("mtllib pipe.mtl\n") + TRIANGLE));
  EXPECT_EQ (mAttrib.mVertices.length (), 3);
  EXPECT_NE (mConsole.find ("Material file [ pipe.mtl ] not found"), std::string::npos) << mConsole;
}

// Face indices are read into an int: one that does not fit is refused and
// names the file, where the parser would wrap it into another vertex (the
// text 9223372036854775808 becomes -1, the last vertex). Indices that fit
// load as the parser reads them, also those past the vertices, which the
// mesh's users refuse.
TEST_F (ObjReaderTest, FaceIndicesThatDoNotFitAnIntAreRefused) {
  // 400 digits are far more than 64 bits can hold, so a check that simply added up the digits in
  // an integer would itself overflow.
  const std::string DIGITS (400, '9');
  // mThirdIndex is the expected vertex index of the third corner, counted from zero. A positive
  // index loses 1: 2147483647 gives 2147483646. A negative one is added to the three vertices: -1
  // gives 2, and the smallest int gives 3 - 2147483648 = -2147483645. No accepted case expects -2,
  // so it is free to mark a refusal.
  const struct {
    const char *mName;
    std::string mFaces;
    LENGTH mThirdIndex;  // -2: refused
  } CASES[] = {
      {"plain", "f 1 2 3\n", 2},
      {"relative", "f -3 -2 -1\n", 2},
      {"with texture and normal", "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", 2},
      {"with normal only", "vn 0 0 1\nf 1//1 2//1 3//1\n", 2},
      {"signed and padded", "f +1 2 00000000000000000000003\n", 2},
      {"after blanks, before a CR LF", " \tf 1 2 3 \r\n", 2},
      {"the largest int, past the vertices", "f 1 2 2147483647\n", 2147483646},
      {"the smallest int", "f 1 2 -2147483648\n", 3 - 2147483648LL},
      {"a comment", "f 1 2 3\n# f 1 2 9223372036854775808\n", 2},
      {"another keyword", "f 1 2 3\nfo 1 2 9223372036854775808\n", 2},
      {"one past the largest int", "f 1 2 2147483648\n", -2},
      {"2^63", "f 1 2 9223372036854775808\n", -2},
      {"one below the smallest int", "f 1 2 -2147483649\n", -2},
      {"a huge digit string", "f 1 2 " + DIGITS + "\n", -2},
      {"a huge negative digit string", "f -" + DIGITS + " 2 3\n", -2},
      {"a huge texture index", "vt 0 0\nf 1/9223372036854775808/1 2/1/1 3/1/1\n", -2},
      {"a huge normal index", "vn 0 0 1\nf 1//1 2//1 3//4294967296\n", -2},
      {"a huge index on the last line, without a line end", "f 1 2 3\nf 1 2 2147483648", -2},
  };
  // Refused indices stand in different corners and in the vertex, texture and normal places, so
  // checking only one place would not pass. Comments and longer keywords such as "fo" must not be
  // taken for faces, and a last line without a line end must still be checked.
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    const std::string path = obj (std::string ("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + c.mFaces);
    if (c.mThirdIndex == -2) {
      StdoutCapture capture;
      EXPECT_FAILS_NAMING ("face_index_fits_in_int", path, "Numerical result out of range",
                           ObjReader::LoadObj (Kovo::String<char> (path.c_str ()), Kovo::String<char> (mFolder.c_str ()),
                                               mAttrib, mMaterials, mShapes, true));
      // The refusal comes without console output, unlike a parser failure, which prints its error
      // text.
      EXPECT_EQ (capture.text (), "");
      continue;
    }
    load (path);
    // Both sizes are asserted before the element is read, since the indexing below needs them.
    ASSERT_EQ (mShapes.length (), 1);
    ASSERT_EQ (mShapes[0].mMesh.mIndices.length (), 3);
    EXPECT_EQ (mShapes[0].mMesh.mIndices[2].mVertexIndex, c.mThirdIndex);
  }
}

// Every framework allocation of a load fails once in turn: each failure
// leaves the earlier outputs whole and no block behind.
TEST_F (ObjReaderTest, AllocationFailuresLeaveTheOutputs) {
  // The file has a library, a texture coordinate, a normal and two objects, so that the failures
  // strike in many different steps of a load.
  write_file (mFolder + "/room.mtl", "newmtl wall\nmap_Kd wall.jpg\n");
  const std::string path = mFolder + "/rich.obj";
  write_file (path, std::string ("mtllib room.mtl\no a\n") + TRIANGLE +
                        "vt 0 1\nvn 0 0 1\nusemtl wall\nf 1 2 3\no b\nf 3 2 1\n");
  // Loads the plain triangle, not the rich file. Its 3 vertices, no materials and 1 shape differ
  // from the rich file's 1 material and 2 shapes, so a partly replaced output would show.
  load (obj (TRIANGLE));
  // Both strings are built before the loop, so their own allocations are not among those made to
  // fail.
  const Kovo::String<char> file (path.c_str ());
  const Kovo::String<char> folder (mFolder.c_str ());
  // Round n makes the n-th allocation fail. The loop ends when n is past the last one and the load
  // succeeds.
  for (LENGTH n = 1;; n++) {
    // Counted anew in each round, before the capture starts. The scope below closes the capture
    // again before the second count, so that only blocks left by the load can make a difference.
    const LENGTH blocks = kovo_test::heap_live_blocks ();
    bool loaded = false;
    {
      StdoutCapture capture;
      try {
        // Lives inside the try block, so it is gone before the handler and the checks run and
        // cannot make their allocations fail.
        kovo_test::HeapFault fault (n);
        ObjReader::LoadObj (file, folder, mAttrib, mMaterials, mShapes, true);
        loaded = true;
      } catch (const Kovo::Exception &) {
      }
    }
    if (loaded) {
      // A fault that never struck would let the first round succeed. Requiring more than 10 rounds
      // proves that allocations really did fail.
      EXPECT_GT (n, 10);
      break;
    }
    EXPECT_EQ (kovo_test::heap_live_blocks (), blocks) << n;
    EXPECT_EQ (mAttrib.mVertices.length (), 3) << n;
    EXPECT_EQ (mMaterials.length (), 0) << n;
    EXPECT_EQ (mShapes.length (), 1) << n;
    // Bounds the loop, which has no end condition of its own, in case the load keeps failing.
    ASSERT_LT (n, 200);
  }
  // The last round succeeded, so the outputs now hold the rich file: one material, objects a and b
  // as two shapes, and one texture coordinate.
  EXPECT_EQ (mMaterials.length (), 1);
  EXPECT_EQ (mShapes.length (), 2);
  EXPECT_EQ (mAttrib.mTexcoords.length (), 1);
}

}  // namespace
