// The listing of `stamp inspect`, as text or as one JSON document. Both are visitors written while
// the job streams by, so that listing every row of a large job holds one row at a time: the text
// goes out in stream order (the raster summary once the rows are over), the JSON document as its
// members are complete ("rows" before "raster", whose counts are known only at the end of the rows).
#include <nlohmann/json.hpp>
#include <cstdio>
#include <ostream>

#include "jobs/jobs.h"

namespace stamp::jobs {
namespace {

using nlohmann::json;

// Job names are bytes; control bytes and bytes above 0x7E are shown as \xNN.
std::string PrintableName(const std::string& name) {
  // Backslash is escaped as well, as \x5C, so a name that literally holds the characters \x41
  // stays distinct from an escaped byte.
  std::string text;
  // Taken as unsigned char because plain char may be signed: a byte such as 0xE9 would then be
  // negative and c >> 4 would index outside kHex. Here it gives 14 and 9, written \xE9.
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

std::string Dump(const json& value) {
  // The indent of -1 keeps each value on one line. Job names are raw bytes and need not be valid
  // UTF-8; with the default handler dump() would throw on them, while `replace` writes U+FFFD in
  // place of the bad bytes.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

const char* KindName(SegmentKind kind) {
  switch (kind) {
    case SegmentKind::Flat: return "flat";
    case SegmentKind::Rising: return "rising";
    case SegmentKind::Falling: return "falling";
  }
  // Reached only by a value outside the enumerators.
  return "flat";
}

// Levels without pixels are left out: 120 pixels of level 0 and 30 of level 100 give "0:120
// 100:30".
std::string LevelsText(const RasterSummary& summary) {
  std::string text;
  for (size_t level = 0; level < summary.levelPixels.size(); ++level) {
    if (summary.levelPixels[level] == 0) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(level) + ':' + std::to_string(summary.levelPixels[level]);
  }
  return text.empty() ? "none" : text;
}

std::string PointsText(const Figure& figure) {
  std::string text;
  for (const Point& p : figure.points) {
    if (!text.empty()) text += ' ';
    text += std::to_string(p.x) + ',' + std::to_string(p.y);
  }
  return text;
}

json HeaderJson(const JobHeader& h) {
  json j = {{"job_name", h.jobName},
            {"auto_focus", h.autoFocus},
            {"units_per_inch", h.unitsPerInch},
            {"raster_resolution", h.rasterResolution},
            {"has_raster", h.hasRaster}};
  // The raster members are absent, not null, in a vector-only job, so a consumer has to look at
  // "has_raster" before reading them.
  if (h.hasRaster) {
    j["raster_power"] = h.rasterPower;
    j["raster_speed"] = h.rasterSpeed;
    j["raster_height"] = h.rasterHeight;
    j["raster_width"] = h.rasterWidth;
    j["compression"] = h.compression;
    j["raw_rows"] = h.RawRows();
  }
  return j;
}

json RowJson(const RasterRow& row) {
  // Explicitly an array, so that a row without spans gives [] rather than null.
  json spans = json::array();
  for (const RasterSpan& span : row.spans) {
    json s = {{"column", span.column}, {"levels", span.levels}};
    // A span without segments gets no "segments" member; AddRowToSummary treats such a span as raw
    // data, one byte a pixel.
    if (!span.segments.empty()) {
      json segments = json::array();
      for (const Segment& seg : span.segments) {
        segments.push_back({{"count", seg.count}, {"first", seg.first}, {"last", seg.last},
                            {"kind", KindName(seg.kind)}});
      }
      s["segments"] = std::move(segments);
    }
    spans.push_back(std::move(s));
  }
  return {{"row", row.row}, {"spans", std::move(spans)}};
}

json SummaryJson(const RasterSummary& s) {
  // Starts as an object so that a job without pixels gives {} rather than null.
  json levels = json::object();
  for (size_t level = 0; level < s.levelPixels.size(); ++level) {
    // JSON keys are strings and nlohmann's default object sorts them as text, so levels 2, 10 and
    // 100 come out as "10", "100", "2".
    if (s.levelPixels[level] != 0) levels[std::to_string(level)] = s.levelPixels[level];
  }
  return {{"rows", s.rows},
          {"first_row", s.firstRow},
          {"last_row", s.lastRow},
          {"spans", s.spans},
          {"empty_spans", s.emptySpans},
          {"min_spans_per_row", s.minSpansPerRow},
          {"max_spans_per_row", s.maxSpansPerRow},
          {"pixels", s.pixels},
          {"data_bytes", s.dataBytes},
          {"flat_segments", s.flatSegments},
          {"rising_segments", s.risingSegments},
          {"falling_segments", s.fallingSegments},
          {"reconstructed_pixels", s.reconstructedPixels},
          {"levels", std::move(levels)}};
}

json VectorJson(const VectorSetup& v) {
  json j = {{"end_of_raster", v.endOfRaster},
            {"rate", v.rate},
            {"automatic_rate", v.AutomaticRate()},
            {"power", v.power},
            {"speed", v.speed},
            {"page_width", v.pageWidth},
            {"page_height", v.pageHeight},
            {"cuts_announced", v.cutsAnnounced}};
  if (v.cutsAnnounced) {
    j["cut_power"] = v.cutPower;
    j["cut_speed"] = v.cutSpeed;
  }
  return j;
}

json EstimateJson(const Estimate& e) {
  return {{"seconds", e.seconds},
          {"raster_seconds", e.rasterSeconds},
          {"vector_seconds", e.vectorSeconds},
          {"setup_seconds", e.setupSeconds}};
}

json FigureJson(const Figure& figure) {
  json points = json::array();
  // Two numbers in braces become the array [x,y]; only pairs that begin with a string are taken as
  // object members.
  for (const Point& p : figure.points) points.push_back({p.x, p.y});
  return {{"points", std::move(points)}};
}

}  // namespace

// Each span reads @column+pixels, followed by its levels with runs folded. A span at column 40
// with levels 5 5 5 0 9 in row 12 gives "row 12: @40+5 5*3 0 9".
std::string RowLine(const RasterRow& row) {
  std::string text = "row " + std::to_string(row.row) + ':';
  for (const RasterSpan& span : row.spans) {
    text += " @" + std::to_string(span.column) + '+' + std::to_string(span.levels.size());
    // The loop header has no increment: i jumps to j, the end of the run. Since j starts at i and
    // the level there equals itself, every turn advances by at least one pixel.
    for (size_t i = 0; i < span.levels.size();) {
      size_t j = i;
      while (j < span.levels.size() && span.levels[j] == span.levels[i]) ++j;
      text += ' ' + std::to_string(span.levels[i]);
      if (j - i > 1) text += '*' + std::to_string(j - i);
      i = j;
    }
  }
  return text;
}

// ---- Text ----

void TextListing::OnHeader(const JobHeader& h) {
  // Counted before the early return below, so that a vector-only job also reaches the motion
  // counter for the estimate in OnEnd.
  motionCounter_.OnHeader(h);
  out_ << "header:\n"
       << "  job name: " << PrintableName(h.jobName) << "\n"
       << "  auto focus: " << h.autoFocus << "\n"
       << "  units per inch: " << h.unitsPerInch << "\n"
       << "raster set-up:\n"
       << "  resolution: " << h.rasterResolution << "\n";
  if (!h.hasRaster) {
    out_ << "  vector only: no raster\n";
    return;
  }
  out_ << "  power: " << h.rasterPower << "\n"
       << "  speed: " << h.rasterSpeed << "\n"
       << "  height: " << h.rasterHeight << "\n"
       << "  width: " << h.rasterWidth << "\n"
       << "  compression: " << h.compression << (h.RawRows() ? " (raw rows)" : " (segments)") << "\n";
  hasRaster_ = true;
}

void TextListing::OnRow(const RasterRow& row) {
  motionCounter_.OnRow(row);
  // Summed whether or not rows are listed, because OnVectorSetup prints the summary in both cases.
  AddRowToSummary(summary_, row);
  if (options_.rows) out_ << RowLine(row) << "\n";
}

void TextListing::OnVectorSetup(const VectorSetup& v) {
  motionCounter_.OnVectorSetup(v);
  if (hasRaster_) {
    const RasterSummary& s = summary_;
    out_ << "raster:\n"
         << "  rows written: " << s.rows;
    // AddRowToSummary sets the first and last row only when a row arrives, so without rows there
    // is nothing to name.
    if (s.rows > 0) out_ << " (first " << s.firstRow << ", last " << s.lastRow << ")";
    out_ << "\n"
         << "  spans: " << s.spans << " (" << s.minSpansPerRow << ".." << s.maxSpansPerRow
         << " per row, " << s.emptySpans << " empty)\n"
         << "  pixels: " << s.pixels << "\n"
         << "  data bytes: " << s.dataBytes << "\n";
    // Raw rows carry no segments and skip this line. Each ramp counts its pixels less the two
    // stored ends as reconstructed, so a ramp of 10 pixels adds 8.
    if (s.flatSegments + s.risingSegments + s.fallingSegments > 0) {
      out_ << "  segments: " << s.flatSegments << " flat, " << s.risingSegments << " rising, "
           << s.fallingSegments << " falling (" << s.reconstructedPixels
           << " interior ramp pixels reconstructed)\n";
    }
    out_ << "  levels: " << LevelsText(s) << "\n";
  }
  out_ << "vector set-up:\n"
       << "  end of raster: " << (v.endOfRaster ? "yes" : "no") << "\n"
       << "  rate: " << v.rate << (v.AutomaticRate() ? " (automatic)" : "") << "\n"
       << "  power: " << v.power << "\n"
       << "  speed: " << v.speed << "\n"
       << "  page: " << v.pageWidth << " x " << v.pageHeight << "\n";
  if (v.cutsAnnounced) {
    out_ << "  cut power: " << v.cutPower << "\n"
         << "  cut speed: " << v.cutSpeed << "\n";
  } else {
    out_ << "  cuts: none\n";
  }
}

void TextListing::OnFigure(const Figure& figure) {
  motionCounter_.OnFigure(figure);
  // Incremented before printing, so figures are numbered from 1 and the count is the total in
  // OnEnd.
  ++figures_;
  out_ << "figure " << figures_ << " (" << figure.points.size() << " points): " << PointsText(figure)
       << "\n";
}

void TextListing::OnEnd(uint64_t size) {
  out_ << "figures: " << figures_ << "\n"
       << "size: " << size << " bytes\n";
  if (estimate_) {
    const Estimate e = EstimateJob(motion_, *estimate_);
    char line[160];
    // The temporary string from DurationText lives until the end of this full expression, so its
    // c_str() stays valid throughout the call.
    std::snprintf(line, sizeof line,
                  "estimate: %s (%.1f s: raster %.1f s, vector %.1f s, focus and start-up %.1f s)\n",
                  DurationText(e.seconds).c_str(), e.seconds, e.rasterSeconds, e.vectorSeconds,
                  e.setupSeconds);
    out_ << line;
  }
}

// ---- JSON ----

void JsonListing::OnHeader(const JobHeader& header) {
  motionCounter_.OnHeader(header);
  // The outer object stays open until OnEnd. Each later member writes its own leading comma, so
  // optional members can be left out without breaking the syntax.
  out_ << "{\"header\":" << Dump(HeaderJson(header));
}

void JsonListing::OpenRowsIfNeeded() {
  // Does nothing on a second call, so both OnRow and OnVectorSetup may call it.
  if (!options_.rows || rowsOpen_) return;
  out_ << ",\n\"rows\":[";
  rowsOpen_ = true;
}

void JsonListing::OnRow(const RasterRow& row) {
  motionCounter_.OnRow(row);
  AddRowToSummary(summary_, row);
  if (!options_.rows) return;
  OpenRowsIfNeeded();
  // The separator goes before a row, not after it, because the last row is not known while
  // streaming.
  out_ << (anyRow_ ? ",\n" : "\n") << Dump(RowJson(row));
  anyRow_ = true;
}

void JsonListing::OnVectorSetup(const VectorSetup& setup) {
  motionCounter_.OnVectorSetup(setup);
  // Opens the array here if no row has done so, so that a job without rows still gets an empty
  // "rows" when rows were asked for.
  OpenRowsIfNeeded();
  if (rowsOpen_) out_ << "]";
  // Unlike the text listing, "raster" is written for a vector-only job too, with the summary as it
  // stands without rows. The "figures" array opened here is closed by OnEnd.
  out_ << ",\n\"raster\":" << Dump(SummaryJson(summary_)) << ",\n\"vector\":" << Dump(VectorJson(setup))
       << ",\n\"figures\":[";
}

void JsonListing::OnFigure(const Figure& figure) {
  motionCounter_.OnFigure(figure);
  out_ << (anyFigure_ ? ",\n" : "\n") << Dump(FigureJson(figure));
  anyFigure_ = true;
}

void JsonListing::OnEnd(uint64_t size) {
  // Closes the array that OnVectorSetup opened, so the document is well formed only when the
  // callbacks come in the order header, rows, vector set-up, figures, end.
  out_ << "],\n\"size\":" << size;
  if (estimate_) out_ << ",\n\"estimate\":" << Dump(EstimateJson(EstimateJob(motion_, *estimate_)));
  out_ << "}\n";
}

}  // namespace stamp::jobs
