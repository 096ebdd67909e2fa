// Every number of "setting.xml" that a process reads, at the edges of what a
// signed 64-bit value or a double can say: each process, and each Skybox
// layout, runs on a tiny sample project with one setting at a time at 0, -1,
// 2^31, 2^62, 2^63 - 1 or -(2^63 - 1), the others at small sizes. A run
// either completes or is refused by one of the checks; it never ends in
// another exception, a crash or (in the sanitizer build) a report of
// undefined behaviour, and it never allocates what a value sizes before the
// value is checked. The suite runs under an address-space limit, so an
// allocation that escaped its check fails instead of taking the machine.
//
// Included by two suites: SETTING_VALUES_LARGE_LAYOUTS chooses the layouts
// with 4K faces or tile pyramids, whose every run samples maps of about two
// gigabytes, or everything else.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix/process.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "pavix_skybox/skybox/skybox_layouts.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Kovo::LENGTH;

const std::vector<std::string> VALUES = {"0",
                                         "-1",
                                         "2147483648",
                                         "4611686018427387904",
                                         "9223372036854775807",
                                         "-9223372036854775807"};

// The keys a settings table reads, in its order; fixed fields are not read.
template <class TABLE>
std::vector<std::string> keys_of (const TABLE &table) {
  std::vector<std::string> ret;
  std::apply (
      [&ret] (const auto &...field) {
        ((field.mKey.empty () ? (void) 0 : ret.push_back (std::string (field.mKey))), ...);
      },
      table);
  return ret;
}

template <LENGTH N>
std::vector<std::string> skybox_keys () {
  return keys_of (Pavix::SkyboxProcess::Private::SkyboxSetting<N>::FIELDS);
}

// One process, or one Skybox layout: its keys, the element path of its
// settings, the small sizes every case starts from, and the module's factory
// of its process, as the host makes it.
struct Subject {
  std::string mName;
  std::vector<std::string> mKeys;
  std::string mOpen;
  std::string mClose;
  std::vector<std::pair<std::string, std::string>> mBase;
  Pavix::ProcessFactory mMake;
  std::string mSkyboxType = "SKYBOX_V7";
  // The one standpoint of "caches/skybox.json" kept for a Skybox layout:
  // the first (of the main device) for 0, the second (of another) for 1;
  // all of them when below 0.
  int mStandpoint = -1;
};

// Sizes that fit the generated project: 64 x 32 panoramas and 16-pixel cache faces.
const std::vector<std::pair<std::string, std::string>> SKYBOX_BASE = {
    {"mSkyboxImageWidth", "16"}, {"mPanoramaImageWidth", "64"}, {"mPanoramaImageHeight", "32"},
    {"mHighImageWidth", "64"},   {"mHighImageHeight", "32"},    {"mLowImageWidth", "32"},
    {"mLowImageHeight", "16"},   {"mDepthmapImageWidth", "32"}, {"mDepthmapImageHeight", "16"}};

// A Skybox layout runs on one standpoint, of the main device but in the
// layouts with 4K faces or tiles of 2K faces: those are written for the main
// device alone, take seconds a run to sample and save, and their quality
// goes through the same save as the smaller levels'.
template <LENGTH N>
Subject skybox_layout () {
  namespace Skybox = Pavix::SkyboxProcess::Private;
  using LAYOUT = Skybox::SkyboxLayout<N>;
  const std::string element = "SKYBOX_V" + std::to_string (N);
  using MAPS = typename LAYOUT::MAPS;
  const bool large = std::is_same_v<MAPS, Skybox::PYRAMID_MAPS_2K> || std::is_same_v<MAPS, Skybox::PYRAMID_MAPS_4K> ||
                     LAYOUT::FACES::CHECK == Skybox::MAP_CHECK::LEVEL_4K;
  return {element,
          skybox_keys<N> (),
          "<SkyboxProcess><" + element + ">",
          "</" + element + "></SkyboxProcess>",
          SKYBOX_BASE,
          &Pavix::create_SkyboxProcess,
          element,
          large ? 1 : 0};
}

