// Malformed pages: truncated files, sizes that point past the file, counts that overflow, nesting
// without end, recursive use, entity declarations. Each is a one-line error or a skipped record
// (listed once), never a crash; the sanitizer build runs these too.
#include <gtest/gtest.h>
#include <uemf.h>

#include <cstring>

#include <pugixml.hpp>

#include "pages/emf_player.h"
#include "pages/emf_reader.h"
#include "pages/svg_reader.h"
#include "pages/wmf_reader.h"
#include "readers/metafile_builder.h"
#include "readers/reader_fixture.h"

namespace stamp::test {
namespace {

// For the tests that print a page and count the boxes in the job: with fenced at 0, the outer
// rectangle such a page draws stands as its fence.
PrintSetup Unfenced() {
  PrintSetup s;
  s.fenced = 0;
  return s;
}

// Draws without printing: the reader's answer only.
struct Drawn {
  bool ok;
  std::string error, warnings;
  pages::VectorPageResult result;
};

// Collects the reader's warnings in a string beside its error, so that a test can check both.
// Nothing here discards the page, so a caller that draws again with the same run calls DiscardPage
// first, as Truncated does.
Drawn Draw(ReaderRun& run, Format format, const std::vector<uint8_t>& bytes) {
  Drawn d{};
  std::ostringstream warnings;
  pages::VectorPageOptions o;
  o.warnings = &warnings;
  switch (format) {
    case Format::Emf: d.ok = pages::DrawEmfPage(run.dc(), bytes, {}, o, d.result, d.error); break;
    case Format::Wmf: d.ok = pages::DrawWmfPage(run.dc(), bytes, {}, o, d.result, d.error); break;
    case Format::Svg: d.ok = pages::DrawSvgPage(run.dc(), bytes, {}, o, d.result, d.error); break;
  }
  d.warnings = warnings.str();
  return d;
}

// Accepts either outcome of Draw: a page that was drawn passes at once, and a refused one must
// give a reason without a line break in it.
void ExpectOneLine(const Drawn& d) {
  if (d.ok) return;
  EXPECT_FALSE(d.error.empty());
  EXPECT_EQ(d.error.find('\n'), std::string::npos) << d.error;
}

// ---- Truncation ----

class Truncated : public ::testing::TestWithParam<const char*> {};

TEST_P(Truncated, EveryLengthIsAnErrorOrAPage) {
  const std::string name = GetParam();
  const Format format = name.ends_with(".emf") ? Format::Emf : name.ends_with(".wmf") ? Format::Wmf : Format::Svg;
  const std::vector<uint8_t> whole = ReadData(name);
  ReaderRun run;
  int errors = 0;
  // Lengths 0 to 63 are all tried, so a cut falls on every byte at the start of the file; after
  // that it is every fifth length: 64, 69, 74. n stays below whole.size(), so the undamaged file
  // is not among them.
  for (size_t n = 0; n < whole.size(); n += (n < 64 ? 1 : 5)) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
    const Drawn d = Draw(run, format, part);
    ExpectOneLine(d);
    errors += d.ok ? 0 : 1;
    // All the cuts share one run, so whatever a cut file managed to draw is dropped before the
    // next one starts.
    run.dc().DiscardPage();
  }
  // A cut file may still count as a page, so no single length is required to fail; but if none
  // did, the loop would have tested no error at all.
  EXPECT_GT(errors, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Truncated,
                         ::testing::Values("a_rect_text.inkscape-realtext.emf", "a_rect_text.libreoffice.emf",
                                           "a_rect_text.inkscape-realtext.wmf", "a_rect_text.libreoffice.wmf",
                                           "e_fills_dash.svg"));

TEST(Sizes, EmfRecordThatRunsPastTheEndIsAnErrorNamingIt) {
  std::vector<uint8_t> bytes = ReadData("a_rect_text.inkscape-realtext.emf");
  const uint32_t huge = 0x7FFFFFF0;
  // The size follows the 4-byte type, hence the + 4. 0x7FFFFFF0 is a multiple of 4, so the record
  // is refused for its reach and not for its alignment; added to 464 it also exceeds what a signed
  // 32-bit offset can hold.
  std::memcpy(bytes.data() + 464 + 4, &huge, 4);   // record 10, EXTCREATEPEN
  ReaderRun run;
  const Drawn d = Draw(run, Format::Emf, bytes);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "EMF record 10 at byte 464: its size 2147483632 runs past the end of the file (1472 bytes)");
  std::string error;
  EXPECT_FALSE(pages::CheckEmfRecords(bytes, error));
  // 13 breaks the other rule: 464 + 13 is 477, well inside the 1472 bytes, so a check of the
  // bounds alone would accept it.
  const uint32_t odd = 13;
  std::memcpy(bytes.data() + 464 + 4, &odd, 4);
  EXPECT_FALSE(pages::CheckEmfRecords(bytes, error));
  EXPECT_NE(error.find("not a multiple of 4"), std::string::npos) << error;
}

TEST(Sizes, WmfRecordThatRunsPastTheEndIsAnErrorNamingIt) {
  std::vector<uint8_t> bytes = ReadData("a_rect_text.inkscape-realtext.wmf");
  const uint32_t huge = 0x7FFFFFF0;
  // A WMF record opens with its size, so the patch goes to the record's first byte. The size
  // counts 16-bit words: 2147483632 of them are 4294967264 bytes, 32 short of 2^32 and too many
  // for a signed 32-bit byte count.
  std::memcpy(bytes.data() + 232, &huge, 4);   // record 17, POLYGON
  ReaderRun run;
  const Drawn d = Draw(run, Format::Wmf, bytes);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "WMF record 17 at byte 232: its size of 2147483632 words runs past the end of the file");
}

