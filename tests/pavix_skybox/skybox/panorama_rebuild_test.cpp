// The writer that rebuilds panoramas from cache faces: faces sampled from a
// smooth panorama come back to it, on one worker or several, cells of no
// face stay black, and each face's size is checked with its own text as it
// is read.

#include "pavix_skybox/skybox/panorama_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pavix_common/consistency_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/skybox/panorama_writer.h"
#include "tests/support/direction_panorama.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using Pavix::SAMPLER_IMAGE;
using Pavix::SAMPLER_PIXEL;
using namespace Pavix::SkyboxProcess::Private;
namespace fs = std::filesystem;

constexpr LENGTH WIDTH = 256;
constexpr LENGTH HEIGHT = 128;
// A quarter of the panorama's width, as each of the four side faces spans a quarter of the
// horizon, so faces and panorama have about the same resolution there.
constexpr LENGTH SIDE = 64;

// Samples the six faces in memory through the same kind of maps the writer uses, with no JPEG
// step, so differences found later come from resampling alone.
void make_faces (FACE_IMAGES &faces, const SAMPLER_IMAGE &panorama) {
  FACE_MAPS maps;
  compute_face_maps (maps, 2, SIDE, compute_face_matrices ());
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    sample_face (faces[face], panorama, maps[face], &Pavix::spherical_sampler_row);
}

TEST (PanoramaRebuild, FacesOfASmoothPanoramaGiveItBack) {
  SAMPLER_IMAGE panorama;
  kovo_test::make_direction_panorama (panorama, WIDTH, HEIGHT);
  FACE_IMAGES faces;
  make_faces (faces, panorama);
  PANORAMA_MAP map;
  compute_panorama_map (map, 1, WIDTH, HEIGHT, compute_inverse_face_matrices ());
  SAMPLER_IMAGE rebuilt;
  rebuild_panorama (rebuilt, faces, map, &Pavix::texture_sampler_row);
  ASSERT_EQ (rebuilt.width (), panorama.width ());
  int largest = 0;
  for (LENGTH y = 0; y < HEIGHT; y++)
    for (LENGTH x = 0; x < WIDTH; x++)
      for (int k = 0; k < 3; k++)
        largest = std::max (largest, std::abs (int (rebuilt.get (x, y)[k]) - int (panorama.get (x, y)[k])));
  // Each colour is interpolated twice, once onto a face and once back, so it cannot match exactly.
  // A misplaced or turned face would be off by far more than 6 levels.
  EXPECT_LE (largest, 6);

  // Rows shared by several workers give the same pixels.
  SAMPLER_IMAGE shared;
  // The last argument shares the rows among three workers. Faces and map are reused from the run
  // above, so the comparison must hold to the bit.
  rebuild_panorama (shared, faces, map, &Pavix::texture_sampler_row, 3);
  for (LENGTH y = 0; y < HEIGHT; y++)
    for (LENGTH x = 0; x < WIDTH; x++)
      ASSERT_TRUE (shared.get (x, y) == rebuilt.get (x, y)) << x << ", " << y;
}

TEST (PanoramaRebuild, CellsOfNoFaceStayBlackAndAFaceBeyondFiveFails) {
  SAMPLER_IMAGE panorama;
  kovo_test::make_direction_panorama (panorama, WIDTH, HEIGHT);
  FACE_IMAGES faces;
  make_faces (faces, panorama);
  PANORAMA_MAP map (5, 1, 5, 0);
  const __int64 face_of[] = {-1, 2, 2, -1, 4};
  // The cells get a = 0.25, 0.35, 0.45, 0.55 and 0.65 with b = 0.5. Even those of face -1 hold
  // usable coordinates, so the face number alone decides that they stay black.
  for (LENGTH x = 0; x < 5; x++)
    map.get (x, 0) = NDS_mSkyboxImageSampler {face_of[x], {0.25 + 0.1 * double (x), 0.5}};
  SAMPLER_IMAGE rebuilt;
  rebuild_panorama (rebuilt, faces, map, &Pavix::texture_sampler_row);
  for (LENGTH x = 0; x < 5; x++) {
    // The sign is tested first because -1 must not be used as an index into the faces.
    const SAMPLER_PIXEL expected =
        face_of[x] < 0 ? SAMPLER_PIXEL {0, 0, 0}
                       : Pavix::texture_sampler_color (faces[face_of[x]], map.get (x, 0).mCoord[0], 0.5);
    EXPECT_TRUE (rebuilt.get (x, 0) == expected) << x;
  }
  // Turns a black cell into one that names a face past the last index, 5. Unlike a negative
  // number, it is looked up and fails the bounds check of the face array.
  map.get (3, 0).mFace = 6;
  EXPECT_FAILS ("index >= 0 && index < size ()",
                rebuild_panorama (rebuilt, faces, map, &Pavix::texture_sampler_row));
}

