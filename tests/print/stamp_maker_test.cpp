// stamp print as a stamp maker uses it: a fresh account, the designs Inkscape and LibreOffice
// save, default options first, then mirror, cut, piece, units, ports and pages from a pipe.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "print/print_fixture.h"

namespace stamp::print_test {
namespace {

namespace fs = std::filesystem;

const std::string kPages = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages";

// Pixels of one level class in a job: image (level 0, the standing rubber) or engraved (above 0).
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;   // half-open
  bool Empty() const { return right < 0; }
  void Add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x + 1);
    top = std::min(top, y);
    bottom = std::max(bottom, y + 1);
  }
};

Box ImageBox(const jobs::Job& job) {
  Box b;
  for (const jobs::RasterRow& row : job.rows)
    for (const jobs::RasterSpan& s : row.spans)
      for (size_t i = 0; i < s.levels.size(); ++i)
        if (s.levels[i] == 0) b.Add(s.column + int(i), row.row);
  return b;
}

Box SpanBox(const jobs::Job& job) {
  Box b;
  for (const jobs::RasterRow& row : job.rows)
    for (const jobs::RasterSpan& s : row.spans)
      if (!s.levels.empty()) {
        b.Add(s.column, row.row);
        b.Add(s.End() - 1, row.row);
      }
  return b;
}

Box FigureBox(const jobs::Figure& f) {
  Box b;
  for (const jobs::Point& p : f.points) b.Add(p.x, p.y);
  return b;
}

// Level at (x, y); -1 where no span of the job reaches.
int LevelAt(const jobs::Job& job, int x, int y) {
  for (const jobs::RasterRow& row : job.rows) {
    if (row.row != y) continue;
    for (const jobs::RasterSpan& s : row.spans)
      if (x >= s.column && x < s.End()) return s.levels[size_t(x - s.column)];
  }
  return -1;
}

std::vector<std::string> BundledPages() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kPages)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a shell command line in dir with a HOME of its own and no profile chosen.
Result RunAsNewUser(const Folder& f, const std::string& home, const std::string& arguments) {
  const std::string command = "cd " + f.Path("") + " && env -u STAMP_PROFILE -u XDG_CONFIG_HOME HOME=" + home + " " +
                              std::getenv("STAMP_BIN") + " " + arguments + " >" + f.Path("stdout") + " 2>" +
                              f.Path("stderr");
  const int status = std::system(command.c_str());
  return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, f.Read("stdout"), f.Read("stderr")};
}

TEST(StampMaker, AFreshAccountWorksWithNoSetUp) {
  Folder f;
  const std::string home = f.Path("home");
  fs::create_directory(home);
  Result r = RunAsNewUser(f, home, "settings show");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("PrintQuality=161 "), std::string::npos) << r.out;
  struct stat st {};
  ASSERT_EQ(::stat((home + "/.config/tessan-stamp").c_str(), &st), 0) << "the profile folder is made";
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  r = RunAsNewUser(f, home, "print " + kPages + "/a_rect_text.svg -o job.prn");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(f.Job(false).raster.rows, 0u);
  EXPECT_TRUE(fs::exists(home + "/.config/tessan-stamp/win.ini"));
}

