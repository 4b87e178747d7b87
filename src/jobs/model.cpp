// The job model: ramp reconstruction, the raster summary and the visitor that builds a `Job`.
//
// Ramps: the driver writes a rising or falling segment as its two end levels only. Its pixels
// change at every step (that is what makes it a ramp), so a straight line between the ends is the
// most faithful reconstruction: level i = first ± round(|last - first| * i / (count - 1)), rounded
// half up, which keeps both ends exact and changes at every pixel whenever the ends are far
// enough apart for the ramp to exist (the reader refuses those that are not).
#include <algorithm>

#include "jobs/jobs.h"

namespace stamp::jobs {

void ExpandRamp(uint8_t first, uint8_t last, uint32_t count, std::vector<uint8_t>& out) {
  if (count == 0) return;
  if (count == 1) {
    out.push_back(first);
    return;
  }
  const uint64_t change = first < last ? last - first : first - last;
  const uint64_t steps = count - 1;
  out.reserve(out.size() + count);
  for (uint64_t i = 0; i < count; ++i) {
    // round(change * i / steps) with halves up; change <= 100 and i < 10^7 keep this in range.
    uint64_t delta = (2 * change * i + steps) / (2 * steps);
    out.push_back(static_cast<uint8_t>(first < last ? first + delta : first - delta));
  }
}

namespace {

// Pixels by level, counted four ways at once so that neighbouring pixels of one level do not
// wait for each other's count.
template <typename Counts>
void CountLevels(const std::vector<uint8_t>& levels, Counts& counts) {
  if (levels.size() < 1024) {   // short spans: not worth clearing and adding the four tables
    for (uint8_t level : levels) ++counts[level <= kMaxLevel ? level : kMaxLevel];
    return;
  }
  uint32_t part[4][256] = {};
  const size_t n = levels.size();
  const uint8_t* p = levels.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++part[0][p[i]];
    ++part[1][p[i + 1]];
    ++part[2][p[i + 2]];
    ++part[3][p[i + 3]];
  }
  for (; i < n; ++i) ++part[0][p[i]];
  for (int level = 0; level < 256; ++level) {
    const uint64_t c = uint64_t(part[0][level]) + part[1][level] + part[2][level] + part[3][level];
    if (c != 0) counts[level <= kMaxLevel ? level : kMaxLevel] += c;
  }
}

}  // namespace

void AddRowToSummary(RasterSummary& summary, const RasterRow& row) {
  const uint32_t spans = static_cast<uint32_t>(row.spans.size());
  if (summary.rows == 0) {
    summary.firstRow = row.row;
    summary.minSpansPerRow = summary.maxSpansPerRow = spans;
  }
  summary.minSpansPerRow = std::min(summary.minSpansPerRow, spans);
  summary.maxSpansPerRow = std::max(summary.maxSpansPerRow, spans);
  summary.lastRow = row.row;
  ++summary.rows;
  summary.spans += spans;
  for (const RasterSpan& span : row.spans) {
    if (span.levels.empty()) ++summary.emptySpans;
    summary.pixels += span.levels.size();
    CountLevels(span.levels, summary.levelPixels);
    if (span.segments.empty()) {
      summary.dataBytes += span.levels.size();
      continue;
    }
    for (const Segment& segment : span.segments) {
      switch (segment.kind) {
        case SegmentKind::Flat:
          ++summary.flatSegments;
          summary.dataBytes += 1;
          break;
        case SegmentKind::Rising:
        case SegmentKind::Falling:
          ++(segment.kind == SegmentKind::Rising ? summary.risingSegments : summary.fallingSegments);
          summary.dataBytes += 2;
          summary.reconstructedPixels += segment.count - 2;
          break;
      }
    }
  }
}

void JobModelBuilder::OnHeader(const JobHeader& header) { job_.header = header; }

void JobModelBuilder::OnRow(const RasterRow& row) {
  AddRowToSummary(job_.raster, row);
  if (keepRows_) job_.rows.push_back(row);
}

void JobModelBuilder::OnVectorSetup(const VectorSetup& setup) { job_.vector = setup; }

void JobModelBuilder::OnFigure(const Figure& figure) { job_.figures.push_back(figure); }

void JobModelBuilder::OnEnd(uint64_t size) { job_.size = size; }

bool LoadJob(std::span<const uint8_t> bytes, Job& job, ReadError& error, bool keepRows) {
  job = Job{};
  JobModelBuilder builder(job, keepRows);
  return ReadJob(bytes, builder, error);
}

bool LoadJobFile(const std::string& path, Job& job, ReadError& error, bool keepRows) {
  job = Job{};
  JobModelBuilder builder(job, keepRows);
  return ReadJobFile(path, builder, error);
}

}  // namespace stamp::jobs
