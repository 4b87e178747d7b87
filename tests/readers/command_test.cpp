// `stamp print` with EMF, WMF and SVG pages: the reader chosen by content, the size check, the
// list of skipped records on standard error once, errors that leave no job behind.
#include <gtest/gtest.h>

#include <uemf.h>

#include <algorithm>

#include "print/print_fixture.h"
#include "readers/metafile_builder.h"
#include "readers/reader_fixture.h"

namespace stamp::test {
namespace {

using print_test::Folder;
using print_test::Piece;

// Runs the print command on small pages and checks its exit status, its exact standard error and
// the job it leaves. Each test writes its pages into its own Folder, prints them through it and
// then reads the result back from there. Page bytes pass through this conversion because the
// folder writes strings. The job always has the same name, so a test that compares two prints must
// keep the first job's content before it starts the second, and a check that no job exists must
// come before a print that succeeds.
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(StampPrint, ReaderIsChosenByContentNotByName) {
  Folder f;
  const std::string emf = Text(ReadData("a_rect_text.inkscape-realtext.emf"));
  f.Write("stamp.emf", emf);
  f.Write("misnamed.svg", emf);
  // The job name (the page's name) aside, the jobs are the same.
  auto body = [&] {
    const std::string job = f.Read("job.prn");
    // Drops the first line, which holds the job name. The min covers a job without a newline,
    // where find returns npos and substr would throw.
    return job.substr(std::min(job.find('\n'), job.size()));
  };
  const auto a = f.Print("stamp.emf", Piece(302, 700, 400) + " --fence 1");
  ASSERT_EQ(a.status, 0) << a.err;
  // Saved now, since the next print writes job.prn again.
  const std::string first = body();
  const auto b = f.Print("misnamed.svg", Piece(302, 700, 400) + " --fence 1");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(body(), first);
  EXPECT_GT(f.Job().raster.rows, 300u) << "the text and the border's wide line are engraved";
}

TEST(StampPrint, CutsOptionChoosesTheStrokesThatAreCut) {
  Folder f;
  f.Write("page.svg", Text(ReadData("a_rect_text.svg")));
  const auto hairlines = f.Print("page.svg", Piece(302, 700, 400) + " --fence 1");
  ASSERT_EQ(hairlines.status, 0) << hairlines.err;
  // With the default rule this page's strokes give no cut figures, which is the baseline for the
  // next print.
  EXPECT_TRUE(f.Job().figures.empty());
  const auto all = f.Print("page.svg", Piece(302, 700, 400) + " --cuts all");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(f.Job().figures.size(), 1u) << "the border fences, the inner rectangle is cut";
  const auto bad = f.Print("page.svg", Piece(302, 700, 400) + " --cuts thick");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--cuts takes hairlines, all, none or a colour #RRGGBB"), std::string::npos) << bad.err;
}

TEST(StampPrint, PageLargerThanThePieceIsAnErrorUnlessFitted) {
  Folder f;
  f.Write("page.svg", Text(ReadData("a_rect_text.svg")));
  // The piece sizes are tenths of a millimetre, so 500 x 400 is the 50.0 x 40.0 mm of the message.
  // The drawing's 58.5 mm width does not fit.
  const auto r = f.Print("page.svg", Piece(302, 500, 400));
  EXPECT_NE(r.status, 0);
  // The drawing (58.5 x 28.6 mm on its 60 x 30 mm page) is what must fit.
  EXPECT_EQ(r.err, "stamp: " + f.Path("page.svg") +
                       ": the drawing is 58.5 x 28.6 mm, larger than the piece 50.0 x 40.0 mm (--fit shrinks it, "
                       "--piece WxH or --piece auto sets the piece)\n");
  // Must stay ahead of the fitted print, which succeeds.
  EXPECT_FALSE(f.Exists("job.prn"));
  const auto fitted = f.Print("page.svg", Piece(302, 500, 400) + " --fit");
  EXPECT_EQ(fitted.status, 0) << fitted.err;
}

TEST(StampPrint, SkippedRecordsAreListedOnceEvenWhenFitted) {
  Folder f;
  EmfBuilder emf(40, 20);
  emf.Add(U_EMROFFSETCLIPRGN_set(U_POINTL{1, 1}));
  // Gives the page something to draw, so the print succeeds despite the skipped record.
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{100, 100, 900, 700}));
  f.Write("page.emf", Text(emf.Finish()));
  const auto r = f.Print("page.emf", Piece(302, 700, 400) + " --fit");
  EXPECT_EQ(r.status, 0) << r.err;
  // Compares the whole text rather than searching in it, so a second listing of the skipped record
  // would fail.
  EXPECT_EQ(r.err, "stamp: " + f.Path("page.emf") + ": skipped 1 record: EMR_OFFSETCLIPRGN (1)\n"
                   "stamp: --fit: the drawing fits the piece as it is: not scaled\n");
}

TEST(StampPrint, BrokenFilesAreOneLineErrorsWithoutAJob) {
  Folder f;
  std::vector<uint8_t> emf = ReadData("a_rect_text.inkscape-realtext.emf");
  // Keeps only the first 700 bytes, so the file ends before its records do.
  emf.resize(700);
  f.Write("cut.emf", Text(emf));
  std::vector<uint8_t> wmf = ReadData("a_rect_text.inkscape-realtext.wmf");
  wmf.resize(237);
  f.Write("cut.wmf", Text(wmf));
  // The rect is never closed, so the XML is not well formed.
  f.Write("bad.svg", "<svg width='10mm' height='10mm'><rect></svg>");
  for (const char* page : {"cut.emf", "cut.wmf", "bad.svg"}) {
    const auto r = f.Print(page, Piece(302, 700, 400));
    EXPECT_NE(r.status, 0) << page;
    // rfind from position 0 can only match at the start, so this tests for the prefix.
    EXPECT_EQ(r.err.rfind("stamp: " + f.Path(page) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(f.Exists("job.prn")) << page;
  }
}

}  // namespace
}  // namespace stamp::test
