// The fine-feature finder alone over the rows of a job, for the whole-program benchmark:
//
//   stamp_fine_time JOB MIN_STANDING MIN_GAP CELL [WORKERS ...]
//
// The job's rows are read into memory first; then, for each WORKERS (0: the finder's choice;
// "ref": the pixel-at-a-time reference), the rows are fed to the finder straight, as the print
// path feeds it, best of three. Prints "WORKERS feed_seconds total_seconds spots pixels": the
// time the feeding thread spent handing the rows over, the time until the spots are known, and
// the spots and fine pixels found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jobs/jobs.h"

namespace {

struct Rows : stamp::jobs::JobVisitor {
  int32_t width = 0, height = 0;
  std::vector<int32_t> rowNumbers;
  std::vector<std::vector<std::pair<int32_t, std::vector<uint8_t>>>> spans;
  void OnHeader(const stamp::jobs::JobHeader& h) override {
    width = h.rasterWidth;
    height = h.rasterHeight;
  }
  void OnRow(const stamp::jobs::RasterRow& row) override {
    rowNumbers.push_back(row.row);
    auto& out = spans.emplace_back();
    for (const auto& s : row.spans) out.emplace_back(s.column, s.levels);
  }
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s JOB MIN_STANDING MIN_GAP CELL [WORKERS|ref ...]\n", argv[0]);
    return 2;
  }
  Rows rows;
  stamp::jobs::ReadError error;
  if (!stamp::jobs::ReadJobFile(argv[1], rows, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.Text().c_str());
    return 1;
  }
  stamp::jobs::FineLimits limits;
  limits.minStanding = std::atoi(argv[2]);
  limits.minGap = std::atoi(argv[3]);
  limits.cellPixels = std::atoi(argv[4]);
  std::vector<const char*> choices(argv + 5, argv + argc);
  if (choices.empty()) choices.push_back("0");
  for (const char* choice : choices) {
    stamp::jobs::FineLimits l = limits;
    l.reference = std::strcmp(choice, "ref") == 0;
    l.workers = l.reference ? 0 : std::atoi(choice);
    double bestFeed = 1e30, bestTotal = 1e30;
    size_t spots = 0;
    uint64_t pixels = 0;
    for (int round = 0; round < (l.reference ? 1 : 3); ++round) {
      const auto start = std::chrono::steady_clock::now();
      stamp::jobs::FineFeatureFinder finder(l);
      finder.StartRaster(rows.width, rows.height);
      for (size_t r = 0; r < rows.rowNumbers.size(); ++r) {
        finder.BeginRow(rows.rowNumbers[r]);
        for (const auto& [column, levels] : rows.spans[r])
          finder.AddSpan(column, levels.data(), int32_t(levels.size()));
        finder.EndRow();
      }
      finder.EndRaster();
      const auto fed = std::chrono::steady_clock::now();
      const std::vector<stamp::jobs::FineSpot> found = finder.Spots(1);
      spots = found.size();
      pixels = 0;
      for (const stamp::jobs::FineSpot& spot : found) pixels += spot.pixels;
      const auto done = std::chrono::steady_clock::now();
      bestFeed = std::min(bestFeed, Seconds(start, fed));
      bestTotal = std::min(bestTotal, Seconds(start, done));
    }
    std::printf("%s %.4f %.4f %zu %llu\n", choice, bestFeed, bestTotal, spots, static_cast<unsigned long long>(pixels));
  }
  return 0;
}