// ---- Counts that lie ----

std::vector<uint8_t> Record(uint32_t type, std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> r;
  Put32(r, type);
  // The size is always the true one: 7 words give 8 + 28 = 36 bytes. The chain of records stays
  // whole, and a record made here can lie only in its words.
  Put32(r, uint32_t(8 + 4 * words.size()));
  for (uint32_t w : words) Put32(r, w);
  return r;
}

struct LyingRecord {
  const char* name;
  std::vector<uint8_t> record;
  // The entry expected in the warning line. The last two cases are intact records that the reader
  // does not draw, so theirs lack the word "damaged".
  const char* listed;
};

class LyingCounts : public ::testing::TestWithParam<LyingRecord> {};

// Comparing the whole warning line shows that the bad record is the only one skipped, and the box
// shows that reading went on at the next record. Of the two rectangles, 100 to 500 is the fence,
// which leaves 200 to 400 as the one box.
TEST_P(LyingCounts, RecordIsSkippedAsDamagedAndThePageDrawn) {
  EmfBuilder emf(40, 20);
  emf.Raw(GetParam().record);
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{100, 100, 500, 500}));
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{200, 200, 400, 400}));
  ReaderRun run(Unfenced());
  std::ostringstream w;
  pages::VectorPageOptions o;
  const Printed p = run.Print(Format::Emf, emf.Finish(), o);
  ASSERT_TRUE(p.printed) << p.error;
  EXPECT_EQ(p.warnings, std::string("stamp: PAGE: skipped 1 record: ") + GetParam().listed + " (1)\n");
  EXPECT_EQ(Boxes(p.job).size(), 1u) << "the rectangles after it are drawn (the first is the fence)";
}

