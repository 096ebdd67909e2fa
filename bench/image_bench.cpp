// Loading and saving a 2048 x 1024 BGR picture as PNG and JPEG through
// Kovo::Image against calling OpenCV directly on the same files: the bridge
// (path copy, conversion test, view refresh) should add little to the codec's
// own work. Then summing every pixel through the bounds-tested view against
// cv::Mat::at.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/image/image.h"

namespace {

using BGR = Kovo::Array<unsigned char, Kovo::ARGC<3>>;

// The gradients in bench_picture rely on these sizes: 2047 / 8 and 1023 / 4 both give 255, so each
// ramp covers the byte range exactly once. A larger picture would wrap around.
constexpr int IMAGE_WIDTH = 2048;
constexpr int IMAGE_HEIGHT = 1024;

// A picture with edges and gradients, so that both codecs do real work.
cv::Mat bench_picture () {
  cv::Mat ret (IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3);
  for (int y = 0; y < IMAGE_HEIGHT; y++) {
    for (int x = 0; x < IMAGE_WIDTH; x++) {
      // Squares of 64 pixels alternate between 0 and 1 like a chessboard, which gives the hard
      // edges.
      const int cell = ((x / 64) + (y / 64)) % 2;
      // The third channel stays within a byte: at most 200 + 36 = 236. at takes the row first,
      // then the column.
      ret.at<cv::Vec3b> (y, x) = cv::Vec3b (static_cast<unsigned char> (x / 8), static_cast<unsigned char> (y / 4),
                                            static_cast<unsigned char> (cell * 200 + (x * y) % 37));
    }
  }
  return ret;
}

// The folder of the bench files, written once and removed when the program ends.
class BenchFolder {
 public:
  BenchFolder () {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the name of the new folder.
    std::string pattern = (std::filesystem::temp_directory_path () / "kovo_image_bench_XXXXXX").string ();
    if (mkdtemp (pattern.data ()) == nullptr)
      std::abort ();
    // path joins by plain concatenation, so the closing slash belongs to the folder. It must be
    // set before the path calls below.
    mFolder = pattern + "/";
    const cv::Mat picture = bench_picture ();
    cv::imwrite (path ("source.png"), picture);
    cv::imwrite (path ("source.jpg"), picture, {cv::IMWRITE_JPEG_QUALITY, 95});
  }

  // The save benchmarks write their targets into this folder too, so their output goes with it.
  ~BenchFolder () { std::filesystem::remove_all (mFolder); }

  std::string path (const std::string &name) const { return mFolder + name; }

 private:
  std::string mFolder;
};

const BenchFolder &folder () {
  // The first call creates the folder and encodes both sources. Each benchmark calls folder before
  // its timed loop, so that work is never measured.
  static const BenchFolder sFolder;
  return sFolder;
}

void kovo_load (benchmark::State &state, const char *name) {
  const Kovo::String<char> file (folder ().path (name).c_str ());
  // One image object is reused, so every load after the first replaces a picture that is already
  // there.
  Kovo::Image<BGR> image;
  for (auto _ : state) {
    image.load_data_file (file);
    benchmark::DoNotOptimize (image.layout ().mAddress);
  }
}

void cv_load (benchmark::State &state, const char *name) {
  const std::string file = folder ().path (name);
  cv::Mat image;
  for (auto _ : state) {
    // imread returns a new matrix each time, and the assignment releases the previous one.
    // IMREAD_UNCHANGED keeps the file's own channels and depth.
    image = cv::imread (file, cv::IMREAD_UNCHANGED);
    benchmark::DoNotOptimize (image.data);
  }
}

void kovo_save (benchmark::State &state, const char *source, const char *target, const std::vector<int> &params) {
  Kovo::Image<BGR> image;
  image.load_data_file (Kovo::String<char> (folder ().path (source).c_str ()));
  const Kovo::String<char> file (folder ().path (target).c_str ());
  // The encoder settings are wrapped once, outside the loop, as an untyped reference; cv_save
  // passes the same vector directly to imwrite.
  const Kovo::AnyRef<void> option = Kovo::AnyRef<std::vector<int>>::make (params);
  for (auto _ : state)
    image.save_data_file (file, option);
}

void cv_save (benchmark::State &state, const char *source, const char *target, const std::vector<int> &params) {
  const cv::Mat image = cv::imread (folder ().path (source), cv::IMREAD_UNCHANGED);
  const std::string file = folder ().path (target);
  // Each iteration overwrites the same target, so the folder does not grow with the iteration
  // count.
  for (auto _ : state)
    benchmark::DoNotOptimize (cv::imwrite (file, image, params));
}

void BM_KovoImageLoadPng (benchmark::State &state) { kovo_load (state, "source.png"); }
void BM_CvImreadPng (benchmark::State &state) { cv_load (state, "source.png"); }
void BM_KovoImageLoadJpeg (benchmark::State &state) { kovo_load (state, "source.jpg"); }
void BM_CvImreadJpeg (benchmark::State &state) { cv_load (state, "source.jpg"); }
BENCHMARK (BM_KovoImageLoadPng)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CvImreadPng)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_KovoImageLoadJpeg)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CvImreadJpeg)->Unit (benchmark::kMillisecond);

