// The check of stamp print made while the job is made: the row observer sees exactly the rows the
// job carries (fence on and off, raw and segment rows), with the standing bits the stripes make
// where it asks for them, the report it gives equals the one read back from the job file (for
// every number of threads), and the warnings are the same lines whichever way the job goes (a file,
// standard output, a port) and wherever the page comes from; --strict still sends nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/fine_features.h"
#include "app/print_job.h"
#include "print/print_fixture.h"
#include "raster/fast_consume.h"
#include "raster/raster.h"
#include "support/cores.h"

namespace stamp::print_test {
namespace {

const std::string kPages = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages";

// At 605 pixels an inch: 32 short hairlines (one pixel high) apart from each other, 4 pt text, a
// thick bar; more features than the warnings list, so the "and N more" line is there.
std::string FinePage() {
  std::string page = "pen null 1 #000000\nbrush solid #000000\n";
  for (int i = 0; i < 32; ++i) {
    const int x = 80 + 110 * (i % 8), y = 120 + 55 * (i / 8);
    page += "rectangle " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 40) + " " +
            std::to_string(y + 1) + "\n";
  }
  page += "text 200 400 34 \"ab\"\nrectangle 200 600 700 615\n";
  return page;
}
const std::vector<std::string> kFineSets = {"PrintQuality=605", "PaperType=0", "PieceWidth=400", "PieceLength=300"};

struct SeenRow {
  int32_t y;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> spans;
};

void Record(void* context, const ObservedRow& row) {
  SeenRow seen{row.y, {}};
  for (int32_t i = 0; i < row.spanCount; ++i)
    seen.spans.emplace_back(row.spans[i].x0, std::vector<uint8_t>(row.levels + row.spans[i].x0,
                                                                  row.levels + row.spans[i].x1));
  static_cast<std::vector<SeenRow>*>(context)->push_back(std::move(seen));
}

app::PrintRequest Request(const std::string& page, const std::string& output, std::vector<std::string> sets) {
  app::PrintRequest request;
  request.page = page;
  request.output = output;
  request.sets = std::move(sets);
  return request;
}

TEST(FineCheck, TheObserverSeesTheRowsTheJobCarries) {
  struct Case {
    const char* page;
    const char* profile;
    std::vector<std::string> sets;
  };
  const Case cases[] = {
      {"round_seal.svg", "", {"Compression=7"}},                      // fenced, raw rows
      {"round_seal.svg", "", {}},                                     // fenced, segment rows
      {"a_rect_text.svg", "[Rubber]\nFenced=0\n", {"Compression=7"}},  // whole rows
      {"e_fills_dash.svg", "[Rubber]\nFenced=0\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + (c.profile[0] ? ", fence off" : ", fence on") +
                 (c.sets.empty() ? ", segments" : ", raw"));
    Folder f;
    app::CommonOptions options;
    options.profile = f.Write("win.ini", c.profile);
    std::vector<SeenRow> seen;
    app::PrintWatch watch;
    watch.rows = Record;
    watch.rowsContext = &seen;
    app::PrintPage(options, Request(kPages + "/" + c.page, f.Path("job.prn"), c.sets), &watch);
    const jobs::Job job = f.Job();
    ASSERT_GT(job.rows.size(), 10u);
    ASSERT_EQ(seen.size(), job.rows.size());
    const bool raw = job.header.RawRows();
    for (size_t r = 0; r < seen.size(); ++r) {
      ASSERT_EQ(seen[r].y, job.rows[r].row);
      ASSERT_EQ(seen[r].spans.size(), job.rows[r].spans.size()) << "row " << seen[r].y;
      for (size_t s = 0; s < seen[r].spans.size(); ++s) {
        const auto& [column, levels] = seen[r].spans[s];
        const jobs::RasterSpan& span = job.rows[r].spans[s];
        ASSERT_EQ(column, span.column);
        ASSERT_EQ(levels.size(), span.levels.size());
        // Raw rows carry every level; segment rows their flat runs and ramp ends exactly, and a
        // ramp never passes level 0 in between.
        for (size_t x = 0; x < levels.size(); ++x) {
          if (raw) {
            ASSERT_EQ(levels[x], span.levels[x]) << "row " << seen[r].y << ", column " << column + x;
          }
          ASSERT_EQ(levels[x] == 0, span.levels[x] == 0) << "row " << seen[r].y << ", column " << column + x;
        }
      }
    }
    // Nothing is watched once the job is done: a second print without the watch sees nothing.
    const size_t before = seen.size();
    app::PrintPage(options, Request(kPages + "/" + c.page, f.Path("again.prn"), c.sets));
    EXPECT_EQ(seen.size(), before);
  }
}

void ExpectSameFeatures(const app::FineFeatureReport& a, const app::FineFeatureReport& b) {
  ASSERT_EQ(a.features.size(), b.features.size());
  EXPECT_EQ(a.minStandingPixels, b.minStandingPixels);
  EXPECT_EQ(a.minGapPixels, b.minGapPixels);
  for (size_t i = 0; i < a.features.size(); ++i) {
    EXPECT_EQ(a.features[i].kind, b.features[i].kind) << i;
    EXPECT_EQ(a.features[i].x, b.features[i].x) << i;
    EXPECT_EQ(a.features[i].y, b.features[i].y) << i;
    EXPECT_EQ(a.features[i].halfWidth, b.features[i].halfWidth) << i;
    EXPECT_EQ(a.features[i].halfHeight, b.features[i].halfHeight) << i;
    EXPECT_EQ(a.features[i].sizeMm, b.features[i].sizeMm) << i;
    EXPECT_EQ(app::FineFeatureText(a.features[i], a), app::FineFeatureText(b.features[i], b)) << i;
  }
}

// A watch that asks for standing bits: rows with bits, and columns whose bit is not the level's
// zero.
struct BitsSeen {
  size_t rows = 0, withBits = 0, wrong = 0;
};

void CheckBits(void* context, const ObservedRow& row) {
  BitsSeen& seen = *static_cast<BitsSeen*>(context);
  ++seen.rows;
  if (row.standing == nullptr) return;
  ++seen.withBits;
  for (int32_t i = 0; i < row.spanCount; ++i)
    for (int32_t x = row.spans[i].x0; x < row.spans[i].x1; ++x)
      if (((row.standing[x / 64] >> (x % 64)) & 1) != (row.levels[x] == 0)) ++seen.wrong;
}

// On the stripes' threads (shoulders wide enough for them) the rows come with bits made beside
// their levels, the levels' zeros exactly; the job is the one made unwatched.
TEST(FineCheck, StandingBitsOnRealPagesAreTheLevelsZeros) {
  struct Case {
    const char* page;
    const char* profile;
    const char* compression;
  };
  const Case cases[] = {
      {"round_seal.svg", "", "Compression=7"},
      {"round_seal.svg", "", "Compression=1"},
      {"a_rect_text.svg", "[Rubber]\nFenced=0\n", "Compression=7"},
      {"e_fills_dash.svg", "[Rubber]\nFenced=0\n", "Compression=1"},
  };
  for (const Case& c : cases)
    for (int threads : {3, 7}) {
      SCOPED_TRACE(std::string(c.page) + (c.profile[0] ? ", fence off, " : ", fence on, ") + c.compression + ", " +
                   std::to_string(threads) + " threads");
      Folder f;
      app::CommonOptions options;
      options.profile = f.Write("win.ini", c.profile);
      BitsSeen seen;
      app::PrintWatch watch;
      watch.rows = CheckBits;
      watch.rowsContext = &seen;
      watch.rowsWantStanding = true;
      app::PrintRequest request =
          Request(kPages + "/" + c.page, f.Path("job.prn"), {"PrintQuality=605", "Stamp.Shoulders=25", c.compression});
      request.threads = threads;
      app::PrintPage(options, request, &watch);
      EXPECT_GT(seen.rows, 100u);
      EXPECT_GT(seen.withBits, seen.rows / 2) << "most rows leave the stripes";
      EXPECT_EQ(seen.wrong, 0u);
      request.output = f.Path("unwatched.prn");
      app::PrintPage(options, request);
      EXPECT_EQ(f.Read("job.prn"), f.Read("unwatched.prn"));
    }
}

// The check while printing gives the report read back from the job on every number of threads,
// raw and segment rows, with and without the fence: with the stripes it takes their bits.
TEST(FineCheck, TheReportIsTheSameForEveryThreadCount) {
  Folder f;
  const std::string fine = f.Write("fine.page", FinePage());
  size_t features = 0;
  for (const char* profile : {"", "[Rubber]\nFenced=0\n"})
    for (const char* compression : {"Compression=7", "Compression=1"})
      for (int threads : {1, 2, 3, 7}) {
        SCOPED_TRACE(std::string(profile[0] ? "fence off, " : "fence on, ") + compression + ", " +
                     std::to_string(threads) + " threads");
        app::CommonOptions options;
        options.profile = f.Write("win.ini", profile);
        std::vector<std::string> sets = kFineSets;
        sets.push_back("Stamp.Shoulders=25");
        sets.push_back(compression);
        app::PrintRequest request = Request(fine, f.Path("job.prn"), sets);
        request.threads = threads;
        app::FineFeatureCheck check;
        app::PrintPage(options, request, check.Watch());
        const app::FineFeatureReport inline_ = check.Report();
        ExpectSameFeatures(inline_, app::FindFineFeatures(options, request, f.Path("job.prn")));
        features += inline_.features.size();
      }
  EXPECT_GT(features, 16 * 30u);
}

// On the default thread count a checked print leaves the finder's two workers the cores there
// are to spare, and the drawing thread one: on eight cores the consumer gets five threads, four
// stripes; unchecked, seven threads, six stripes.
TEST(FineCheck, ThePrintLeavesTheCheckItsCores) {
  const test::FewCores eight(8);
  if (!eight.Held()) GTEST_SKIP() << "needs eight cores to run on";
  Folder f;
  const std::string fine = f.Write("fine.page", FinePage());
  app::CommonOptions options;
  options.profile = f.Write("win.ini", "[Rubber]\nFenced=0\n");
  std::vector<std::string> sets = kFineSets;
  sets.push_back("Stamp.Shoulders=25");
  const app::PrintRequest request = Request(fine, f.Path("job.prn"), sets);
  {
    app::FineFeatureCheck check;
    app::PrintPage(options, request, check.Watch());
    EXPECT_FALSE(check.Report().features.empty());
    EXPECT_EQ(LastStripeCount(), 4) << "checked";
  }
  app::PrintPage(options, request);
  EXPECT_EQ(LastStripeCount(), 6) << "unchecked";
}

TEST(FineCheck, TheReportWhilePrintingIsTheOneReadBack) {
  Folder f;
  const std::string fine = f.Write("fine.page", FinePage());
  struct Case {
    std::string page;
    const char* profile;
    std::vector<std::string> sets;
  };
  const std::vector<Case> cases = {
      {fine, "", kFineSets},
      {fine, "[Rubber]\nFenced=0\n", kFineSets},
      {kPages + "/round_seal.svg", "", {}},
      {kPages + "/round_seal.svg", "[Rubber]\nFenced=0\n", {"PrintQuality=1209", "Stamp.Shoulders=40"}},
      {kPages + "/a_rect_text.inkscape.emf", "", {}},
      {kPages + "/e_fills_dash.libreoffice.emf", "", {}},
  };
  size_t features = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + (c.profile[0] ? ", fence off" : ", fence on"));
    app::CommonOptions options;
    options.profile = f.Write("win.ini", c.profile);
    const app::PrintRequest request = Request(c.page, f.Path("job.prn"), c.sets);
    app::FineFeatureCheck check;
    app::PrintPage(options, request, check.Watch());
    const app::FineFeatureReport inline_ = check.Report();
    const app::FineFeatureReport readBack = app::FindFineFeatures(options, request, f.Path("job.prn"));
    ExpectSameFeatures(inline_, readBack);
    features += inline_.features.size();
  }
  EXPECT_GT(features, 40u);
}