// 0x40000001 points of 4 bytes are 2^32 + 4 bytes: an int product of 4, which libUEMF's own check
// lets through.
INSTANTIATE_TEST_SUITE_P(
    Emf, LyingCounts,
    ::testing::Values(
        LyingRecord{"polyline16", Record(U_EMR_POLYLINE16, {0, 0, 10, 10, 0x40000001, 0x00010001}), "damaged EMR_POLYLINE16"},
        LyingRecord{"polygon", Record(U_EMR_POLYGON, {0, 0, 10, 10, 0x20000001, 1, 1}), "damaged EMR_POLYGON"},
        LyingRecord{"polypolygon16", Record(U_EMR_POLYPOLYGON16, {0, 0, 10, 10, 0x40000001, 2, 0x40000001, 0x00010001}),
                    "damaged EMR_POLYPOLYGON16"},
        LyingRecord{"polydraw", Record(U_EMR_POLYDRAW, {0, 0, 10, 10, 1, 5, 5}), "damaged EMR_POLYDRAW"},
        // nChars 1000 at offString 76: the string lies past the record (libUEMF checks only the advances).
        LyingRecord{"exttextoutw",
                    Record(U_EMR_EXTTEXTOUTW, {0, 0, 10, 10, 1, 0, 0, 5, 5, 1000, 76, U_ETO_NO_RECT, 0, 0}),
                    "damaged EMR_EXTTEXTOUTW"},
        LyingRecord{"extcreatepen", Record(U_EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, U_PS_USERSTYLE, 1, 0, 0, 0, 0x40000000, 1}),
                    "damaged EMR_EXTCREATEPEN"},
        LyingRecord{"stretchdibits",
                    Record(U_EMR_STRETCHDIBITS, {0, 0, 10, 10, 0, 0, 0, 0, 2, 2, 80, 40, 0x7FFFFF00, 16, 0, U_SRCCOPY, 10, 10,
                                                 40, 2, 2, 0x00080001, 0, 0, 0, 0, 0, 0}),
                    "damaged EMR_STRETCHDIBITS"},
        LyingRecord{"unsupported", Record(U_EMR_OFFSETCLIPRGN, {1, 1}), "EMR_OFFSETCLIPRGN"},
        LyingRecord{"unknown", Record(200, {1, 2}), "EMR type 200"}),
    [](const ::testing::TestParamInfo<LyingRecord>& info) { return info.param.name; });

// The two OFFSETCLIPRGN records have another type between them, so entries must be gathered by
// name over the whole page and not by runs of equal records. 2 + 1 gives the total of 3.
TEST(Skipped, ListedOnceWithTheirCounts) {
  EmfBuilder emf(40, 20);
  emf.Add(U_EMROFFSETCLIPRGN_set(U_POINTL{1, 1}));
  emf.Raw(Record(U_EMR_POLYTEXTOUTW, {0, 0, 0, 0}));
  emf.Add(U_EMROFFSETCLIPRGN_set(U_POINTL{1, 1}));
  ReaderRun run;
  const Printed p = run.Print(Format::Emf, emf.Finish());
  ASSERT_TRUE(p.drawn) << p.error;
  EXPECT_EQ(p.warnings, "stamp: PAGE: skipped 3 records: EMR_OFFSETCLIPRGN (2), EMR_POLYTEXTOUTW (1)\n");
  EXPECT_EQ(p.result.skipped, 3);
}

TEST(Skipped, EmfPlusOnlyFilesSayTheirDrawingIsNotRead) {
  // With bit 0 set the file is dual: ordinary EMF records repeat the drawing and can be read
  // instead, so the warning is due for flags 0 only.
  for (uint16_t flags : {0, 1}) {
    EmfBuilder emf(40, 20);
    std::vector<uint8_t> plus;
    Put32(plus, 0x2B464D45);                       // "EMF+"
    Put16(plus, 0x4001), Put16(plus, flags);       // EmfPlusHeader, dual when bit 0
    // The EMF+ record has 2 + 2 + 4 + 4 = 12 bytes of header and four words of data, so its sizes
    // are 28 in all and 16 for the data. The signature before it belongs to neither.
    Put32(plus, 28), Put32(plus, 16), Put32(plus, 0xDBC01002), Put32(plus, 0), Put32(plus, 96), Put32(plus, 96);
    emf.Add(U_EMRCOMMENT_set(uint32_t(plus.size()), reinterpret_cast<const char*>(plus.data())));
    ReaderRun run;
    const Printed p = run.Print(Format::Emf, emf.Finish());
    ASSERT_TRUE(p.drawn);
    EXPECT_EQ(p.warnings.find("EMF+ records only") != std::string::npos, flags == 0) << p.warnings;
  }
}

