#pragma once
// The panoramas the Skybox benchmarks run on, made once into
// $PAVIX_SKYBOX_BENCH_FOLDER (default /tmp/pavix_skybox_bench) as
// caches/images/pano00.jpg ... pano15.jpg: the real photographs resized to
// 8192 x 4096 and the generator's rendered room, in turn.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kovo/array/bit_set.h"
#include "kovo/runtime/runtime_proc.h"
#include "pavix_skybox/skybox/skybox_records.h"

namespace kovo_bench {

inline constexpr int PANORAMAS = 16;
inline constexpr int PANORAMA_WIDTH = 8192;
inline constexpr int PANORAMA_HEIGHT = 4096;
// The sources taken in turn: the two photographs and the rendered room.
inline constexpr int SOURCES = 3;

inline std::string bench_folder () {
  const char *folder = std::getenv ("PAVIX_SKYBOX_BENCH_FOLDER");
  return std::string (folder != nullptr && folder[0] != 0 ? folder : "/tmp/pavix_skybox_bench") + "/";
}

inline std::string panorama_name (const int &index) {
  const char name[] = {'p', 'a', 'n', 'o', char ('0' + index / 10), char ('0' + index % 10), 0};
  return name;
}

inline int hardware_threads () { return int (Kovo::RuntimeProc::thread_concurrency ()); }

// The project folder with its panoramas, made on first use; the marker is
// written last, so a preparation that was cut short is made again.
class BenchProject {
 public:
  BenchProject () : mRoot (bench_folder ()) {
    for (const char *folder : {"caches/images", "caches/skybox", "caches/depthmap_web", "results/tiles/2k",
                               "results/high", "results/low", "results/images", "results/laserData/depthmap", "results/tiles/pano00",
                               "opencv"})
      std::filesystem::create_directories (mRoot + folder);
    const std::string marker = mRoot + "caches/images/.prepared";
    if (!std::filesystem::exists (marker)) {
      prepare ();
      std::ofstream (marker) << PANORAMAS << "\n";
    }
    mTable = Pavix::SkyboxProcess::Private::PANORAMA_TABLE (PANORAMAS);
    mMainDevice = Kovo::BitSet<> (PANORAMAS);
    for (int i = 0; i < PANORAMAS; i++) {
      mTable[i].mName = Kovo::String<char> (panorama_name (i).c_str ());
      mMainDevice.get (i) = true;
    }
  }

  std::string image (const int &index) const { return mRoot + "caches/images/" + panorama_name (index) + ".jpg"; }

  // The first count panoramas, all of the main device.
  static Kovo::BitSet<> main_device (const int &count) {
    Kovo::BitSet<> ret (count);
    for (int i = 0; i < count; i++)
      ret.get (i) = true;
    return ret;
  }

  Pavix::SkyboxProcess::Private::PANORAMA_TABLE table (const int &count) const {
    Pavix::SkyboxProcess::Private::PANORAMA_TABLE ret (count);
    for (int i = 0; i < count; i++)
      ret[i] = mTable[i];
    return ret;
  }

  const std::string mRoot;
  Pavix::SkyboxProcess::Private::PANORAMA_TABLE mTable;
  Kovo::BitSet<> mMainDevice;

 private:
  void prepare () const {
    std::vector<cv::Mat> sources;
    for (const char *photo : {"petra.jpg", "taj-mahal.jpg"}) {
      cv::Mat resized;
      cv::resize (cv::imread (std::string (PAVIX_PANORAMAS "/") + photo), resized,
                  cv::Size (PANORAMA_WIDTH, PANORAMA_HEIGHT), 0, 0, cv::INTER_CUBIC);
      sources.push_back (resized);
    }
    const std::string room = mRoot + "room";
    const std::string command = "'" PAVIX_SAMPLE_PROJECT_PATH "' '" + room + "' --points 1000 --panorama-width " +
                                std::to_string (PANORAMA_WIDTH) + " > /dev/null";
    if (std::system (command.c_str ()) != 0)
      std::abort ();
    std::vector<std::string> rendered;
    for (const auto &entry : std::filesystem::directory_iterator (room + "/caches/images"))
      rendered.push_back (entry.path ().string ());
    std::sort (rendered.begin (), rendered.end ());
    sources.push_back (cv::imread (rendered.at (0)));
    for (int i = 0; i < PANORAMAS; i++)
      cv::imwrite (image (i), sources[i % SOURCES], {cv::IMWRITE_JPEG_QUALITY, 90});
  }
};

inline const BenchProject &project () {
  static const BenchProject ret;
  return ret;
}

}  // namespace kovo_bench