// The warnings of the same page, line for line, to a file, to standard output and to a port;
// standard error holds nothing else but the notes the print makes in all three.
TEST(FineCheck, WarningsAreTheSameWhereverTheJobGoes) {
  Folder f;
  const std::string page = f.Write("fine.page", FinePage());
  f.Write("win.ini", "[ports]\nENGRAVER=" + f.Path("engraver.out") + "\n");
  std::string sets;
  for (const std::string& s : kFineSets) sets += " --set " + s;
  const Result file = f.Stamp("print " + page + " -o " + f.Path("job.prn") + sets);
  const Result out = f.Stamp("print " + page + " -o -" + sets);
  const Result port = f.Stamp("--port ENGRAVER print " + page + sets);
  ASSERT_EQ(file.status, 0) << file.err;
  ASSERT_EQ(out.status, 0) << out.err;
  ASSERT_EQ(port.status, 0) << port.err;
  EXPECT_NE(file.err.find(" more features too fine to stand\n"), std::string::npos) << file.err;
  size_t listed = 0;
  for (size_t at = file.err.find("stamp: warning: at "); at != std::string::npos; at = file.err.find("stamp: warning: at ", at + 1))
    ++listed;
  EXPECT_EQ(listed, app::kListedFineFeatures) << file.err;
  EXPECT_EQ(out.err, file.err);
  // The port's first print makes its settings section and says so first.
  const std::string note = "stamp: note: port ENGRAVER has no settings of its own yet";
  std::string portWarnings = port.err;
  if (portWarnings.rfind(note, 0) == 0) portWarnings.erase(0, portWarnings.find('\n') + 1);
  const size_t note2 = portWarnings.find(note);
  if (note2 != std::string::npos) portWarnings.erase(note2, portWarnings.find('\n', note2) + 1 - note2);
  EXPECT_EQ(portWarnings, file.err);
  // The same job everywhere.
  EXPECT_EQ(out.out, f.Read("job.prn"));
  EXPECT_EQ(f.Read("engraver.out"), f.Read("job.prn"));
  // A page from standard input is checked alike; --no-check makes the same job and says nothing.
  const Result piped = f.Stamp("print - -o -" + sets + " < " + page);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, file.err);
  // The same job but for its name, "stdin".
  EXPECT_EQ(piped.out.substr(piped.out.find('\n')), out.out.substr(out.out.find('\n')));
  const Result unchecked = f.Stamp("print " + page + " -o - --no-check" + sets);
  ASSERT_EQ(unchecked.status, 0) << unchecked.err;
  EXPECT_EQ(unchecked.err.find("warning"), std::string::npos) << unchecked.err;
  EXPECT_EQ(unchecked.out, out.out);
  EXPECT_NE(f.Stamp("print " + page + " -o - --no-check --strict" + sets).status, 0);
}