// ---- Bounds on what reaches the driver ----

TEST(Cuts, OffThePieceAreNotDrawnAndBeyondTheBoundAreListed) {
  // The two lines off the piece come first on purpose of the count: if they used up two of the
  // allowed figures, droppedCuts would be 7 and not 5.
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 40 20'>"
                    "<g stroke='#000' stroke-width='0.05'>"
                    "<line x1='-90' y1='5' x2='-50' y2='5'/><line x1='5' y1='500' x2='9' y2='500'/>";
  const int n = pages::kMaxCutFigures + 5;
  for (int i = 0; i < n; ++i) {
    // A row holds 190 lines, each 0.1 mm long and 0.2 mm from the next: i = 200 is column 10 of
    // row 1, at x = 3, y = 1.17. The last line, i = 20004, is in row 105 at y = 18.85, so the
    // whole grid fits in 40 x 20 mm and no line is lost for lying outside.
    const double x = 1 + (i % 190) * 0.2, y = 1 + (i / 190) * 0.17;
    svg += "<line x1='" + std::to_string(x) + "' y1='" + std::to_string(y) + "' x2='" + std::to_string(x + 0.1) +
           "' y2='" + std::to_string(y) + "'/>";
  }
  svg += "</g></svg>";
  PrintSetup setup;
  setup.resolution = 161;
  ReaderRun run(setup);
  const Drawn d = Draw(run, Format::Svg, Bytes(svg));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.result.counts.cutFigures, pages::kMaxCutFigures);
  EXPECT_EQ(d.result.counts.droppedCuts, 5) << "the two lines off the piece are not counted";
  EXPECT_EQ(d.warnings, "stamp: PAGE: skipped 5 parts: cut figures beyond 20000 (5)\n");
}

// ---- Nesting ----

TEST(Nesting, SaveDcBeyondAnyLimitIsBoundedAndRestoredInStep) {
  EmfBuilder emf(40, 20);
  constexpr int kSaves = 20000;
  // Only 1024 states are kept, so 20000 - 1024 = 18976 saves are listed. Their restores must be
  // matched without popping a kept state: if every restore popped one, the kept states would be
  // gone after 1024 and the rest would be listed as beyond the saved states, where just 1 is
  // expected.
  for (int i = 0; i < kSaves; ++i) emf.Add(U_EMRSAVEDC_set());
  emf.Add(U_EMRSETMAPMODE_set(U_MM_HIMETRIC));   // at the deepest level: undone below
  for (int i = 0; i < kSaves; ++i) emf.Add(U_EMRRESTOREDC_set(-1));
  emf.Add(U_EMRRESTOREDC_set(-1));               // one too many
  emf.Add(U_EMRSELECTOBJECT_set(U_NULL_BRUSH));
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{100, 100, 1000, 900}));
  emf.Add(U_EMRRECTANGLE_set(U_RECTL{236, 236, 472, 472}));
  ReaderRun run(Unfenced());
  const Printed p = run.Print(Format::Emf, emf.Finish());
  ASSERT_TRUE(p.printed) << p.error;
  EXPECT_EQ(p.warnings, "stamp: PAGE: skipped " + std::to_string(kSaves - pages::kMaxSaveDepth + 1) +
                            " records: SaveDC beyond 1024 levels (" + std::to_string(kSaves - pages::kMaxSaveDepth) +
                            "), RestoreDC beyond the saved states (1)\n");
  const std::vector<FigureBox> b = Boxes(p.job);
  ASSERT_EQ(b.size(), 1u);
  // 236 units at 1200 dpi are 236 * 25.4 / 1200 = 5.0 mm. Had MM_HIMETRIC stayed in force, a unit
  // would be 0.01 mm and the edge would lie near 2.4 mm.
  EXPECT_NEAR(b[0].x0, Px(5, 302), 1) << "MM_TEXT again after the restores";
}