// Puts B, which is not a main-device panorama, first in the table and saves cache faces for A
// alone, so reading B's faces would fail and taking the first entry for the main one would show.
class PanoramaRebuildRunTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    for (const char *folder : {"caches/skybox", "results/images"})
      fs::create_directories (mFolder + folder);
    SAMPLER_IMAGE panorama;
    kovo_test::make_direction_panorama (panorama, WIDTH, HEIGHT);
    FACE_IMAGES faces;
    make_faces (faces, panorama);
    for (LENGTH face = 0; face < CUBE_FACES; face++)
      Pavix::ImageProc::compute_image_save (faces[face], face_file ("A", face), 95);
    mTable = PANORAMA_TABLE (2);
    mTable[0].mName = Kovo::String<char> ("B");
    mTable[0].mSubdevice = 1;
    mTable[1].mName = Kovo::String<char> ("A");
    mMainDevice = Kovo::BitSet<> (2);
    mMainDevice.get (1) = true;
    compute_panorama_map (mMap, 1, WIDTH, HEIGHT, compute_inverse_face_matrices ());
  }

  static std::string face_name (const std::string &uuid, const LENGTH &face) {
    return "caches/skybox/" + uuid + "_skybox" + std::to_string (face) + ".jpg";
  }

  Kovo::String<char> face_file (const std::string &uuid, const LENGTH &face) const {
    return file (face_name (uuid, face));
  }

  void run (const Kovo::BitSet<> &main_device, const __int64 &side) {
    compute_rebuild_panoramas (file (""), mTable, main_device, 2, mMap, side, 90);
  }

  PANORAMA_TABLE mTable;
  Kovo::BitSet<> mMainDevice;
  PANORAMA_MAP mMap;
};

TEST_F (PanoramaRebuildRunTest, MainDevicePanoramasAloneAreRebuilt) {
  kovo_test::StdoutCapture capture;
  run (mMainDevice, SIDE);
  const std::string console = capture.text ();
  // The text is matched from position 0 and stops before the measured time, which changes from run
  // to run. The count is 1 although the table has two entries.
  EXPECT_EQ (console.rfind ("async processing 1\nprocessing image [A]\ntime costs : ", 0), 0u) << console;
  EXPECT_TRUE (fs::exists (mFolder + "results/images/A.jpg"));
  EXPECT_FALSE (fs::exists (mFolder + "results/images/B.jpg"));

  kovo_test::StdoutCapture none;
  // With no bit set there is nothing to rebuild; the run still prints its count of 0 and its time
  // and does not fail.
  run (Kovo::BitSet<> (2), SIDE);
  EXPECT_EQ (none.text ().rfind ("async processing 0\ntime costs : ", 0), 0u) << none.text ();
}

TEST_F (PanoramaRebuildRunTest, EachFaceIsCheckedAsItIsRead) {
  // Faces of another size fail at the first one, before the missing second is read.
  fs::remove (mFolder + "caches/skybox/A_skybox1.jpg");
  // Two runs pin the order of reading and checking. Asked for side 128, face 0 with its 64 pixels
  // fails before the missing face 1 is opened; asked for 64, face 0 passes and the missing file is
  // what fails.
  EXPECT_FAILS ("mSkyboxImage[0].width () == r1x", run (mMainDevice, 2 * SIDE));
  EXPECT_FAILS ("!rax.empty ()", run (mMainDevice, SIDE));
  // Just the size matters here: 32 pixels a side against the 64 that is asked for.
  SAMPLER_IMAGE small;
  small.load_data ({SIDE / 2, SIDE / 2});
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    Pavix::ImageProc::compute_image_save (small, face_file ("C", face), 90);
  mTable[1].mName = Kovo::String<char> ("D");
  // D is assembled to fail at face 3 and nowhere earlier: face 3 comes from the small set C, and
  // face 1 is a copy of A's face 0, since A's own face 1 was removed above.
  for (LENGTH face = 0; face < CUBE_FACES; face++)
    fs::copy_file (mFolder + face_name (face == 3 ? "C" : "A", face == 1 ? 0 : face), mFolder + face_name ("D", face));
  EXPECT_FAILS ("mSkyboxImage[3].width () == r1x", run (mMainDevice, SIDE));
  // The failure comes before the output is saved, so no partly rebuilt panorama is left behind.
  EXPECT_FALSE (fs::exists (mFolder + "results/images/D.jpg"));
}

}  // namespace