// The text is told where the print puts it: with --piece auto the drawing moves to the corner of a
// piece of its own size, and its text's warning moves with it, onto that piece.
TEST(FineCheck, TextIsWhereThePrintPutsIt) {
  Folder f;
  const std::string page = f.Write("t.page", "pen null 1 #000000\nbrush solid #000000\n"
                                             "rectangle 300 300 600 320\ntext 320 400 34 \"ab\"\n");
  const Result r = f.Stamp("print " + page + " -o " + f.Path("job.prn") + " --piece auto --set PrintQuality=605");
  ASSERT_EQ(r.status, 0) << r.err;
  double width = 0, length = 0, x = -1, y = -1;
  const size_t piece = r.err.find("the piece is ");
  ASSERT_NE(piece, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + piece, "the piece is %lf x %lf mm", &width, &length), 2) << r.err;
  const size_t text = r.err.find("text of 4.0 pt");
  ASSERT_NE(text, std::string::npos) << r.err;
  const size_t line = r.err.rfind("stamp: warning: at ", text);
  ASSERT_EQ(std::sscanf(r.err.c_str() + line, "stamp: warning: at %lf, %lf mm", &x, &y), 2) << r.err;
  EXPECT_GT(x, 0) << r.err;
  EXPECT_LT(x, width) << r.err;
  EXPECT_GT(y, 0) << r.err;
  EXPECT_LT(y, length) << r.err;
}