TEST(Nesting, WmfSaveDcAndLyingPolygon) {
  WmfBuilder wmf(1200, 600, 1200);
  // 3000 - 1024 = 1976 saves are past the limit, and the two damaged records bring the total to
  // 1978. The 3000 restores add no entry, as those of the levels not kept are matched too.
  for (int i = 0; i < 3000; ++i) wmf.Add(0x001E, {});          // SAVEDC
  wmf.Add(0x0324, {30000, 0, 0, 10, 10});                      // POLYGON of 30000 points, two given
  wmf.Add(0x0A32, {10, 10, 500, 0, 'A' | 'B' << 8});           // EXTTEXTOUT of 500 bytes, two given
  for (int i = 0; i < 3000; ++i) wmf.Add(0x0127, {-1});        // RESTOREDC
  ReaderRun run;
  const Drawn d = Draw(run, Format::Wmf, wmf.Finish());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.warnings, "stamp: PAGE: skipped 1978 records: SaveDC beyond 1024 levels (1976), damaged META_POLYGON (1), "
                        "damaged META_EXTTEXTOUT (1)\n");
}

// ---- SVG ----

Drawn DrawSvg(const std::string& text) {
  // Each document gets a run of its own, so a test can draw several in turn without discarding a
  // page.
  ReaderRun run;
  return Draw(run, Format::Svg, Bytes(text));
}

const char* kHead = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40mm' height='20mm' viewBox='0 0 40 20'>";

TEST(Svg, EntityDeclarationsAreRefused) {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY lol 'lol'>";
  for (int i = 1; i < 10; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " '" + std::string(10, '&') + "'>";
  // The root element has a proper page size, so the refusal rests on the declarations in the
  // DOCTYPE and not on the drawing after it.
  laughs += "]><svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='10mm'><text>&lol9;</text></svg>";
  const Drawn d = DrawSvg(laughs);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "the SVG declares entities in its DOCTYPE, which are not read");
  // pugixml itself leaves such a reference as it stands: nothing is expanded, so nothing grows.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<a>&lol9;</a>"));
  EXPECT_STREQ(doc.child("a").text().get(), "&lol9;");
}

TEST(Svg, RecursiveUseIsRefusedAndListed) {
  // The use stands inside the group it names, so following it would never end. It is listed once,
  // and the page still counts as drawn.
  const Drawn self = DrawSvg(std::string(kHead) +
                             "<g id='a'><rect width='5' height='5'/><use xlink:href='#a' x='6'/></g></svg>");
  ASSERT_TRUE(self.ok);
  EXPECT_NE(self.warnings.find("use that refers to itself (1)"), std::string::npos) << self.warnings;
  // Neither group names itself here: the loop shows only on the way from a to b and back to a, so
  // comparing a use with its direct parent would not find it.
  const Drawn mutual = DrawSvg(std::string(kHead) +
                               "<defs><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></defs>"
                               "<use href='#a'/></svg>");
  ASSERT_TRUE(mutual.ok);
  EXPECT_NE(mutual.warnings.find("use that refers to itself"), std::string::npos) << mutual.warnings;
  // A name before the # makes the reference an outside one; a bare #id that matches no element is
  // missing. The two are listed apart.
  const Drawn outside = DrawSvg(std::string(kHead) + "<use href='other.svg#a'/><use href='#nothing'/></svg>");
  EXPECT_NE(outside.warnings.find("use of an outside reference (1)"), std::string::npos) << outside.warnings;
  EXPECT_NE(outside.warnings.find("use of a missing element (1)"), std::string::npos) << outside.warnings;
}

