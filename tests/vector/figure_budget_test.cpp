// The host's 16-bit handles and a page's figures: the budget, and `stamp print` refusing a page
// with more figures than handles, naming the limit, before a job is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"
#include "vector/vector.h"

namespace stamp {
namespace {

TEST(FigureBudget, HandlesOfFiguresPointsAndWaitingVerticals) {
  struct Case {
    uint64_t figures, points, verticals, handles;
  };
  const Case cases[] = {
      {0, 0, 0, 1},
      {1, 5, 0, 3},                                   // a record and the first point block
      {1, 2, 1, 4},                                   // a vertical line waits with a link
      {1000, 5000, 0, 1000 + 3 + 1},                  // 5000 points: three blocks of 2048
      {60000, 300000, 0, 60000 + 147 + 1},
      {10, kPointsPerBlock * 4, 10, 10 + 10 + 4 + 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HandlesForFigures(c.figures, c.points, c.verticals), c.handles) << c.figures;
}

TEST(FigureBudget, ErrorOnlyPastTheLimitAndItNamesIt) {
  const uint64_t room = kHostHandles - kHandlesBesideFigures;
  // The most rectangles of five points that fit, and one more.
  uint64_t fit = 0;
  while (HandlesForFigures(fit + 1, 5 * (fit + 1), 0) <= room) ++fit;
  EXPECT_EQ(FigureHandleError(fit, 5 * fit, 0), "");
  const std::string error = FigureHandleError(fit + 1, 5 * (fit + 1), 0);
  EXPECT_NE(error.find(std::to_string(fit + 1) + " cut figures"), std::string::npos) << error;
  EXPECT_NE(error.find("16-bit"), std::string::npos) << error;
  EXPECT_NE(error.find(std::to_string(room)), std::string::npos) << error;
}

// A page script of n hairline rectangles in rows.
std::string CutsPage(int n) {
  std::string page = "pen solid 0 #000000\nbrush hollow\n";
  for (int i = 0; i < n; ++i) {
    const int x = (i % 200) * 140 + 20, y = (i / 200) * 60 + 20;
    page += "rectangle " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(x + 100) + " " + std::to_string(y + 50) + "\n";
  }
  return page;
}

TEST(FigureBudget, PrintRefusesAPageOfMoreFiguresThanHandles) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  jobs::test::TempDir dir;
  const std::string page = dir.Write("cuts.page", CutsPage(70000));
  const std::string profile = dir.Write("win.ini", "[Rubber]\nFenced=0\n");
  const std::string job = dir.Path("cuts.prn");
  const jobs::test::CommandRun run = jobs::test::Stamp(
      dir, "--profile " + profile + " print " + page + " -o " + job +
               " --set JobType=1 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572"
               " --set PrintQuality=1209");   // the page script's pixels fit the piece at 1209 dpi
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.err.rfind("stamp: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("70000 cut figures"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("16-bit"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
  EXPECT_FALSE(std::ifstream(job).good()) << "no job was made";
}

}  // namespace
}  // namespace stamp
