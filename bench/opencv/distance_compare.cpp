// The shoulder step against OpenCV's distance transform, on the same bitmap.
//
//   stamp_distance_compare JOB SHOULDERS WIDENING POWER
//
// JOB is a raw job the driver wrote with no widening, every row written (the "Fenced" switch
// off): its level-0 pixels are the page's image. The page is rebuilt from it and then
//   - OpenCV: distanceTransform with the Chebyshev metric (DIST_C, 3 x 3 mask, 32-bit float
//     distances), capped at D and turned into levels with a lookup table (LUT), on one thread,
//     in stripes of 1024 rows with D rows of overlap above and below (the distances that count
//     are below D, so each stripe's are exact); only the transform, the cap and the lookup are
//     timed;
//   - the driver's fast band consumer with that shoulder and widening, rows to /dev/null.
// Prints "pixels N", "opencv_seconds S", "fast_seconds S".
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

class PageFromJob : public stamp::jobs::JobVisitor {
 public:
  explicit PageFromJob(BitPage& page) : page_(page) {}
  void OnHeader(const stamp::jobs::JobHeader& header) override {
    page_.width = header.rasterWidth;
    page_.height = header.rasterHeight;
    page_.rowBytes = (page_.width + 15) / 16 * 2;
    page_.bits.assign(size_t(page_.rowBytes) * size_t(page_.height), 0xFF);
  }
  void OnRow(const stamp::jobs::RasterRow& row) override {
    for (const auto& span : row.spans)
      for (size_t k = 0; k < span.levels.size(); ++k)
        if (span.levels[k] == 0) page_.SetBlack(span.column + int32_t(k), row.row);
  }

 private:
  BitPage& page_;
};

double OpenCvSeconds(const BitPage& page, int32_t D, const std::vector<uint8_t>& levels,
                     uint8_t fill) {
  cv::setNumThreads(1);
  cv::Mat table(1, 256, CV_8U);
  for (int d = 0; d < 256; ++d) table.at<uint8_t>(d) = d < D ? std::min(levels[size_t(d)], fill) : fill;
  constexpr int32_t kStripe = 1024;
  double seconds = 0;
  uint64_t checksum = 0;
  for (int32_t top = 0; top < page.height; top += kStripe) {
    const int32_t y0 = std::max(0, top - D);
    const int32_t y1 = std::min(page.height, top + kStripe + D);
    cv::Mat src(y1 - y0, page.width, CV_8U);
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* out = src.ptr<uint8_t>(y - y0);
      const uint8_t* bits = page.bits.data() + size_t(y) * size_t(page.rowBytes);
      for (int32_t x = 0; x < page.width; ++x) out[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    }
    const auto start = std::chrono::steady_clock::now();
    cv::Mat distance, capped, out;
    cv::distanceTransform(src, distance, cv::DIST_C, 3, CV_32F);
    const cv::Mat rows = distance.rowRange(top - y0, std::min(top + kStripe, page.height) - y0);
    cv::threshold(rows, capped, D, D, cv::THRESH_TRUNC);
    capped.convertTo(capped, CV_8U);
    cv::LUT(capped, table, out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    checksum += out.at<uint8_t>(0, 0);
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
  const double fast =
      stamp::bench::TimeConsumer(page, shoulders, widening, power, &stamp::ConsumeBandRowsFast);
  std::printf("pixels %lld\nopencv_seconds %.4f\nfast_seconds %.4f\n",
              static_cast<long long>(page.width) * page.height, opencv, fast);
  return 0;
}
