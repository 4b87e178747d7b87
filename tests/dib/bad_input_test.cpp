// Bad input at every entry: no crash, a defined result, nothing drawn outside the bitmap. The
// sanitizer build runs these with bitmaps allocated to their last byte.
#include <climits>

#include "dib_test_util.h"

namespace dibtest {
namespace {

// Calls the engine's drawing entry points with null, undersized, garbage, unaligned and extreme
// arguments, then checks the return value, the black pixel count and the memory around the bitmap.
// Most calls go straight to the host functions; Output is used where the point count may simply
// follow the vector's size. Refusal has a different value for each call: 0 from DMOUTPUT and
// DMBITBLT, 0x80000000 from DMEXTTEXTOUT, and for DMPIXEL 0 with a draw mode or 0x8000 without
// one. Several tests reuse one bitmap across many refused calls, so a single count at the end
// covers them together.
constexpr int16_t kMin = INT16_MIN, kMax = INT16_MAX;

// Shared by the tests that loop over styles. A style added here must also refuse a count of 1,
// unless it is exempted in CountsZeroAndOneAndNoPoints as the two polygon styles are.
const int16_t kAllStyles[] = {host::OS_POLYLINE, host::OS_ALTPOLYGON, host::OS_WINDPOLYGON,
                              host::OS_RECTANGLE, host::OS_ELLIPSE, host::OS_CIRCLE,
                              host::OS_ARC, host::OS_PIE, host::OS_CHORD, host::OS_SCANLINES};

TEST(BadInput, BitmapsThatCannotBeDrawnInto) {
  TestBitmap good(16, 16);
  // The copies keep good's pixel pointer and each gets its own defect below. Except for bad[0], a
  // stray write through a copy would therefore land in good's pixels, where the count at the end
  // of the test can see it.
  std::vector<host::BITMAP> bad(7, good.bitmap());
  bad[0].bmBits = nullptr;
  bad[1].bmWidth = 0;
  bad[2].bmHeight = -5;
  bad[3].bmWidthBytes = 1;          // too short for 16 pixels
  bad[4].bmBitsPixel = 8;
  bad[5].bmSegmentIndex = 8;         // segmented, with no rows per segment
  bad[5].bmScanSegment = 0;
  bad[6].bmPlanes = 3;
  const Pen pen;
  const Brush brush = Brush::Solid(kBlack);
  const auto mode = Mode();
  const Font font("DejaVu Sans", -12);
  host::POINT pts[4] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  for (host::BITMAP& bm : bad) {
    for (int16_t style : kAllStyles)
      EXPECT_EQ(host::DMOUTPUT(&bm, style, 4, pts, pen.get(), brush.get(), &mode, nullptr), 0);
    EXPECT_EQ(host::DMPIXEL(&bm, 1, 1, 0, &mode), 0);
    // A null draw mode selects the other failure value. The cast makes the expected number -32768
    // rather than 32768.
    EXPECT_EQ(host::DMPIXEL(&bm, 1, 1, 0, nullptr), int16_t(0x8000));
    EXPECT_EQ(host::DMBITBLT(&bm, 0, 0, nullptr, 0, 0, 5, 5, host::BLACKNESS, nullptr, nullptr), 0);
    // Here the bad bitmap is the source and the destination is sound, so the refusal has to come
    // from checking the source.
    EXPECT_EQ(host::DMBITBLT(good.get(), 0, 0, &bm, 0, 0, 5, 5, host::SRCCOPY, nullptr, nullptr), 0);
    EXPECT_EQ(host::DMEXTTEXTOUT(&bm, 0, 0, nullptr, "A", 1, font.get(), &mode, nullptr, nullptr,
                                 nullptr, 0),
              int32_t(0x80000000u));
  }
  EXPECT_EQ(host::DMOUTPUT(nullptr, host::OS_POLYLINE, 2, pts, pen.get(), nullptr, &mode, nullptr), 0);
  // This covers both the writes through the shared pixel pointer and the copies that named good as
  // their destination.
  EXPECT_EQ(good.CountBlack(), 0);
}

TEST(BadInput, ExtremeCoordinatesStayInsideTheBitmap) {
  // The pens cover a thin line, the largest width an int16_t can hold, an inside frame far wider
  // than the bitmap, and a styled line.
  const Pen thin, wide(host::PS_SOLID, kMax), frame(host::PS_INSIDEFRAME, 300),
      dotted(host::PS_DOT);
  const Brush brush = Brush::Hatched(host::HS_CROSS);
  // Four points per shape give arcs, pies and chords a box and two end points. The first box is
  // 65535 wide (32767 + 32768), which overflows 16-bit arithmetic; the last has no size at all.
  const std::vector<std::vector<host::POINT>> shapes = {
      {{kMin, kMin}, {kMax, kMax}, {kMax, kMin}, {kMin, kMax}},
      {{kMax, kMin}, {kMin, kMax}, {0, 0}, {kMax, kMax}},
      {{-3, 5}, {40, 12}, {kMin, kMin}, {kMin, kMin}},
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& pts : shapes)
    for (int16_t style : kAllStyles)
      for (const Pen* pen : {&thin, &wide, &frame, &dotted}) {
        // A width of 37 is four whole bytes and 5 bits, so the last byte of a row is only partly
        // used. A new bitmap for each combination ties a failure to one style, pen and shape.
        TestBitmap bm(37, 23);
        // The result is ignored because it depends on the combination; only the memory around the
        // bitmap is checked.
        Output(bm, style, pts, pen->get(), brush.get(), Mode(host::R2_NOT));
        ASSERT_TRUE(bm.OutsideIntact()) << "style " << style;
      }
  // A huge ellipse seen through a small bitmap is its edge near the bitmap's corner.
  TestBitmap bm(40, 40, Layout::kSegmented);
  const Pen pen;
  const Brush black = Brush::Solid(kBlack);
  EXPECT_EQ(Output(bm, host::OS_ELLIPSE, {{kMin, kMin}, {kMax, kMax}}, pen.get(), black.get(),
                   Mode()),
            1);
  // The box runs from -32768 to 32767 on both axes, so its centre is next to (0, 0) and its radii
  // are about 32767. Pixels 0 to 39 lie deep inside, and the brush must cover the whole bitmap.
  EXPECT_EQ(bm.CountBlack(), 40 * 40);
  EXPECT_TRUE(bm.OutsideIntact());
}

TEST(BadInput, CountsZeroAndOneAndNoPoints) {
  const Pen pen;
  const Brush brush = Brush::Solid(kBlack);
  const auto mode = Mode();
  TestBitmap bm(20, 20);
  host::POINT one[1] = {{5, 5}};
  for (int16_t style : kAllStyles) {
    // The point array is valid here and the count is wrong; two lines down the count is valid and
    // the array is null.
    EXPECT_EQ(host::DMOUTPUT(bm.get(), style, 0, one, pen.get(), brush.get(), &mode, nullptr), 0);
    EXPECT_EQ(host::DMOUTPUT(bm.get(), style, -4, one, pen.get(), brush.get(), &mode, nullptr), 0);
    EXPECT_EQ(host::DMOUTPUT(bm.get(), style, 4, nullptr, pen.get(), brush.get(), &mode, nullptr), 0);
    // Polygons are left out because a single point is valid for them, as the end of this test
    // shows.
    if (style != host::OS_ALTPOLYGON && style != host::OS_WINDPOLYGON) {
      EXPECT_EQ(host::DMOUTPUT(bm.get(), style, 1, one, pen.get(), brush.get(), &mode, nullptr), 0);
    }
  }
  EXPECT_EQ(bm.CountBlack(), 0);
  // A one-point polygon marks its point with the pen, a two-point one is a line there and back.
  EXPECT_EQ(host::DMOUTPUT(bm.get(), host::OS_ALTPOLYGON, 1, one, pen.get(), brush.get(), &mode, nullptr), 1);
  // The loop above left the bitmap white, so this one pixel comes from the polygon.
  EXPECT_EQ(bm.CountBlack(), 1);
  host::POINT two[2] = {{1, 10}, {8, 10}};
  EXPECT_EQ(host::DMOUTPUT(bm.get(), host::OS_WINDPOLYGON, 2, two, pen.get(), brush.get(), &mode, nullptr), 1);
  // A thin line leaves out its last point, so the way there marks x = 1 to 7 and the way back adds
  // 8, giving 8 pixels. The count's right and bottom limits are exclusive.
  EXPECT_EQ(bm.CountBlack(1, 10, 9, 11), 8);
}

TEST(BadInput, NoPenNoBrushForeignObjectsAndBadModes) {
  TestBitmap bm(20, 20);
  std::vector<host::POINT> box = {{2, 2}, {15, 15}};
  const auto mode = Mode();
  EXPECT_EQ(Output(bm, host::OS_RECTANGLE, box, nullptr, nullptr, mode), 0);
  // Zeroed and garbage blocks are no objects.
  uint64_t zero[4] = {}, garbage[4] = {0x1234567890ABCDEFull, 0xFFFFFFFFFFFFFFFFull, 7, 9};
  // The zeroed block stands in as the pen and the garbage as the brush, so both must be rejected
  // for the result to be 0.
  EXPECT_EQ(Output(bm, host::OS_RECTANGLE, box, zero, garbage, mode), 0);
  EXPECT_EQ(host::DMBITBLT(bm.get(), 0, 0, nullptr, 0, 0, 5, 5, host::PATCOPY, garbage, nullptr), 0);
  EXPECT_EQ(host::DMEXTTEXTOUT(bm.get(), 0, 0, nullptr, "A", 1, garbage, &mode, nullptr, nullptr,
                               nullptr, 0),
            int32_t(0x80000000u));
  // Raster operations outside 1..16 draw nothing.
  const Pen pen;
  // 0 and 17 are the nearest values on either side of the valid range.
  for (int16_t rop : {int16_t(0), int16_t(17), int16_t(-1)}) {
    EXPECT_EQ(Output(bm, host::OS_POLYLINE, box, pen.get(), nullptr, Mode(rop)), 0);
    const auto bad = Mode(rop);
    EXPECT_EQ(host::DMPIXEL(bm.get(), 3, 3, 0, &bad), 0);
  }
  // One count covers the missing objects, the invalid blocks and the bad raster operations above.
  // It must stay ahead of the pens below, which do draw.
  EXPECT_EQ(bm.CountBlack(), 0);
  // Refused objects are written as objects that draw nothing.
  const Brush badHatch(host::BS_HATCHED, kBlack, 9, nullptr), noPattern = Brush::Pattern(nullptr),
      badStyle(77, kBlack, 0, nullptr);
  // The result is that of the second DMREALIZEOBJECT call, the one that writes the object. Object
  // allocates at least one word even when the size asked for is 0, so get() still points at real
  // memory for the drawing loop below.
  EXPECT_EQ(badHatch.result(), 0);
  EXPECT_EQ(noPattern.result(), 0);
  EXPECT_EQ(badStyle.result(), 0);
  for (const Brush* b : {&badHatch, &noPattern, &badStyle})
    EXPECT_EQ(Output(bm, host::OS_RECTANGLE, box, nullptr, b->get(), mode), 0);
  const Pen negative(host::PS_SOLID, -5), oddStyle(42, 1);
  EXPECT_EQ(Output(bm, host::OS_POLYLINE, {{0, 5}, {19, 5}}, negative.get(), nullptr, mode), 1);
  // Width -5 is drawn as 5: rows 3 to 7 around y = 5, over all 20 columns.
  EXPECT_EQ(bm.CountBlack(0, 3, 20, 8), 20 * 5);   // a pen 5 wide, round ends clipped
  EXPECT_EQ(Output(bm, host::OS_POLYLINE, {{0, 15}, {19, 15}}, oddStyle.get(), nullptr, mode), 1);
  // The unknown style 42 draws without gaps. The line from x = 0 to 19 omits its last point, which
  // leaves 19 pixels.
  EXPECT_EQ(bm.CountBlack(0, 15, 20, 16), 19);     // solid
}

TEST(BadInput, ObjectsAtUnalignedAddresses) {
  // The caller's memory need not be aligned: the objects are read from wherever they are.
  const Pen pen(host::PS_DASH, 1);
  const Brush brush = Brush::Hatched(host::HS_CROSS);
  // The extra leading byte puts the pen at an odd address, and the brush follows it directly with
  // no padding.
  std::vector<uint8_t> store(1 + pen.size() + brush.size());
  std::memcpy(store.data() + 1, pen.get(), pen.size());
  std::memcpy(store.data() + 1 + pen.size(), brush.get(), brush.size());
  TestBitmap aligned(30, 20), odd(30, 20);
  const std::vector<host::POINT> box = {{2, 2}, {27, 17}};
  Output(aligned, host::OS_RECTANGLE, box, pen.get(), brush.get(), Mode());
  Output(odd, host::OS_RECTANGLE, box, store.data() + 1, store.data() + 1 + pen.size(), Mode());
  // Without this, two blank bitmaps would pass the comparison below.
  EXPECT_GT(aligned.CountBlack(), 40);
  EXPECT_EQ(odd.Pixels(), aligned.Pixels());
}

TEST(BadInput, ClipRectangles) {
  const Brush brush = Brush::Solid(kBlack);
  // In order: beyond the bottom right, beyond the top left, left greater than right, a single
  // point at the minimum, and zero width.
  const std::vector<host::RECT> empty = {
      {30, 30, 50, 50}, {-20, -20, -1, -1}, {10, 10, 5, 15}, {kMin, kMin, kMin, kMin}, {5, 5, 5, 9}};
  for (const host::RECT& clip : empty) {
    TestBitmap bm(20, 20);
    EXPECT_EQ(Output(bm, host::OS_RECTANGLE, {{0, 0}, {20, 20}}, nullptr, brush.get(), Mode(), &clip), 0);
    EXPECT_EQ(bm.CountBlack(), 0);
  }
  TestBitmap bm(20, 20);
  const host::RECT huge{kMin, kMin, kMax, kMax};
  EXPECT_EQ(Output(bm, host::OS_RECTANGLE, {{kMin, kMin}, {kMax, kMax}}, nullptr, brush.get(), Mode(), &huge), 1);
  // Both the rectangle and the clip exceed the bitmap, so exactly 20 x 20 pixels remain.
  EXPECT_EQ(bm.CountBlack(), 400);
}

TEST(BadInput, BlitsAndPixelsAtTheEdges) {
  TestBitmap dest(20, 12), src(9, 7, Layout::kOneBlock, false);
  const auto mode = Mode();
  // Zero and negative sizes draw nothing.
  EXPECT_EQ(host::DMBITBLT(dest.get(), 2, 2, src.get(), 0, 0, 0, 5, host::SRCCOPY, nullptr, &mode), 0);
  EXPECT_EQ(host::DMBITBLT(dest.get(), 2, 2, src.get(), 0, 0, 5, -5, host::SRCCOPY, nullptr, &mode), 0);
  // Extremes on every side are cut to both bitmaps.
  for (int16_t dx : {kMin, int16_t(-8), int16_t(0), int16_t(15), kMax})
    for (int16_t sx : {kMin, int16_t(-3), int16_t(0), int16_t(6), kMax}) {
      // At dx = 32767 the right edge would be 65534, too large for 16 bits. The result is 1 even
      // when nothing overlaps, as at dx = -32768, where the block ends at -1; only an empty size
      // gives 0.
      EXPECT_EQ(host::DMBITBLT(dest.get(), dx, dx, src.get(), sx, sx, kMax, kMax, host::SRCINVERT,
                               nullptr, &mode),
                1);
      ASSERT_TRUE(dest.OutsideIntact());
    }
  EXPECT_EQ(host::DMBITBLT(dest.get(), kMin, kMin, nullptr, 0, 0, kMax, kMax, host::DSTINVERT,
                           nullptr, &mode),
            1);
  EXPECT_TRUE(dest.OutsideIntact());
  // 20 is one past the last column, and as a row it is beyond the height of 12.
  for (int16_t v : {kMin, int16_t(-1), int16_t(20), kMax}) {
    EXPECT_EQ(host::DMPIXEL(dest.get(), v, 3, 0, &mode), 0);
    EXPECT_EQ(host::DMPIXEL(dest.get(), 3, v, 0, nullptr), int16_t(0x8000));
  }
  EXPECT_TRUE(dest.OutsideIntact());
}

TEST(BadInput, TextAtTheEdges) {
  // Negating the height -32768 gives 32768, which does not fit in an int16_t, so that font tests
  // the extreme of the size calculation.
  const Font font("DejaVu Sans", -30), huge("DejaVu Sans", kMin), tiny("DejaVu Sans", 1);
  ASSERT_EQ(huge.result(), 1);
  ASSERT_EQ(tiny.result(), 1);
  TestBitmap bm(50, 30, Layout::kSegmented);
  // An opaque black background makes the text's background rectangle paint too, so its clipping is
  // tested along with the glyphs.
  const auto mode = Mode(host::R2_COPYPEN, host::OPAQUE, kBlack);
  // Two bytes above 127, which are negative where char is signed, and one control character follow
  // the plain text.
  const std::string s = "Edge \x80\xff\x01";
  for (int16_t x : {kMin, int16_t(-20), int16_t(45), kMax})
    for (int16_t y : {kMin, int16_t(-25), int16_t(25), kMax})
      for (const Font* f : {&font, &tiny})
        host::DMEXTTEXTOUT(bm.get(), x, y, nullptr, s.data(), int16_t(s.size()), f->get(), &mode,
                           nullptr, nullptr, nullptr, host::ETO_OPAQUE);
  // The largest size is drawn only where it meets the bitmap.
  host::DMEXTTEXTOUT(bm.get(), -100, -100, nullptr, "W", 1, huge.get(), &mode, nullptr, nullptr,
                     nullptr, 0);
  // The text calls above ignore their results, so this check is what judges them.
  EXPECT_TRUE(bm.OutsideIntact());
  // No text: null with a count, or a count of 0 (which still paints the opaque rectangle).
  EXPECT_EQ(host::DMEXTTEXTOUT(bm.get(), 0, 0, nullptr, nullptr, 3, font.get(), &mode, nullptr,
                               nullptr, nullptr, 0),
            int32_t(0x80000000u));
  TestBitmap clean(50, 30);
  const host::RECT opaque{kMin, 10, kMax, 20};
  const int32_t extent = host::DMEXTTEXTOUT(clean.get(), 0, 0, nullptr, "", 0, font.get(), &mode,
                                            nullptr, nullptr, &opaque, host::ETO_OPAQUE);
  // The low word is the width, 0 for no characters; the high word is left unchecked.
  EXPECT_EQ(extent & 0xFFFF, 0);
  // The rectangle is clipped to the 50 columns and keeps rows 10 to 19.
  EXPECT_EQ(clean.CountBlack(), 50 * 10);
  EXPECT_EQ(host::DMEXTTEXTOUT(clean.get(), 0, 0, nullptr, "A", 1, nullptr, &mode, nullptr,
                               nullptr, nullptr, 0),
            int32_t(0x80000000u));
}

}  // namespace
}  // namespace dibtest