// Every bundled design printed with no option engraves: rows around the drawing, within its
// bounds and the fence margin (1 mm, 6 pixels at the default 160 dpi), the drawing left standing.
// The drawing's bounds are those of a fence at 0 mm (no shoulders to keep it off): they hold every
// standing pixel and every cut, and reach beyond them only by the cells of text.
TEST(StampMaker, EveryBundledDesignEngravesWithNoOption) {
  Folder plain, reference;
  for (const std::string& name : BundledPages()) {
    SCOPED_TRACE(name);
    Result r = reference.Stamp("print " + kPages + "/" + name + " -o " + reference.Path("job.prn") +
                               " --fence 0 --set Stamp.Bits=0 --set Stamp.Shoulders=0");
    ASSERT_EQ(r.status, 0) << r.err;
    const jobs::Job whole = reference.Job();
    const Box bounds = SpanBox(whole);
    Box drawing = ImageBox(whole);
    ASSERT_FALSE(drawing.Empty());
    // Cuts too; the outline of a curve the page draws is bounded by its region, which may leave
    // out the pixel of its rightmost or lowest point.
    for (const jobs::Figure& fig : whole.figures)
      for (const jobs::Point& p : fig.points) drawing.Add(std::max(p.x - 1, drawing.left), std::max(p.y - 1, drawing.top));
    EXPECT_LE(bounds.left, drawing.left);
    EXPECT_LE(bounds.top, drawing.top);
    EXPECT_GE(bounds.right, drawing.right);
    EXPECT_GE(bounds.bottom, drawing.bottom);
    const int cell = 6;   // a text cell's room above and below its letters
    EXPECT_LE(drawing.left - bounds.left + drawing.top - bounds.top, cell);
    EXPECT_LE(bounds.right - drawing.right + bounds.bottom - drawing.bottom, cell);

    r = plain.Print(kPages + "/" + name);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("a fence is added 1.0 mm around the drawing"), std::string::npos) << r.err;
    const jobs::Job job = plain.Job();
    ASSERT_GT(job.raster.rows, 0u) << r.err;
    const Box spans = SpanBox(job);
    // 1 mm at 161 pixels per inch; the fence is held to the piece's edge, where a drawing at its
    // page's corner begins.
    const int margin = 6;
    EXPECT_EQ(spans.left, std::max(0, bounds.left - margin));
    EXPECT_EQ(spans.top, std::max(0, bounds.top - margin));
    EXPECT_EQ(spans.right, bounds.right + margin);
    EXPECT_EQ(spans.bottom, bounds.bottom + margin);
    EXPECT_GT(job.raster.levelPixels[0], 0u) << "the drawing stands";
    EXPECT_GT(job.raster.pixels, job.raster.levelPixels[0]) << "the background is engraved";
  }
}

// Mirrored and unmirrored, a design covers the same rubber: the same rows and the same columns,
// its standing pixels turned over.
TEST(StampMaker, MirroredJobsEngraveTheSameColumns) {
  Folder f;
  for (const std::string& name : {kPages + "/a_rect_text.svg", kPages + "/a_rect_text.libreoffice.emf",
                                  kPages + "/c_open_lines.inkscape.wmf", std::string(STAMP_SOURCE_DIR) + "/examples/logo.png"}) {
    SCOPED_TRACE(name);
    std::map<int, std::vector<std::pair<int, int>>> columns[2];
    std::set<std::pair<int, int>> standing[2];
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
      const Result r = f.Print(name, mirrored ? "--mirror" : "");
      ASSERT_EQ(r.status, 0) << r.err;
      const jobs::Job job = f.Job();
      for (const jobs::RasterRow& row : job.rows)
        for (const jobs::RasterSpan& s : row.spans) {
          columns[mirrored][row.row].push_back({s.column, s.End()});
          for (size_t i = 0; i < s.levels.size(); ++i)
            if (s.levels[i] == 0) standing[mirrored].insert({s.column + int(i), row.row});
        }
    }
    EXPECT_EQ(columns[0], columns[1]);
    ASSERT_FALSE(standing[0].empty());
    if (name.find("logo") == std::string::npos) {   // the logo is symmetric
      EXPECT_NE(standing[0], standing[1]) << "mirroring changed the drawing";
    }
    // Turned over about one axis: x + x' is the same for (nearly) every standing pixel; the axis
    // is the drawing's, which its text cells may widen beyond the standing pixels.
    int minX = 1 << 30, maxX = -1;
    for (const auto& p : standing[0]) {
      minX = std::min(minX, p.first);
      maxX = std::max(maxX, p.first);
    }
    size_t best = 0;
    for (int axis = minX + maxX - 8; axis <= minX + maxX + 8; ++axis) {
      size_t matched = 0;
      for (const auto& p : standing[0]) matched += standing[1].count({axis - p.first, p.second});
      best = std::max(best, matched);
    }
    EXPECT_GT(best, standing[0].size() * 95 / 100) << best << " of " << standing[0].size();
  }
}