TEST(Svg, UsesOfUsesAreBoundedInAll) {
  // Ten uses of the level below at every level: 10^9 rectangles if nothing bounded it.
  std::string text = std::string(kHead) + "<defs><rect id='l0' width='0' height='1'/>";
  // Level 9 stands for 10^9 rectangles although the file has only 90 uses in its groups. There is
  // no loop and the nesting is shallow, so neither of those checks helps; only a bound on the
  // total does. The rectangle has no width and draws nothing, so a bound on figures would not stop
  // it either.
  for (int i = 1; i <= 9; ++i) {
    text += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) text += "<use href='#l" + std::to_string(i - 1) + "'/>";
    text += "</g>";
  }
  text += "</defs><use href='#l9'/></svg>";
  const Drawn d = DrawSvg(text);
  ASSERT_TRUE(d.ok);
  // The count of 1 means that the limit is listed when it is met, not once for each element left
  // out.
  EXPECT_NE(d.warnings.find("elements beyond 200000 (1)"), std::string::npos) << d.warnings;
}

TEST(Svg, DeepNestingIsBounded) {
  std::string text = kHead;
  // Each element occurs once, so the total stays far below 200000 and it is the bound on depth
  // that must act. The rectangle lies 20000 groups down, past that bound.
  for (int i = 0; i < 20000; ++i) text += "<g>";
  text += "<rect width='5' height='5'/>";
  for (int i = 0; i < 20000; ++i) text += "</g>";
  text += "</svg>";
  const Drawn d = DrawSvg(text);
  ASSERT_TRUE(d.ok);
  EXPECT_NE(d.warnings.find("elements nested deeper than 256"), std::string::npos) << d.warnings;
}

struct BadSvg {
  const char* name;
  const char* text;
  const char* error;   // the start of the error
};

class SvgErrors : public ::testing::TestWithParam<BadSvg> {};

TEST_P(SvgErrors, OneLine) {
  const Drawn d = DrawSvg(GetParam().text);
  EXPECT_FALSE(d.ok);
  // rfind from position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the message, such as the XML parser's own words, free.
  EXPECT_EQ(d.error.rfind(GetParam().error, 0), 0u) << d.error;
  ExpectOneLine(d);
}

// A percentage gives no absolute size and "m" is not an SVG unit, so both count as no page size.
// Only the last document has a size that can be read, and it fails on being larger than the piece.
INSTANTIATE_TEST_SUITE_P(
    Documents, SvgErrors,
    ::testing::Values(BadSvg{"unclosed", "<svg width='1mm' height='1mm'><g></svg>", "the SVG is not well-formed XML ("},
                      BadSvg{"empty", "", "the SVG is not well-formed XML ("},
                      BadSvg{"notsvg", "<html width='1mm' height='1mm'/>", "the document's root element is not <svg>"},
                      BadSvg{"nosize", "<svg/>", "the SVG names no page size"},
                      BadSvg{"percent", "<svg width='100%' height='50%'/>", "the SVG names no page size"},
                      BadSvg{"toolarge", "<svg width='1m' height='1mm'/>", "the SVG names no page size"},
                      BadSvg{"huge", "<svg width='10000mm' height='10mm'/>", "the page is 10000.0 x 10.0 mm, larger than the piece"}),
    [](const ::testing::TestParamInfo<BadSvg>& info) { return info.param.name; });

// From 1e308 to -1e308 is a distance of 2e308, past the largest double of about 1.8e308, so
// lengths here become infinite. The dashes of 1e-300 would be all but endless in number, and the
// other shapes have a scale of 0, a negative size, an odd coordinate or no length. Only success is
// checked, not what is drawn.
TEST(Svg, WildNumbersDrawNothingOrSomethingButNeverFail) {
  const Drawn d = DrawSvg(std::string(kHead) +
                          "<path d='M1e308 1e308 L-1e308 0 C 1e300 1e300 -1e300 5 3 3 A 1e-300 1e300 45 1 1 2 2 Z' "
                          "stroke='#000' stroke-width='1e308' stroke-dasharray='1e-300 1e-300'/>"
                          "<rect width='1e308' height='1e308' transform='scale(0)'/>"
                          "<circle r='-5'/><polygon points='1 2 3'/><line stroke='#000' stroke-width='0.1'/>"
                          "<text font-size='1e300'>big</text><text font-size='-3'>neg</text></svg>");
  EXPECT_TRUE(d.ok) << d.error;
}

}  // namespace
}  // namespace stamp::test
