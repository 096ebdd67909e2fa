// What an OBJ file and its material libraries cost is checked before it is
// spent: a file whose text cannot fit is refused before a byte is read, and
// one whose lines make more records than fit before the parser runs. The
// suite runs under an address-space limit, so a size that escaped its check
// fails at once instead of taking the machine's memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pavix_common/memory_budget.h"
#include "pavix_common/obj_reader.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using Kovo::LENGTH;
using Pavix::ObjReader;

constexpr LENGTH GIB = LENGTH (1) << 30;

// A file of 2 GiB and a bit that takes no disk: its bytes are a hole.
constexpr LENGTH SPARSE_SIZE = 2 * GIB + 4096;

// A case proves its refusal only where the machine could not give what it
// asks for; under the suite's address-space limit every case does.
bool beyond_this_machine (const double &bytes) { return double (Pavix::MemoryBudget::available ()) < bytes; }

const char TRIANGLE[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

class ObjReaderSizeTest : public kovo_test::TempFolderTest {
 protected:
  void sparse (const std::string &name) const {
    kovo_test::write_file (path (name), "");
    fs::resize_file (path (name), std::uintmax_t (SPARSE_SIZE));
  }

  void load (const std::string &name) {
    kovo_test::StdoutCapture quiet;
    ObjReader::LoadObj (file (name), Kovo::String<char> (mFolder.c_str ()), mAttrib, mMaterials, mShapes, true);
  }

  ObjReader::Attrib_t mAttrib;
  Kovo::Array<ObjReader::Material_t, Kovo::ARGC<-2>> mMaterials;
  Kovo::Array<ObjReader::Shape_t, Kovo::ARGC<-2>> mShapes;
};

TEST_F (ObjReaderSizeTest, FilesWhoseTextCannotFitAreRefusedBeforeReading) {
  if (!beyond_this_machine (double (SPARSE_SIZE) * double (ObjReader::TEXT_BYTES)))
    GTEST_SKIP () << "this machine could read the file";
  sparse ("huge.obj");
  EXPECT_FAILS_NAMING ("obj_text_fits_in_memory", path ("huge.obj"), "Cannot allocate memory", load ("huge.obj"));
  // A library is known only when the OBJ names it: refused as it is met.
  sparse ("huge.mtl");
  kovo_test::write_file (path ("named.obj"), std::string ("mtllib huge.mtl\n") + TRIANGLE);
  EXPECT_FAILS_NAMING ("material_text_fits_in_memory", path ("huge.mtl"), "Cannot allocate memory",
                       load ("named.obj"));
  EXPECT_EQ (mShapes.length (), 0);
}

// One face of 12 million corners in 24 MB of text: each corner gives a
// triangle, which the check counts at 256 bytes, some 3.1 GB.
TEST_F (ObjReaderSizeTest, FilesWhoseRecordsCannotFitAreRefusedBeforeParsing) {
  constexpr LENGTH CORNERS = 12000000;
  if (!beyond_this_machine (double (CORNERS) * double (ObjReader::TRIANGLE_BYTES)))
    GTEST_SKIP () << "this machine could hold the records";
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  text.reserve (std::size_t (2 * CORNERS + 64));
  for (LENGTH i = 0; i < CORNERS; i++)
    text += i % 3 == 0 ? " 1" : i % 3 == 1 ? " 2" : " 3";
  kovo_test::write_file (path ("dense.obj"), text + "\n");
  text = std::string ();
  EXPECT_FAILS_NAMING ("obj_records_fit_in_memory", path ("dense.obj"), "Cannot allocate memory", load ("dense.obj"));
}

// A library with more materials than fit: 400 000 "newmtl" lines in 3.6 MB
// of text, counted at 8 kB each.
TEST_F (ObjReaderSizeTest, LibrariesWhoseMaterialsCannotFitAreRefused) {
  constexpr LENGTH MATERIALS = 400000;
  if (!beyond_this_machine (double (MATERIALS) * double (ObjReader::MATERIAL_BYTES)))
    GTEST_SKIP () << "this machine could hold the materials";
  std::string text;
  for (LENGTH i = 0; i < MATERIALS; i++)
    text += "newmtl a\n";
  kovo_test::write_file (path ("many.mtl"), text);
  kovo_test::write_file (path ("many.obj"), std::string ("mtllib many.mtl\n") + TRIANGLE);
  EXPECT_FAILS_NAMING ("material_records_fit_in_memory", path ("many.mtl"), "Cannot allocate memory",
                       load ("many.obj"));
}

// Files that fit load as before.
TEST_F (ObjReaderSizeTest, FilesThatFitLoad) {
  kovo_test::write_file (path ("room.mtl"), "newmtl wall\nmap_Kd wall.jpg\n");
  kovo_test::write_file (path ("room.obj"), std::string ("mtllib room.mtl\n") + TRIANGLE + "usemtl wall\nf 3 2 1\n");
  load ("room.obj");
  EXPECT_EQ (mAttrib.mVertices.length (), 3);
  EXPECT_EQ (mMaterials.length (), 1);
  ASSERT_EQ (mShapes.length (), 1);
  EXPECT_EQ (mShapes[0].mMesh.mFaceVertexCounts.length (), 2);
}

}  // namespace