// --cut: the outline is the vector part's last figure and holds every other figure; every pixel
// between the drawing and the cut is engraved, so nothing stands there.
TEST(StampMaker, TheCutIsLastThroughEngravedRubber) {
  Folder f;
  for (const char* shape : {"rect", "round", "oval"}) {
    SCOPED_TRACE(shape);
    const Result r = f.Print(kPages + "/e_fills_dash.libreoffice.emf", std::string("--cut 2 --cut-shape ") + shape);
    ASSERT_EQ(r.status, 0) << r.err;
    const jobs::Job job = f.Job();
    ASSERT_EQ(job.figures.size(), 3u) << "the page's two hairline outlines and the cut";
    const Box cut = FigureBox(job.figures.back());
    for (size_t i = 0; i + 1 < job.figures.size(); ++i)
      for (const jobs::Point& p : job.figures[i].points) {
        EXPECT_GT(p.x, cut.left);
        EXPECT_LT(p.x, cut.right - 1);
        EXPECT_GT(p.y, cut.top);
        EXPECT_LT(p.y, cut.bottom - 1);
      }
    const Box drawing = ImageBox(job);
    // 2 mm at 160 dpi are 13 pixels; the oval reaches further out.
    EXPECT_GE(drawing.top - cut.top, 12);
    for (int y = cut.top; y < cut.bottom; ++y)
      for (int x = cut.left; x < cut.right; ++x) {
        const bool beside = y < drawing.top || y >= drawing.bottom || x < drawing.left || x >= drawing.right;
        if (!beside) continue;
        ASSERT_GT(LevelAt(job, x, y), 0) << "at " << x << ", " << y;
      }
  }
}

// A page's own closed outline around its drawing is its fence; a closed figure inside the drawing
// is not: the page then gets a fence, and that figure is cut.
TEST(StampMaker, APageKeepsItsOwnFenceOnly) {
  Folder f;
  f.Write("own.page", "brush hollow\nrectangle 10 10 200 120\npen null 0 #000000\nbrush solid #000000\n"
                      "ellipse 40 30 170 100\n");
  Result r = f.Print("own.page");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  jobs::Job job = f.Job();
  EXPECT_TRUE(job.figures.empty());
  EXPECT_EQ(job.raster.firstRow, 10);
  EXPECT_EQ(job.raster.lastRow, 120);

  f.Write("inner.page", "brush hollow\nrectangle 60 40 80 60\npen null 0 #000000\nbrush solid #000000\n"
                        "ellipse 40 30 170 100\n");
  r = f.Print("inner.page");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the page's closed outlines do not surround its drawing: a fence is added 1.0 mm"),
            std::string::npos)
      << r.err;
  job = f.Job();
  ASSERT_EQ(job.figures.size(), 1u);
  EXPECT_EQ(job.figures[0].points, (std::vector<jobs::Point>{{60, 40}, {80, 40}, {80, 60}, {60, 60}, {60, 40}}));
  // 1 mm is 6 pixels at 161 pixels per inch, around the ellipse's box (40 .. 169, 30 .. 99).
  EXPECT_EQ(job.raster.firstRow, 30 - 6);
  EXPECT_EQ(job.raster.lastRow, 99 + 6);
}

struct NothingCase {
  const char* name;
  std::string page;
  std::string options;
  std::string profile;
  std::string says;
};

class NothingToEngrave : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingToEngrave, FailsWithTheCauseAndNoJob) {
  const NothingCase& c = GetParam();
  Folder f;
  if (!c.profile.empty()) f.Write("win.ini", c.profile);
  f.Write("p.page", c.page);
  const Result r = f.Print("p.page", c.options);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("stamp: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_FALSE(f.Exists("job.prn"));
  EXPECT_EQ(f.OtherFiles("p.page"), 0);
}

const std::string kFilled = "pen null 0 #000000\nbrush solid #000000\nellipse 20 20 80 60\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToEngrave,
    ::testing::Values(NothingCase{"BlankPage", "# nothing drawn\n", "", "", "the page is blank"},
                      NothingCase{"RasterOnlyWithTheSwitchOn", kFilled, "--set JobType=0", "", "--set JobType=2"},
                      NothingCase{"NoFenceWithTheSwitchOn", kFilled, "--no-fence", "", "drop --no-fence"},
                      NothingCase{"VectorOnlyWithNothingToCut", kFilled, "--set JobType=1", "", "cut nothing"}),
    [](const ::testing::TestParamInfo<NothingCase>& i) { return std::string(i.param.name); });

