// The explained preview of a small stamp on a large piece: the stamp's area alone, larger, its
// scales still counting the piece's millimetres; --whole-piece and --plain draw the whole piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/job_text.h"
#include "jobs/jobs.h"
#include "jobs/png_picture.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp::jobs {
namespace {

using namespace stamp::jobs::test;

// At 254 units an inch a millimetre is 10 pixels, so every whole millimetre is a job pixel.
constexpr int kUnits = 254, kPerMm = 10;
constexpr int kPieceWidth = 3000, kPieceHeight = 2000;  // 300 x 200 mm

// A 30 mm stamp at 120..150 x 50..80 mm: background level 50, a standing block at 130..140 x
// 60..70 mm, and a cut around it all.
int StampLevel(int x, int y) {
  if (y < 500 || y >= 800 || x < 1200 || x >= 1500) return -1;
  return (x >= 1300 && x < 1400 && y >= 600 && y < 700) ? 0 : 50;
}

std::string SmallStampJob() {
  std::string rows;
  for (int y = 500; y < 800; ++y) {
    std::vector<uint8_t> levels;
    for (int x = 1200; x < 1500; ++x) levels.push_back(static_cast<uint8_t>(StampLevel(x, y)));
    rows += Row(y) + Column(1200) + Raw(levels);
  }
  return Header("Small", 1, kUnits) + SetupStart(kUnits) + SetupRest(50, 25, kPieceHeight, kPieceWidth, 7) + rows +
         VectorPart(true, 50, 50, 50, kPieceWidth, kPieceHeight) + CutSettings() +
         "PU1195,495;PD1505,495,1505,805,1195,805,1195,495" + Trailer();
}

struct Drawn {
  Picture picture;
  ShownArea area;
  PreviewLayout layout;
};

// The fixture drawn explained with its work, as `stamp preview` draws it.
::testing::AssertionResult DrawExplained(const TempDir& dir, const std::string& name, PreviewOptions options,
                                         Drawn& drawn) {
  const std::string job = dir.Write(name + ".prn", SmallStampJob());
  ReadError error;
  WorkBox work;
  FileSource first(job);
  if (!FindWork(first, work, error)) return ::testing::AssertionFailure() << error.Text();
  options.explain = true;
  options.work = work;
  FileSource source(job);
  bool pictureFault = false;
  if (!WritePreview(source, dir.Path(name + ".png"), options, error, pictureFault))
    return ::testing::AssertionFailure() << error.Text();
  drawn.area = options.wholePiece ? ChooseShownArea({}, kPieceWidth, kPieceHeight, kUnits, options.scale, options.fitPixels)
                                  : ChooseShownArea(work, kPieceWidth, kPieceHeight, kUnits, options.scale, options.fitPixels);
  const int32_t w = (drawn.area.width * drawn.area.zoom + drawn.area.scale - 1) / drawn.area.scale;
  const int32_t h = (drawn.area.height * drawn.area.zoom + drawn.area.scale - 1) / drawn.area.scale;
  drawn.layout = LayoutPreview(w, h, PreviewLegend(options.asPrint, false).size());
  return Decode(dir.Path(name + ".png"), drawn.picture);
}

TEST(PreviewArea, FindsTheRowsAndCutsOfTheJob) {
  TempDir dir;
  FileSource source(dir.Write("s.prn", SmallStampJob()));
  WorkBox work;
  ReadError error;
  ASSERT_TRUE(FindWork(source, work, error)) << error.Text();
  EXPECT_EQ(work.left, 1195);
  EXPECT_EQ(work.top, 495);
  EXPECT_EQ(work.right, 1506);
  EXPECT_EQ(work.bottom, 806);
}

TEST(PreviewArea, ShowsASmallWorkWithASnappedMarginAndTheWholePieceOtherwise) {
  struct Case {
    const char* what;
    WorkBox work;
    int32_t scale;
    bool whole;
    int32_t left, top, right, bottom;  // of the area, when not whole
  };
  const Case cases[] = {
      // 119.5..150.6 x 49.5..80.6 mm, 3 mm outside, out to whole millimetres.
      {"small in the middle", {1195, 495, 1506, 806}, 0, false, 1160, 460, 1540, 840},
      {"at the corner: the margin stays on the piece", {0, 0, 400, 400}, 0, false, 0, 0, 430, 430},
      {"at the far corner", {2700, 1700, 3000, 2000}, 0, false, 2670, 1670, 3000, 2000},
      {"a strip across: half down is enough", {0, 900, 3000, 1000}, 0, false, 0, 870, 3000, 1030},
      {"a given scale is kept", {1195, 495, 1506, 806}, 3, false, 1160, 460, 1540, 840},
      {"over half both ways", {100, 100, 2900, 1900}, 0, true, 0, 0, 0, 0},
      {"nothing written", {}, 0, true, 0, 0, 0, 0},
      {"off the piece", {5000, 5000, 5100, 5100}, 0, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShownArea a = ChooseShownArea(c.work, kPieceWidth, kPieceHeight, kUnits, c.scale, 2000);
    EXPECT_EQ(a.wholePiece, c.whole);
    if (c.whole) {
      EXPECT_EQ(a.left, 0);
      EXPECT_EQ(a.top, 0);
      EXPECT_EQ(a.width, kPieceWidth);
      EXPECT_EQ(a.height, kPieceHeight);
      EXPECT_EQ(a.scale, FitScale(kPieceWidth, kPieceHeight, 2000));
      EXPECT_EQ(a.zoom, 1);
      continue;
    }
    EXPECT_EQ(a.left, c.left);
    EXPECT_EQ(a.top, c.top);
    EXPECT_EQ(a.left + a.width, c.right);
    EXPECT_EQ(a.top + a.height, c.bottom);
    if (c.scale > 0) {
      EXPECT_EQ(a.scale, c.scale);
      EXPECT_EQ(a.zoom, 1);
    } else {
      // The largest picture within 2000 pixels: at 1:1 each pixel drawn as a block, at most 8.
      const int32_t side = std::max(a.width, a.height);
      const int32_t zoom = a.scale > 1 ? 1 : std::min(8, 2000 / side);
      EXPECT_EQ(a.zoom, zoom);
      EXPECT_EQ(a.scale, FitScale(a.width, a.height, 2000));
      EXPECT_LE(side * a.zoom / a.scale, 2000);
    }
  }
}

// A pixel of the standing block lands at the tick of its millimetre on both scales.
TEST(PreviewArea, DrawsASmallStampLargerWithScalesInPieceMillimetres) {
  TempDir dir;
  Drawn d;
  ASSERT_TRUE(DrawExplained(dir, "small", {}, d));
  const PreviewLayout& l = d.layout;
  ASSERT_FALSE(d.area.wholePiece);
  ASSERT_EQ(d.area.zoom, 5);  // 380 pixels across, drawn five times larger
  ASSERT_EQ(d.picture.width, static_cast<uint32_t>(l.width));
  ASSERT_EQ(d.picture.height, static_cast<uint32_t>(l.height));
  const int k = d.area.zoom;
  const auto tickX = [&](int mm) { return l.pieceLeft + (mm * kPerMm - d.area.left) * k; };
  const auto tickY = [&](int mm) { return l.pieceTop + (mm * kPerMm - d.area.top) * k; };
  // Ticks at every millimetre shown, none between; counted from the piece's corner, so that the
  // longer ones fall on the piece's whole 5 mm and the labelled ones (every 2 mm at 50 pixels a
  // millimetre) on its even millimetres.
  const Rgb white{255, 255, 255};
  const auto tickAt = [&](int mm, int length) {
    return length <= 3 || mm % 2 == 0 || (length <= 5 && mm % 5 == 0) ? kOutlineColour : white;
  };
  for (int mm = 116; mm <= 154; ++mm) {
    for (int length : {3, 5, 7}) EXPECT_EQ(d.picture.At(tickX(mm), l.pieceTop - length), tickAt(mm, length)) << mm;
    EXPECT_EQ(d.picture.At(tickX(mm) + k * kPerMm / 2, l.pieceTop - 3), white) << mm << " mm";
  }
  for (int mm = 46; mm <= 84; ++mm) {
    for (int length : {3, 5, 7}) EXPECT_EQ(d.picture.At(l.pieceLeft - length, tickY(mm)), tickAt(mm, length)) << mm;
    EXPECT_EQ(d.picture.At(l.pieceLeft - 3, tickY(mm) + k * kPerMm / 2), white) << mm << " mm";
  }
  const Rgb black{0, 0, 0};
  EXPECT_EQ(d.picture.At(tickX(130), tickY(65)), black);      // the block's left edge at 130 mm
  EXPECT_NE(d.picture.At(tickX(130) - 1, tickY(65)), black);
  EXPECT_EQ(d.picture.At(tickX(140) - 1, tickY(65)), black);  // and its right edge at 140 mm
  EXPECT_NE(d.picture.At(tickX(140), tickY(65)), black);
  EXPECT_EQ(d.picture.At(tickX(135), tickY(60)), black);      // its top at 60 mm
  EXPECT_NE(d.picture.At(tickX(135), tickY(60) - 1), black);
  EXPECT_EQ(d.picture.Count(black, tickX(130), tickY(60), tickX(140), tickY(70)), 100 * 100 * k * k);
  // The cut where the job puts it, 119.5 mm across, drawn in the picture's pixels.
  EXPECT_EQ(d.picture.At(l.pieceLeft + (1195 - d.area.left) * k, tickY(75)), kCutColour);
  // The area lies inside the piece: no side of it is the piece's edge, so each is dashed.
  const int across = tickX(154) - l.pieceLeft, down = tickY(84) - l.pieceTop;
  for (const int y : {l.pieceTop - 1, tickY(84)}) {
    EXPECT_EQ(d.picture.Count(kOutlineColour, l.pieceLeft, y, tickX(154), y + 1), 0);
    const int dashes = d.picture.Count(Rgb{0x80, 0x80, 0x80}, l.pieceLeft, y, tickX(154), y + 1);
    EXPECT_GT(dashes, across / 3);
    EXPECT_LT(dashes, across * 2 / 3);
  }
  for (const int x : {l.pieceLeft - 1, tickX(154)}) {
    const int dashes = d.picture.Count(Rgb{0x80, 0x80, 0x80}, x, l.pieceTop, x + 1, tickY(84));
    EXPECT_GT(dashes, down / 3);
    EXPECT_LT(dashes, down * 2 / 3);
  }
}

TEST(PreviewArea, AsPrintShowsTheSameAreaMirroredWithMirroredMillimetres) {
  TempDir dir;
  Drawn d;
  PreviewOptions options;
  options.asPrint = true;
  ASSERT_TRUE(DrawExplained(dir, "print", options, d));
  ASSERT_FALSE(d.area.wholePiece);
  const PreviewLayout& l = d.layout;
  ASSERT_EQ(d.picture.width, static_cast<uint32_t>(l.width));
  const int k = d.area.zoom;
  // On paper the block stands at 300 - 140 .. 300 - 130 mm from the left.
  const int origin = kPieceWidth - d.area.left - d.area.width;
  const auto tickX = [&](int mm) { return l.pieceLeft + (mm * kPerMm - origin) * k; };
  const int y = l.pieceTop + (650 - d.area.top) * k;
  EXPECT_EQ(d.picture.At(tickX(160), l.pieceTop - 3), kOutlineColour);
  EXPECT_EQ(d.picture.At(tickX(160), y), kInkColour);
  EXPECT_EQ(d.picture.At(tickX(160) - 1, y), kPaperColour);
  EXPECT_EQ(d.picture.At(tickX(170) - 1, y), kInkColour);
  EXPECT_EQ(d.picture.At(tickX(170), y), kPaperColour);
}

// --whole-piece: the picture of today, whatever the work; --plain: the piece alone from its origin.
TEST(PreviewArea, WholePieceAndPlainDrawTheWholePiece) {
  TempDir dir;
  const std::string job = dir.Write("s.prn", SmallStampJob());
  ReadError error;
  bool fault = false;
  PreviewOptions today;
  today.explain = true;
  FileSource a(job);
  ASSERT_TRUE(WritePreview(a, dir.Path("today.png"), today, error, fault)) << error.Text();
  Drawn whole;
  PreviewOptions options;
  options.wholePiece = true;
  ASSERT_TRUE(DrawExplained(dir, "whole", options, whole));
  Picture before;
  ASSERT_TRUE(Decode(dir.Path("today.png"), before));
  EXPECT_EQ(whole.picture.width, before.width);
  EXPECT_EQ(whole.picture.height, before.height);
  EXPECT_TRUE(whole.picture.rgb == before.rgb);
  const int32_t scale = FitScale(kPieceWidth, kPieceHeight, 2000);
  const PreviewLayout l = LayoutPreview((kPieceWidth + scale - 1) / scale, (kPieceHeight + scale - 1) / scale,
                                        PreviewLegend(false, false).size());
  EXPECT_EQ(whole.picture.width, static_cast<uint32_t>(l.width));

  // A job file finds its work as it is drawn: the same pictures, and a ring far from the stamp
  // is kept in the area.
  Drawn small;
  ASSERT_TRUE(DrawExplained(dir, "small", {}, small));
  struct FileCase {
    const char* what;
    bool wholePiece;
    std::vector<PreviewMark> marks;
    const Picture* same;
  };
  const FileCase files[] = {{"small", false, {}, &small.picture},
                            {"whole piece", true, {}, &before},
                            {"a ring far away", false, {{2500, 1500, 5, 5}}, nullptr}};
  for (const FileCase& f : files) {
    SCOPED_TRACE(f.what);
    PreviewOptions o;
    o.explain = true;
    o.wholePiece = f.wholePiece;
    o.marks = f.marks;
    ASSERT_TRUE(WritePreviewFile(job, dir.Path("file.png"), o, error, fault)) << error.Text();
    Picture p;
    ASSERT_TRUE(Decode(dir.Path("file.png"), p));
    if (f.same != nullptr) {
      EXPECT_EQ(p.width, f.same->width);
      EXPECT_TRUE(p.rgb == f.same->rgb);
    } else {
      WorkBox work{1195, 495, 1506, 806};
      work.Add(2495, 1495, 2506, 1506);
      const ShownArea a = ChooseShownArea(work, kPieceWidth, kPieceHeight, kUnits, 0, 2000);
      ASSERT_FALSE(a.wholePiece);
      EXPECT_EQ(a.left + a.width, 2540);
      const PreviewLayout l = LayoutPreview((a.width * a.zoom + a.scale - 1) / a.scale,
                                            (a.height * a.zoom + a.scale - 1) / a.scale, PreviewLegend(false, true).size());
      EXPECT_EQ(p.width, static_cast<uint32_t>(l.width));
      EXPECT_EQ(p.height, static_cast<uint32_t>(l.height));
    }
  }

  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  const std::string common = "--profile " + dir.Path("win.ini") + " preview " + job + " -o ";
  struct Run {
    const char* options;
    uint32_t width, height;
  };
  const Run runs[] = {
      {"", small.picture.width, small.picture.height},
      {" --whole-piece", before.width, before.height},
      {" --plain", static_cast<uint32_t>((kPieceWidth + scale - 1) / scale),
       static_cast<uint32_t>((kPieceHeight + scale - 1) / scale)},
      {" --plain --scale 1", kPieceWidth, kPieceHeight},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.options);
    const CommandRun run = Stamp(dir, common + dir.Path("c.png") + r.options);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture p;
    ASSERT_TRUE(Decode(dir.Path("c.png"), p));
    EXPECT_EQ(p.width, r.width);
    EXPECT_EQ(p.height, r.height);
    if (std::string(r.options) == " --plain --scale 1") {
      for (int y = 490; y < 810; y += 7)
        for (int x = 1190; x < 1510; x += 7) {
          const int level = StampLevel(x, y);
          if (level == 0) {
            EXPECT_EQ(p.At(x, y), (Rgb{0, 0, 0})) << x << "," << y;
          } else if (level < 0) {
            EXPECT_NE(p.At(x, y), (Rgb{0, 0, 0})) << x << "," << y;
          }
        }
    }
  }
}

// A job of cuts alone: its cuts choose the area, and a cut lands at the tick of its millimetre.
TEST(PreviewArea, ACutOnlyJobShowsTheAreaOfItsCuts) {
  TempDir dir;
  const std::string job = dir.Write("v.prn", Header("Cuts", 1, kUnits) + SetupStart(kUnits) +
                                                 VectorPart(false, 50, 50, 50, kPieceWidth, kPieceHeight) + CutSettings() +
                                                 "PU2000,1000;PD2200,1000,2200,1100" + Trailer());
  PreviewOptions options;
  options.explain = true;
  ReadError error;
  bool fault = false;
  ASSERT_TRUE(WritePreviewFile(job, dir.Path("v.png"), options, error, fault)) << error.Text();
  Picture p;
  ASSERT_TRUE(Decode(dir.Path("v.png"), p));
  const ShownArea a = ChooseShownArea({2000, 1000, 2201, 1101}, kPieceWidth, kPieceHeight, kUnits, 0, 2000);
  ASSERT_FALSE(a.wholePiece);
  EXPECT_EQ(a.left, 1970);
  EXPECT_EQ(a.top, 970);
  const PreviewLayout l = LayoutPreview((a.width * a.zoom + a.scale - 1) / a.scale,
                                        (a.height * a.zoom + a.scale - 1) / a.scale, PreviewLegend(false, false).size());
  ASSERT_EQ(p.width, static_cast<uint32_t>(l.width));
  ASSERT_EQ(p.height, static_cast<uint32_t>(l.height));
  const int x210 = l.pieceLeft + (2100 - a.left) * a.zoom, y100 = l.pieceTop + (1000 - a.top) * a.zoom;
  EXPECT_EQ(p.At(x210, l.pieceTop - 3), kOutlineColour);  // the 210 mm tick
  EXPECT_EQ(p.At(x210, y100), kCutColour);                 // the cut along 100 mm
  EXPECT_EQ(p.At(x210, y100 - 4), kUnwrittenTint);
}

}  // namespace
}  // namespace stamp::jobs
