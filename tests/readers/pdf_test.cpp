// PDF pages: a PDF prints as the SVG it was made from (the bundled SVG pages turned into PDF by
// rsvg-convert at test time), strokes keep their widths under transforms, text and pictures are
// engraved, several pages print one chosen page, and hostile documents end in one-line errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pages/pages.h"
#include "pages/pdf_reader.h"
#include "print/print_fixture.h"
#include "readers/reader_fixture.h"

namespace stamp::test {
namespace {

using print_test::Folder;
using namespace std::string_literals;

// A PDF of the given objects (numbered from 1, the first the catalog) with a correct cross
// reference table.
std::string Pdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "") {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
         ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Stream(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// One page per content stream, each `box` points (x, y) large.
std::string Pages(const std::vector<std::string>& contents, const std::vector<std::pair<int, int>>& boxes,
                  const std::string& resources = "") {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) {
    const size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(boxes[i].first) + " " +
                      std::to_string(boxes[i].second) + "] /Contents " + std::to_string(page + 1) + " 0 R " +
                      resources + " >>");
    objects.push_back(Stream(contents[i]));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return Pdf(objects);
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

Printed PrintPage(const std::string& path, const pages::PageOptions& options, const PrintSetup& setup = {}) {
  ReaderRun run(setup);
  return run.Print([&](host::dc::DeviceContext& dc, std::string& error) {
    return pages::DrawPageFile(dc, path, options, error);
  });
}

// Each written row's first and last black (level 0) column.
std::map<int, std::pair<int, int>> BlackRows(const jobs::Job& job) {
  std::map<int, std::pair<int, int>> rows;
  for (const jobs::RasterRow& row : job.rows)
    for (const jobs::RasterSpan& span : row.spans)
      for (size_t i = 0; i < span.levels.size(); ++i) {
        if (span.levels[i] != 0) continue;
        const int x = span.column + int(i);
        auto [it, fresh] = rows.emplace(row.row, std::make_pair(x, x));
        if (!fresh) it->second = {std::min(it->second.first, x), std::max(it->second.second, x)};
      }
  return rows;
}

// ---- The PDF twins of the bundled SVG pages ----

struct Twin {
  const char* svg;
  const char* cuts;
};

class PdfTwins : public ::testing::TestWithParam<Twin> {};

TEST_P(PdfTwins, PrintAsTheirSvg) {
  if (std::system("command -v rsvg-convert >/dev/null") != 0) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is missing";
  Folder f;
  const std::string svg = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/" + GetParam().svg;
  const std::string pdf = f.Path("twin.pdf");
  ASSERT_EQ(std::system(("rsvg-convert -f pdf -o " + pdf + " " + svg).c_str()), 0);
  pages::PageOptions options;
  options.cuts = GetParam().cuts;
  PrintSetup setup;
  setup.fenced = 0;
  const Printed a = PrintPage(svg, options, setup), b = PrintPage(pdf, options, setup);
  ASSERT_TRUE(a.printed && b.printed) << a.error << " / " << b.error;

  // The same cuts, each point within a device pixel.
  const std::vector<FigureBox> ca = Boxes(a.job), cb = Boxes(b.job);
  ASSERT_EQ(ca.size(), cb.size()) << Describe(ca) << "\n" << Describe(cb);
  for (size_t i = 0; i < ca.size(); ++i) {
    EXPECT_NEAR(ca[i].x0, cb[i].x0, 1) << i;
    EXPECT_NEAR(ca[i].y0, cb[i].y0, 1) << i;
    EXPECT_NEAR(ca[i].x1, cb[i].x1, 1) << i;
    EXPECT_NEAR(ca[i].y1, cb[i].y1, 1) << i;
    EXPECT_EQ(ca[i].closed, cb[i].closed) << i;
  }
  // The same engraved rows: each row of one has a row of the other within a pixel. Glyphs and
  // curves are drawn by other hands (outlines of rsvg's layout, Beziers of its arcs), so the
  // black of a row may end a little elsewhere: within half a millimetre but for a few edge rows.
  const auto ra = BlackRows(a.job), rb = BlackRows(b.job);
  EXPECT_EQ(ra.empty(), rb.empty());
  auto compare = [](const std::map<int, std::pair<int, int>>& from, const std::map<int, std::pair<int, int>>& to,
                    int& missing, int& elsewhere) {
    missing = elsewhere = 0;
    for (const auto& [y, ends] : from) {
      bool row = false, near = false;
      for (int dy = -1; dy <= 1; ++dy) {
        const auto it = to.find(y + dy);
        if (it == to.end()) continue;
        row = true;
        near = near || (std::abs(it->second.first - ends.first) <= Px(0.5, 302) &&
                        std::abs(it->second.second - ends.second) <= Px(0.5, 302));
      }
      missing += row ? 0 : 1;
      elsewhere += near ? 0 : 1;
    }
  };
  int missing = 0, elsewhere = 0;
  compare(ra, rb, missing, elsewhere);
  EXPECT_EQ(missing, 0) << "rows of the SVG missing from the PDF";
  EXPECT_LE(elsewhere, int(ra.size()) / 50) << "rows of the SVG whose black ends elsewhere in the PDF";
  compare(rb, ra, missing, elsewhere);
  EXPECT_EQ(missing, 0) << "rows of the PDF missing from the SVG";
  EXPECT_LE(elsewhere, int(rb.size()) / 50) << "rows of the PDF whose black ends elsewhere in the SVG";
  if (!ra.empty() && !rb.empty()) {
    EXPECT_NEAR(ra.begin()->first, rb.begin()->first, 1);
    EXPECT_NEAR(ra.rbegin()->first, rb.rbegin()->first, 1);
  }
  const int64_t blackA = BlackPixels(a.job, 0, 0, 32767, 32767), blackB = BlackPixels(b.job, 0, 0, 32767, 32767);
  EXPECT_NEAR(double(blackA), double(blackB), 0.03 * double(blackA) + 10);
}

INSTANTIATE_TEST_SUITE_P(Readers, PdfTwins,
                         ::testing::Values(Twin{"a_rect_text.svg", "hairlines"}, Twin{"a_rect_text.svg", "all"},
                                           Twin{"c_open_lines.svg", "hairlines"}, Twin{"c_open_lines.svg", "all"},
                                           Twin{"e_fills_dash.svg", "hairlines"}, Twin{"e_fills_dash.svg", "all"}),
                         [](const ::testing::TestParamInfo<Twin>& info) {
                           std::string name = std::string(info.param.svg).substr(0, 1) + "_" + info.param.cuts;
                           return name;
                         });

// ---- What a PDF page holds ----

// Strokes keep their widths under the page's transforms: thin ones are cut as hairlines, wide ones
// engraved; a width of 0 is a hairline.
TEST(PdfPages, StrokeWidthsFollowTheirTransforms) {
  Folder f;
  // 100 x 60 pt. Under a scale of 10: 0.02 wide is 0.2 pt (0.07 mm, cut); 0.5 is 5 pt (engraved).
  const std::string content =
      "q 10 0 0 10 0 0 cm 0 0 0 RG 0.02 w 1 1 m 9 1 l S 0.5 w 1 3 m 9 3 l S Q "
      "0 w 10 50 m 90 50 l S";
  f.Write("strokes.pdf", Pages({content}, {{100, 60}}));
  PrintSetup setup;
  setup.fenced = 0;
  const Printed p = PrintPage(f.Path("strokes.pdf"), pages::PageOptions{}, setup);
  ASSERT_TRUE(p.printed) << p.error;
  const std::vector<FigureBox> cuts = Boxes(p.job);
  ASSERT_EQ(cuts.size(), 2u) << Describe(cuts);
  const double pt = 25.4 / 72;
  // PDF y runs up: the line at y = 10 pt lies 50 pt from the top, the hairline at 50 pt 10 pt from it.
  std::vector<int> ys = {cuts[0].y0, cuts[1].y0};
  std::sort(ys.begin(), ys.end());
  EXPECT_NEAR(ys[0], Px(10 * pt, 302), 2);
  EXPECT_NEAR(ys[1], Px(50 * pt, 302), 2);
  // The wide stroke: 5 pt (1.76 mm) of black rows around 30 pt from the top.
  const int64_t black = BlackPixels(p.job, Px(12 * pt, 302), Px(28 * pt, 302), Px(88 * pt, 302), Px(32 * pt, 302));
  EXPECT_GT(black, 0.9 * (Px(88 * pt, 302) - Px(12 * pt, 302)) * (Px(32 * pt, 302) - Px(28 * pt, 302)));
}

TEST(PdfPages, TextAndPicturesAreEngraved) {
  Folder f;
  // Helvetica text (drawn by a substitute face as outlines), and a 2 x 1 picture, black | white.
  const std::string content =
      "BT /F1 24 Tf 10 60 Td (Ink) Tj ET "
      "q 40 0 0 20 10 10 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x00\xff EI Q"s;
  const std::string resources = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  f.Write("ink.pdf", Pages({content}, {{100, 100}}, resources));
  PrintSetup setup;
  setup.fenced = 0;
  const Printed p = PrintPage(f.Path("ink.pdf"), pages::PageOptions{}, setup);
  ASSERT_TRUE(p.printed) << p.error;
  const double pt = 25.4 / 72;
  auto black = [&](double x0, double y0, double x1, double y1) {   // in points from the top left
    return BlackPixels(p.job, Px(x0 * pt, 302), Px(y0 * pt, 302), Px(x1 * pt, 302), Px(y1 * pt, 302));
  };
  EXPECT_GT(black(10, 20, 50, 42), 300) << "the text";
  const double half = double(Px(18 * pt, 302)) * Px(18 * pt, 302);
  EXPECT_GT(black(11, 71, 29, 89), 0.9 * half) << "the picture's black half";
  EXPECT_EQ(black(31, 71, 49, 89), 0) << "its white half";
}

TEST(PdfPages, PageOneIsPrintedAndAnotherChosen) {
  Folder f;
  // Three pages: a bar across the top, the middle or the bottom of 100 x 90 pt.
  f.Write("three.pdf", Pages({"0 g 0 60 100 30 re f", "0 g 0 30 100 30 re f", "0 g 0 0 100 30 re f"},
                             {{100, 90}, {100, 90}, {100, 90}}));
  const double pt = 25.4 / 72;
  PrintSetup setup;
  setup.fenced = 0;
  for (int page = 1; page <= 3; ++page) {
    pages::PageOptions options;
    options.page = page;
    const Printed p = PrintPage(f.Path("three.pdf"), options, setup);
    ASSERT_TRUE(p.printed) << p.error;
    const auto rows = BlackRows(p.job);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.begin()->first, Px((page - 1) * 30 * pt, 302), 1) << page;
    EXPECT_NEAR(rows.rbegin()->first + 1, Px(page * 30 * pt, 302), 1) << page;
  }
  pages::PageOptions fourth;
  fourth.page = 4;
  const Printed none = PrintPage(f.Path("three.pdf"), fourth);
  EXPECT_FALSE(none.drawn);
  EXPECT_EQ(none.error, f.Path("three.pdf") + ": the PDF has 3 pages, no page 4");

  // The command names the page count and takes --page.
  auto r = f.Stamp("print " + f.Path("three.pdf") + " -o " + f.Path("job.prn"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("stamp: " + f.Path("three.pdf") + ": page 1 of 3 printed (--page N prints another)\n"),
            std::string::npos)
      << r.err;
  r = f.Stamp("print " + f.Path("three.pdf") + " --page 5 -o " + f.Path("other.prn"));
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "stamp: " + f.Path("three.pdf") + ": the PDF has 3 pages, no page 5\n");
  EXPECT_FALSE(f.Exists("other.prn"));
}

// ---- Hostile documents ----

std::string GoodPdf() { return Pages({"0 g 10 10 50 20 re f 0 w 5 5 m 95 5 l S"}, {{100, 40}}); }

struct Hostile {
  const char* name;
  std::string bytes;
  const char* error;   // the message after "PAGE: "; nullptr: any one-line error
};

std::vector<Hostile> HostileDocuments() {
  const std::string good = GoodPdf();
  std::vector<Hostile> out;
  for (size_t n : {size_t(5), size_t(9), size_t(40), good.size() / 3, good.size() / 2, good.size() - 60})
    out.push_back({"truncated", good.substr(0, n), nullptr});
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Contents 4 0 R >>";
  const std::string content = Stream("0 g 10 10 50 20 re f");
  out.push_back({"billion pages",
                 Pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>", page, content}),
                 "the PDF has no pages"});
  out.push_back({"huge media box",
                 Pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3000000 3000000] /Contents 4 0 R >>", content}),
                 "page 1 of the PDF is 1058333.3 x 1058333.3 mm, larger than a PDF page can be (5080.0 mm on a side)"});
  out.push_back({"encrypted",
                 Pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, content,
                      "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '1') + "> /U <" + std::string(64, '2') +
                          "> /P -4 >>"},
                     "/Encrypt 5 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] "),
                 "the PDF is encrypted (a PDF that needs a password is not read)"});
  out.push_back({"deep nesting",
                 Pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Contents 4 0 R /X " + std::string(100000, '[') +
                          std::string(100000, ']') + " >>",
                      Stream(std::string(20000, 'q') + " 0 g 10 10 50 20 re f")}),
                 nullptr});
  out.push_back({"pages in a cycle",
                 Pdf({catalog, "<< /Type /Pages /Kids [2 0 R 2 0 R] /Count 2 >>", page, content}), nullptr});
  out.push_back({"not a PDF after its mark", "%PDF-1.4\n" + std::string(3000, 'x'), nullptr});
  return out;
}