// A drawing larger than the piece is refused for every kind of page, with a pixel of slack: a
// design of the piece's own size prints.
TEST(StampMaker, ADrawingLargerThanThePieceIsRefused) {
  Folder f;
  const std::string logo = std::string(STAMP_SOURCE_DIR) + "/examples/logo.png";   // 6.8 mm square
  Result r = f.Print(logo, "--piece 5x5");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("larger than the piece 5.0 x 5.0 mm"), std::string::npos) << r.err;
  EXPECT_FALSE(f.Exists("job.prn"));
  EXPECT_EQ(f.Print(logo, "--piece 5x5 --fit").status, 0);
  EXPECT_NE(f.Print(kPages + "/a_rect_text.svg", "--piece 50x40").status, 0);

  // A 40 mm design, its border's stroke reaching past its page, on a 40 mm piece at every
  // resolution; on a smaller piece it is refused as larger.
  f.Write("d40.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='40mm' viewBox='0 0 40 40'>"
          "<rect x='0' y='0' width='40' height='40' fill='none' stroke='black' stroke-width='1'/>"
          "<circle cx='20' cy='20' r='10' fill='black'/></svg>");
  for (const char* dpi : {"160dpi", "300dpi", "600dpi", "1200dpi"}) {
    r = f.Print("d40.svg", std::string("--piece 40x40 --set PrintQuality=") + dpi);
    EXPECT_EQ(r.status, 0) << dpi << ": " << r.err;
    r = f.Print("d40.svg", std::string("--piece 39.6x40 --set PrintQuality=") + dpi);
    EXPECT_NE(r.err.find(", larger than the piece 39.6 x 40.0 mm"), std::string::npos)
        << dpi << ": " << r.err;
  }

  // A page script of exactly 40 mm at 300 dpi (472.4 pixels, drawn to 473) on a 40 mm piece.
  f.Write("edge.page", "brush hollow\nrectangle 0 0 472 472\nbrush solid #000000\nellipse 100 100 300 300\n");
  r = f.Print("edge.page", "--piece 40x40 --set PrintQuality=300dpi");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(StampMaker, PieceSetsThePieceForOneJob) {
  Folder f;
  Result r = f.Print(kPages + "/a_rect_text.svg", "--piece 70x40");
  ASSERT_EQ(r.status, 0) << r.err;
  // 70 x 40 mm at 161 pixels per inch.
  EXPECT_EQ(f.Job(false).header.rasterWidth, 443);
  EXPECT_EQ(f.Job(false).header.rasterHeight, 253);
  r = f.Print(kPages + "/a_rect_text.svg", "--piece auto --cut 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const jobs::Job job = f.Job();
  EXPECT_NE(r.err.find("--piece auto: the piece is"), std::string::npos) << r.err;
  // The piece is the drawing with its cut and fence: the raster reaches both edges.
  const Box spans = SpanBox(job);
  EXPECT_LE(spans.left, 1);
  EXPECT_GE(spans.right, job.header.rasterWidth - 1);
  EXPECT_LT(job.header.rasterWidth, 443);
  EXPECT_EQ(f.Stamp("print " + f.Path("x") + " -o " + f.Path("job.prn") + " --piece 60by30").status, 1);
}

TEST(StampMaker, UnknownPortsAreRefusedAndWriteNoFile) {
  Folder f;
  f.Write("p.page", "polyline 1 1 50 50\n");
  const std::string here = "cd " + f.Path("") + " && " + std::getenv("STAMP_BIN") + " --profile " + f.Path("win.ini");
  auto run = [&](const std::string& args) {
    return std::system((here + " " + args + " >" + f.Path("stdout") + " 2>" + f.Path("stderr")).c_str());
  };
  EXPECT_NE(run("print p.page --port NOPE:"), 0);
  EXPECT_NE(f.Read("stderr").find("port 'NOPE:' is not known (known ports: FILE:"), std::string::npos)
      << f.Read("stderr");
  EXPECT_FALSE(f.Exists("NOPE"));
  EXPECT_FALSE(f.Exists("NOPE:"));
  // Mapped in [ports], or a path: printed there, with a note while the port has no settings.
  f.Write("win.ini", "[ports]\nENGRAVER=" + f.Path("engraver.prn") + "\n");
  ASSERT_EQ(run("print p.page --port ENGRAVER:"), 0) << f.Read("stderr");
  EXPECT_TRUE(f.Exists("engraver.prn"));
  EXPECT_NE(f.Read("stderr").find("note: port ENGRAVER: has no settings of its own"), std::string::npos);
  EXPECT_EQ(run("print p.page --port ./direct.prn"), 0) << f.Read("stderr");
  EXPECT_TRUE(f.Exists("direct.prn"));
  EXPECT_NE(run("print p.page --port LPT9:"), 0);
  EXPECT_NE(f.Read("stderr").find("known ports: FILE:, ENGRAVER"), std::string::npos) << f.Read("stderr");
}

TEST(StampMaker, SettingsTakeUnitsAndNameTheValidValues) {
  Folder f;
  Result r = f.Stamp("settings set PrintQuality=600dpi PieceWidth=60mm PieceLength=1.5in RasterPower=80%");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "changed the base settings of Tessan Stamp on FILE:\n");
  r = f.Stamp("settings show --plain");
  for (const char* line : {"\nPrintQuality=605\n", "\nPieceWidth=600\n", "\nPieceLength=381\n", "\nRasterPower=80\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  r = f.Stamp("settings show");
  EXPECT_NE(r.out.find("PrintQuality=605     # 600 dpi"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PieceWidth=600       # 60.0 mm"), std::string::npos) << r.out;

  for (const char* bad : {"PrintQuality=601dpi", "PrintQuality=601"}) {
    r = f.Stamp(std::string("settings set ") + bad);
    EXPECT_NE(r.status, 0) << bad;
    for (const char* choice : {"160dpi (161)", "300dpi (302)", "600dpi (605)", "1200dpi (1209)"})
      EXPECT_NE(r.err.find(choice), std::string::npos) << bad << ": " << r.err;
  }
  r = f.Stamp("settings set PieceWidth=6ft");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("mm, cm, in"), std::string::npos) << r.err;
  r = f.Stamp("settings show --plain");
  EXPECT_NE(r.out.find("\nPrintQuality=605\n"), std::string::npos) << "nothing written by a refused change";

  f.Write("p.page", "polyline 1 1 50 50\n");
  ASSERT_EQ(f.Print("p.page", "--set PrintQuality=300dpi --set PieceWidth=2in").status, 0);
  EXPECT_EQ(f.Job(false).header.rasterResolution, 300);
  EXPECT_EQ(f.Job(false).header.rasterWidth, 604) << "2 inches at 302 pixels per inch";
}

TEST(StampMaker, PresetsAreChosenAndTheSectionNamed) {
  Folder f;
  ASSERT_EQ(f.Stamp("presets save Small").status, 0);
  ASSERT_EQ(f.Stamp("presets save Smal").status, 0);
  Result r = f.Stamp("presets list");
  EXPECT_EQ(r.out, "  Small\n* Smal\n");
  r = f.Stamp("settings set RasterPower=70");
  EXPECT_EQ(r.out, "changed preset \"Smal\"\n");
  r = f.Stamp("presets use --none");
  ASSERT_EQ(r.status, 0) << r.err;
  r = f.Stamp("settings set RasterPower=30");
  EXPECT_EQ(r.out, "changed the base settings of Tessan Stamp on FILE:\n");
  ASSERT_EQ(f.Stamp("presets use Smal").status, 0);
  r = f.Stamp("settings show");
  EXPECT_EQ(r.out.rfind("# preset \"Smal\"", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nRasterPower=70 "), std::string::npos) << r.out;
  r = f.Stamp("presets use Nope");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no preset named \"Nope\""), std::string::npos);
}

// "-" reads the page from standard input, its reader chosen by content.
TEST(StampMaker, APageFromAPipe) {
  Folder f;
  for (const std::string& name : {kPages + "/a_rect_text.svg", kPages + "/c_open_lines.libreoffice.wmf"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(f.Print(name).status, 0);
    const std::string fromFile = f.Read("job.prn");
    const Result r = f.Stamp("print - -o " + f.Path("job.prn") + " < " + name);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.Job(false).header.jobName, "stdin");
    const std::string fromPipe = f.Read("job.prn");
    // The jobs differ in their name alone.
    EXPECT_EQ(fromPipe.substr(fromPipe.find('\n')), fromFile.substr(fromFile.find('\n')));
  }
  f.Write("script.txt", "polyline 10 10 90 10 90 50 10 50 10 10\nbrush solid #000000\nellipse 20 20 40 40\n");
  const Result script = f.Stamp("print - -o " + f.Path("job.prn") + " < " + f.Path("script.txt"));
  ASSERT_EQ(script.status, 0) << script.err;
  EXPECT_EQ(f.Job(false).figures.size(), 0u) << "the closed outline is the fence";
  const Result junk = f.Stamp("print - -o " + f.Path("job.prn") + " < /dev/null");
  EXPECT_NE(junk.status, 0);
  EXPECT_NE(junk.err.find("standard input"), std::string::npos) << junk.err;
}

}  // namespace
}  // namespace stamp::print_test
