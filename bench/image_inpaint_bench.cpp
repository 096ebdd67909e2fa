// The repair of masked pixels on an 8192 x 4096 panorama: computed for the
// marked pixels alone (ImageProc::compute_image_inpaint) against the
// whole-image form, which makes a mosaic copy of the picture, box-blurs all
// of it with the library and copies the blurred pixels where the mask is
// set. Three masks: a few rectangles, as a panorama's regions are; none;
// every pixel.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kovo/image/image.h"
#include "pavix_common/image_proc.h"

namespace {

using BGR = Kovo::Array<unsigned char, Kovo::ARGC<3>>;

constexpr int IMAGE_WIDTH = 8192;
constexpr int IMAGE_HEIGHT = 4096;

enum MASK_KIND { RECTANGLES = 0, NONE = 1, EVERY = 2 };

// Pseudo-random bytes, so that no colour repeats by chance.
void fill_noise (unsigned char *bytes, const Kovo::LENGTH &count) {
  unsigned seed = 7;
  for (Kovo::LENGTH i = 0; i < count; i++) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<unsigned char> (seed >> 16);
  }
}

void load_picture (Kovo::Image<BGR> &image) {
  image.load_data (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {IMAGE_WIDTH, IMAGE_HEIGHT});
  const auto native = image.native ();
  cv::Mat &pixels = native.to ();
  fill_noise (pixels.ptr<unsigned char> (0), Kovo::LENGTH (pixels.total () * pixels.elemSize ()));
}

void load_mask (Kovo::Image<unsigned char> &mask, const MASK_KIND &kind) {
  mask.load_data (Kovo::Array<Kovo::LENGTH, Kovo::ARGC<2>> {IMAGE_WIDTH, IMAGE_HEIGHT});
  const auto native = mask.native ();
  cv::Mat &marks = native.to ();
  marks.setTo (kind == EVERY ? 255 : 0);
  if (kind == RECTANGLES) {
    marks (cv::Rect (0, 3700, IMAGE_WIDTH, 396)).setTo (255);
    marks (cv::Rect (1000, 1500, 600, 400)).setTo (255);
    marks (cv::Rect (4100, 2000, 300, 200)).setTo (255);
    marks (cv::Rect (6000, 800, 1200, 150)).setTo (255);
  }
}

// The whole-image form: mosaic copy, blur of every pixel, masked copy back.
void whole_image_inpaint (cv::Mat &pixels, const cv::Mat &marks) {
  cv::Mat mosaic (pixels.size (), CV_8UC3);
  for (int y = 0; y < pixels.rows; y++) {
    const unsigned char *const corner_row = pixels.ptr<unsigned char> (y - y % 11);
    unsigned char *const row = mosaic.ptr<unsigned char> (y);
    for (int x = 0; x < pixels.cols; x++)
      for (int c = 0; c < 3; c++)
        row[x * 3 + c] = corner_row[(x - x % 11) * 3 + c];
  }
  cv::Mat blurred;
  cv::blur (mosaic, blurred, cv::Size (11, 11), cv::Point (-1, -1), cv::BORDER_REFLECT_101);
  blurred.copyTo (pixels, marks);
}

void BM_InpaintMarkedPixels (benchmark::State &state) {
  Kovo::Image<BGR> image;
  load_picture (image);
  Kovo::Image<unsigned char> mask;
  load_mask (mask, MASK_KIND (state.range (0)));
  for (auto _ : state) {
    Pavix::ImageProc::compute_image_inpaint (image, mask);
    benchmark::ClobberMemory ();
  }
}
BENCHMARK (BM_InpaintMarkedPixels)->Arg (RECTANGLES)->Arg (NONE)->Arg (EVERY)->Unit (benchmark::kMillisecond);

void BM_InpaintWholeImage (benchmark::State &state) {
  Kovo::Image<BGR> image;
  load_picture (image);
  Kovo::Image<unsigned char> mask;
  load_mask (mask, MASK_KIND (state.range (0)));
  for (auto _ : state) {
    const auto native = image.native ();
    const auto marks = mask.native ();
    whole_image_inpaint (native.to (), marks.to ());
    benchmark::ClobberMemory ();
  }
}
BENCHMARK (BM_InpaintWholeImage)->Arg (RECTANGLES)->Arg (NONE)->Arg (EVERY)->Unit (benchmark::kMillisecond);

}  // namespace