TEST(FineCheck, StrictSendsNothingAnywhere) {
  Folder f;
  const std::string page = f.Write("fine.page", FinePage());
  f.Write("win.ini", "[ports]\nENGRAVER=" + f.Path("engraver.out") + "\n");
  std::string sets;
  for (const std::string& s : kFineSets) sets += " --set " + s;
  const Result out = f.Stamp("print " + page + " -o - --strict" + sets);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.out, "");
  EXPECT_NE(out.err.find("nothing was printed"), std::string::npos) << out.err;
  const Result file = f.Stamp("print " + page + " -o " + f.Path("job.prn") + " --strict" + sets);
  EXPECT_EQ(file.status, 1);
  EXPECT_FALSE(f.Exists("job.prn"));
  const Result port = f.Stamp("--port ENGRAVER print " + page + " --strict" + sets);
  EXPECT_EQ(port.status, 1);
  EXPECT_FALSE(f.Exists("engraver.out"));
  const Result piped = f.Stamp("print - -o - --strict" + sets + " < " + page);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "");
  // The warnings said before the refusal are those of a print that goes out.
  const Result sent = f.Stamp("print " + page + " -o " + f.Path("sent.prn") + sets);
  ASSERT_EQ(sent.status, 0);
  EXPECT_EQ(out.err.substr(0, sent.err.size()), sent.err);
  EXPECT_EQ(f.OtherFiles("fine.page"), 1);   // sent.prn, no private job left behind
}

}  // namespace
}  // namespace stamp::print_test