std::vector<Subject> subjects () {
  return {skybox_layout<1> (),
          skybox_layout<2> (),
          skybox_layout<3> (),
          skybox_layout<4> (),
          skybox_layout<6> (),
          skybox_layout<7> (),
          skybox_layout<8> (),
          skybox_layout<9> (),
          skybox_layout<10> (),
          skybox_layout<11> (),
          skybox_layout<12> (),
          skybox_layout<13> (),
          skybox_layout<14> (),
          skybox_layout<15> (),
          {"FinalFreeSpace",
           keys_of (Pavix::FinalFreeSpaceProcess::Private::SETTING_FIELDS),
           "<FinalFreeSpaceProcess>",
           "</FinalFreeSpaceProcess>",
           {},
           &Pavix::create_FinalFreeSpaceProcess},
          {"ImageROI18",
           {"mThreadConcurrency", "mPanoramaImageCompress"},
           "<ImageROI18Process>",
           "</ImageROI18Process>",
           {},
           &Pavix::create_ImageROI18Process},
          {"EasyFreeSpace",
           {"mFileWriterBufferSize"},
           "<EasyFreeSpaceProcess>",
           "</EasyFreeSpaceProcess>",
           {},
           &Pavix::create_EasyFreeSpaceProcess}};
}

// "runs", the condition of the check that refused the run, or what else ended it.
std::string outcome_of (const Subject &subject, const fs::path &project) {
  kovo_test::StdoutCapture quiet;
  try {
    Kovo::StrongRef<Pavix::Process> process = subject.mMake ();
    process.to ().initialize (Kovo::String<char> (project.c_str ()));
    process.to ().execute ();
  } catch (const Kovo::Exception &e) {
    const std::string text = e.what ();
    if (text.rfind (kovo_test::FAILURE_PREFIX, 0) != 0)
      return "<not a check: " + text + ">";
    return kovo_test::condition_of (e.what ());
  } catch (const std::exception &e) {
    return std::string ("<std::exception: ") + e.what () + ">";
  } catch (...) {
    return "<unknown exception>";
  }
  return "runs";
}

// One setting of one subject, at every value.
struct Case {
  Subject mSubject;
  std::string mKey;
};

void PrintTo (const Case &c, std::ostream *out) { *out << c.mSubject.mName << " " << c.mKey; }

std::vector<Case> cases () {
  std::vector<Case> ret;
  for (const Subject &subject : subjects ()) {
    const bool large = subject.mStandpoint == 1;
    if (large != bool (SETTING_VALUES_LARGE_LAYOUTS))
      continue;
    for (const std::string &key : subject.mKeys)
      ret.push_back ({subject, key});
  }
  return ret;
}

class SettingValuesTest : public kovo_test::TempFolderTest, public ::testing::WithParamInterface<Case> {};

TEST_P (SettingValuesTest, EachValueRunsOrIsRefusedByACheck) {
  const Subject &subject = GetParam ().mSubject;
  const kovo_test::RESULT generated = kovo_test::run (
      PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "100", "--skybox-type", subject.mSkyboxType,
                                  "--panorama-width", "64", "--depthmap-width", "32", "--skybox-faces", "16"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  if (subject.mStandpoint >= 0) {
    // The generator writes one standpoint a line, the first of the main
    // device and the second of another.
    std::istringstream lines (bytes_of ("sample/caches/skybox.json"));
    std::string line;
    for (int i = 0; i <= subject.mStandpoint + 2; i++)
      std::getline (lines, line);
    ASSERT_NE (line.find ("\"uuid\""), std::string::npos) << line;
    kovo_test::write_file (path ("sample/caches/skybox.json"),
                           "{\"sweepLocations\": [" + line.substr (0, line.rfind ('}') + 1) + "]}");
  }
  const auto run_with = [&] (const std::string &value) {
    std::string xml = "<_Morlane>" + subject.mOpen;
    for (const auto &[key, base] : subject.mBase)
      if (key != GetParam ().mKey || value.empty ())
        xml += "<" + key + " v=\"" + base + "\"/>";
    if (!value.empty ())
      xml += "<" + GetParam ().mKey + " v=\"" + value + "\"/>";
    xml += subject.mClose + "</_Morlane>";
    const fs::path project = path ("case");
    fs::remove_all (project);
    fs::copy (path ("sample"), project, fs::copy_options::recursive);
    kovo_test::write_file ((project / "setting.xml").string (), xml);
    return outcome_of (subject, project);
  };
  for (const std::string &value : VALUES) {
    const std::string outcome = run_with (value);
    EXPECT_EQ (outcome.rfind ("<", 0), std::string::npos) << GetParam ().mKey << " = " << value << ": " << outcome;
  }
  // Every setting at its small size or default runs: the project fits them.
  EXPECT_EQ (run_with (""), "runs");
}

INSTANTIATE_TEST_SUITE_P (EveryProcess, SettingValuesTest, ::testing::ValuesIn (cases ()),
                          [] (const ::testing::TestParamInfo<Case> &info) {
                            return info.param.mSubject.mName + "_" + info.param.mKey;
                          });

}  // namespace