void BM_KovoImageSavePng (benchmark::State &state) {
  // The settings are pairs of flag and value and must match those of the OpenCV counterpart, or
  // the two times stop being comparable. The target names differ, so neither side overwrites the
  // other's file.
  kovo_save (state, "source.png", "kovo.png", {cv::IMWRITE_PNG_COMPRESSION, 3});
}
void BM_CvImwritePng (benchmark::State &state) { cv_save (state, "source.png", "cv.png", {cv::IMWRITE_PNG_COMPRESSION, 3}); }
void BM_KovoImageSaveJpeg (benchmark::State &state) {
  // The source is the PNG here as well: it is lossless, so the JPEG encoder gets the generated
  // pixels and not ones already changed by a JPEG pass.
  kovo_save (state, "source.png", "kovo.jpg", {cv::IMWRITE_JPEG_QUALITY, 95});
}
void BM_CvImwriteJpeg (benchmark::State &state) { cv_save (state, "source.png", "cv.jpg", {cv::IMWRITE_JPEG_QUALITY, 95}); }
BENCHMARK (BM_KovoImageSavePng)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CvImwritePng)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_KovoImageSaveJpeg)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CvImwriteJpeg)->Unit (benchmark::kMillisecond);

// Every pixel once, through the image's checked get and through the matrix's at.
void BM_KovoImageGet (benchmark::State &state) {
  Kovo::Image<BGR> image;
  image.load_data_file (Kovo::String<char> (folder ().path ("source.png").c_str ()));
  // Through a const reference, get can only resolve to a const member, so the loop measures plain
  // reading.
  const Kovo::Image<BGR> &view = image;
  for (auto _ : state) {
    // Channel 1 holds y / 4, so a full pass gives 2048 * 4 * (0 + ... + 255) = 267386880, the same
    // as in BM_CvMatAt.
    Kovo::LENGTH sum = 0;
    for (Kovo::LENGTH y = 0; y < IMAGE_HEIGHT; y++)
      for (Kovo::LENGTH x = 0; x < IMAGE_WIDTH; x++)
        sum += view.get (x, y)[1];
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * IMAGE_WIDTH * IMAGE_HEIGHT);
}
BENCHMARK (BM_KovoImageGet)->Unit (benchmark::kMillisecond);

void BM_CvMatAt (benchmark::State &state) {
  const cv::Mat image = cv::imread (folder ().path ("source.png"), cv::IMREAD_UNCHANGED);
  for (auto _ : state) {
    Kovo::LENGTH sum = 0;
    // Rows are the outer loop, so the pixels are read in the order they lie in memory. at checks
    // its indices only in debug builds of OpenCV code.
    for (int y = 0; y < IMAGE_HEIGHT; y++)
      for (int x = 0; x < IMAGE_WIDTH; x++)
        sum += image.at<cv::Vec3b> (y, x)[1];
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * IMAGE_WIDTH * IMAGE_HEIGHT);
}
BENCHMARK (BM_CvMatAt)->Unit (benchmark::kMillisecond);

}  // namespace