// Each ends in a one-line error or a job, never a crash; the documents that cannot be printed
// leave no job file behind.
TEST(PdfPages, HostileDocumentsEndInOneLineErrors) {
  Folder f;
  int n = 0;
  for (const Hostile& h : HostileDocuments()) {
    SCOPED_TRACE(h.name);
    const std::string path = f.Write("hostile" + std::to_string(n++) + ".pdf", h.bytes);
    const Printed p = PrintPage(path, pages::PageOptions{});
    if (h.error != nullptr) {
      EXPECT_FALSE(p.drawn);
      EXPECT_EQ(p.error, path + ": " + h.error);
    }
    if (!p.drawn) {
      EXPECT_EQ(p.error.rfind(path + ": ", 0), 0u) << p.error;
      EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
  }
  // Through the command: one line on standard error, no job.
  for (const size_t i : {size_t(0), size_t(6), size_t(7), size_t(8)}) {
    const std::string path = f.Path("hostile" + std::to_string(i) + ".pdf");
    const auto r = f.Stamp("print " + path + " -o " + f.Path("job.prn"));
    EXPECT_NE(r.status, 0) << path;
    EXPECT_EQ(r.err.rfind("stamp: " + path + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(f.Exists("job.prn")) << path;
  }
}

TEST(PdfPages, ThePageIsSvgOfItsPhysicalSize) {
  std::vector<uint8_t> svg;
  int count = 0;
  std::string error;
  ASSERT_TRUE(pages::PdfPageToSvg(Bytes(Pages({"0 g 0 0 10 10 re f"}, {{170, 85}})), 1, svg, count, error)) << error;
  EXPECT_EQ(count, 1);
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("width=\"170pt\" height=\"85pt\""), std::string::npos) << text.substr(0, 300);
}

}  // namespace
}  // namespace stamp::test
