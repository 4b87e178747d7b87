// The shoulder step against OpenCV's distance transform, on the same bitmap.
//
//   stamp_distance_compare JOB SHOULDERS WIDENING POWER
//
// JOB is a raw job the driver wrote with no widening, every row written (the "Fenced" switch
// off): its level-0 pixels are the page's image. The page is rebuilt from it and then
//   - OpenCV: distanceTransform with the Chebyshev metric (DIST_C, 3 x 3 mask, 32-bit float
//     distances), capped at D and turned into levels with a lookup table (LUT), on one thread,
//     in stripes of 1024 rows with D rows of overlap above and below (the distances that count
//     are below D, so each stripe's are exact), its buffers allocated once; only the transform,
//     the cap and the lookup are timed;
//   - the driver's fast band consumer with that shoulder and widening, rows discarded, on one
//     thread and on the default threads.
// Prints "pixels N", "opencv_seconds S", "fast_seconds S", "threaded_seconds S".
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "jobs/jobs.h"
#include "raster/fast_consume.h"

namespace {

using stamp::bench::BitPage;
using stamp::bench::PageFromJob;

double OpenCvSeconds(const BitPage& page, int32_t D, const std::vector<uint8_t>& levels,
                     uint8_t fill) {
  cv::setNumThreads(1);
  cv::Mat table(1, 256, CV_8U);
  for (int d = 0; d < 256; ++d) table.at<uint8_t>(d) = d < D ? std::min(levels[size_t(d)], fill) : fill;
  constexpr int32_t kStripe = 1024;
  double seconds = 0;
  uint64_t checksum = 0;
  // Every buffer is made once, for the tallest stripe; each stripe works in views of them, so
  // OpenCV allocates nothing while it is timed (a fair user would do the same).
  const int32_t tallest = std::min(page.height, kStripe + 2 * D);
  cv::Mat source(tallest, page.width, CV_8U), distance(tallest, page.width, CV_32F);
  cv::Mat capped(kStripe, page.width, CV_32F), narrow(kStripe, page.width, CV_8U),
      out(kStripe, page.width, CV_8U);
  for (int32_t top = 0; top < page.height; top += kStripe) {
    const int32_t y0 = std::max(0, top - D);
    const int32_t y1 = std::min(page.height, top + kStripe + D);
    const int32_t rows = std::min(top + kStripe, page.height) - top;
    cv::Mat src = source.rowRange(0, y1 - y0);
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* line = src.ptr<uint8_t>(y - y0);
      const uint8_t* bits = page.bits.data() + size_t(y) * size_t(page.rowBytes);
      for (int32_t x = 0; x < page.width; ++x) line[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    }
    cv::Mat dist = distance.rowRange(0, y1 - y0), cap = capped.rowRange(0, rows),
            small = narrow.rowRange(0, rows), levels = out.rowRange(0, rows);
    const auto start = std::chrono::steady_clock::now();
    cv::distanceTransform(src, dist, cv::DIST_C, 3, CV_32F);
    cv::threshold(dist.rowRange(top - y0, top - y0 + rows), cap, D, D, cv::THRESH_TRUNC);
    cap.convertTo(small, CV_8U);
    cv::LUT(small, table, levels);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    checksum += levels.at<uint8_t>(0, 0);
  }
  if (checksum == 0xFFFFFFFFFFFFull) std::printf("unlikely\n");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s JOB SHOULDERS WIDENING POWER\n", argv[0]);
    return 2;
  }
  const int16_t shoulders = int16_t(std::atoi(argv[2]));
  const int16_t widening = int16_t(std::atoi(argv[3]));
  const int16_t power = int16_t(std::atoi(argv[4]));
  BitPage page;
  PageFromJob visitor(page);
  stamp::jobs::ReadError error;
  if (!stamp::jobs::ReadJobFile(argv[1], visitor, error) || page.width <= 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.Text().c_str());
    return 1;
  }
  const int32_t D = shoulders + widening;
  const std::vector<uint8_t> levels = stamp::bench::ShoulderLevels(shoulders, widening, power);
  const double opencv = OpenCvSeconds(page, D, levels, uint8_t(power));
  stamp::SetConsumerThreads(1);
  const double fast =
      stamp::bench::TimeConsumer(page, shoulders, widening, power, &stamp::ConsumeBandRowsFast);
  stamp::SetConsumerThreads(0);
  const double threaded =
      stamp::bench::TimeConsumer(page, shoulders, widening, power, &stamp::ConsumeBandRowsFast);
  std::printf("pixels %lld\nopencv_seconds %.4f\nfast_seconds %.4f\nthreaded_seconds %.4f\n",
              static_cast<long long>(page.width) * page.height, opencv, fast, threaded);
  return 0;
}
