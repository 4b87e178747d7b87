// The band consumer alone over the page of a job, for the whole-program benchmark:
//
//   stamp_consumer_time JOB THREADS SHOULDERS WIDENING [SHOULDERS WIDENING ...]
//
// JOB is a raw job the driver wrote with no widening and every row (its level-0 pixels are the
// image). For each shoulder and widening (rows and pixels; D = their sum) prints
// "D seconds": one pass of the page through the fast consumer on THREADS threads (0: the
// hardware's), rows written raw and discarded.
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "jobs/jobs.h"
#include "raster/fast_consume.h"

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 3) % 2 != 0) {
    std::fprintf(stderr, "usage: %s JOB THREADS SHOULDERS WIDENING [SHOULDERS WIDENING ...]\n",
                 argv[0]);
    return 2;
  }
  stamp::bench::BitPage page;
  stamp::bench::PageFromJob visitor(page);
  stamp::jobs::ReadError error;
  if (!stamp::jobs::ReadJobFile(argv[1], visitor, error) || page.width <= 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.Text().c_str());
    return 1;
  }
  stamp::SetConsumerThreads(std::atoi(argv[2]));
  for (int a = 3; a + 1 < argc; a += 2) {
    const int16_t shoulders = int16_t(std::atoi(argv[a])), widening = int16_t(std::atoi(argv[a + 1]));
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
      const double s = stamp::bench::TimeConsumer(page, shoulders, widening, 80,
                                                  &stamp::ConsumeBandRowsFast);
      best = s < best ? s : best;
    }
    std::printf("%d %.4f\n", shoulders + widening, best);
  }
  return 0;
}
