// `pavix ImageROI18` on a generated sample project, as a user runs it: every
// panorama of the region list is written to "caches/images/" at the size of
// its input.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/image_proc.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using kovo_test::json_key;
using Pavix::ImageProc;

class ImageROIRunTest : public kovo_test::TempFolderTest {
 protected:
  // The inputs of the process, made from the project's own panoramas where
  // the generator did not write them: each panorama of "caches/images/"
  // copied to "extras/images/" and listed with a rectangle of its own,
  // the last one with none; and the process enabled.
  void complete_inputs (const std::string &project) const {
    if (!fs::exists (project + "/extras/image-ROI.json")) {
      std::vector<std::string> ids;
      for (const auto &entry : fs::directory_iterator (project + "/caches/images"))
        ids.push_back (entry.path ().stem ().string ());
      std::sort (ids.begin (), ids.end ());
      fs::create_directories (project + "/extras/images");
      std::string list = "{\"batch\": [";
      for (std::size_t i = 0; i < ids.size (); i++) {
        fs::copy_file (project + "/caches/images/" + ids[i] + ".jpg", project + "/extras/images/" + ids[i] + ".jpg");
        const std::string offset = std::to_string (3 * i);
        const std::string rect = "{\"x\": " + offset + ", \"y\": " + offset + ", \"width\": 40, \"height\": 20}";
        list += std::string (i == 0 ? "" : ", ") + "{\"panoId\": \"" + ids[i] + "\", \"rect\": [" +
                (i + 1 == ids.size () ? "" : rect) + "]}";
      }
      kovo_test::write_file (project + "/extras/image-ROI.json", list + "]}");
    }
    const std::string split_data = kovo_test::read_file (project + "/caches/split_data.json");
    if (split_data.find ("\"ImageROI18Process\"") == std::string::npos)
      kovo_test::write_file (project + "/caches/split_data.json", "{\"ImageROI18Process\": {}}");
  }

  // The ids of the region list, in its order.
  static std::vector<std::string> listed (const std::string &project) {
    const std::string text = kovo_test::read_file (project + "/extras/image-ROI.json");
    const Kovo::JsonParser document (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
        Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ())));
    std::vector<std::string> ret;
    for (const Kovo::JsonParser &item : document.child (json_key ("batch")).child_array ())
      ret.push_back (kovo_test::text_of (item.child (json_key ("panoId")).value (Kovo::String<char> ())));
    return ret;
  }

  static Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> size_of (const std::string &file) {
    Kovo::Image<ImageProc::BGR> image;
    image.load_data_file (Kovo::String<char> (file.c_str ()));
    return image.width ();
  }
};

TEST_F (ImageROIRunTest, HostRunWritesEveryListedPanoramaAtItsSize) {
  const std::string project = path ("sample");
  const kovo_test::RESULT generated = kovo_test::run (
      PAVIX_SAMPLE_PROJECT_PATH, {project, "--points", "2000", "--panorama-width", "256", "--depthmap-width", "64"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  complete_inputs (project);
  const std::vector<std::string> ids = listed (project);
  ASSERT_GE (ids.size (), 2u);
  // The outputs the run must write are not there before it.
  for (const std::string &id : ids)
    fs::remove (project + "/caches/images/" + id + ".jpg");

  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"ImageROI18", project});
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
  EXPECT_EQ (host.mErr, "");
  EXPECT_NE (host.mOut.find ("all done"), std::string::npos) << host.mOut;
  for (const std::string &id : ids) {
    SCOPED_TRACE (id);
    const std::string output = project + "/caches/images/" + id + ".jpg";
    ASSERT_TRUE (fs::is_regular_file (output));
    const auto input_size = size_of (project + "/extras/images/" + id + ".jpg");
    const auto output_size = size_of (output);
    EXPECT_EQ (output_size[0], input_size[0]);
    EXPECT_EQ (output_size[1], input_size[1]);
    EXPECT_GT (input_size[0] * input_size[1], 0);
  }
}

}  // namespace
