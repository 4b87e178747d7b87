// Objects, colours and enumerations.
#include <algorithm>

#include "dib_test_util.h"

namespace dibtest {
namespace {

// Covers the two-step protocol: a call with no output buffer answers the bytes an object needs,
// and a second call fills a buffer of that size. A pen, a brush and a font must each ask for more
// than zero bytes.
TEST(Objects, SizeFirstThenRealiseIntoThatMuch) {
  for (int16_t style : {host::OBJ_PEN, host::OBJ_BRUSH, host::OBJ_FONT})
    EXPECT_GT(host::DMREALIZEOBJECT(nullptr, style, nullptr, nullptr, nullptr), 0) << style;
  // The helpers allocate exactly the size answered (the sanitizer build catches a write past it).
  const Pen pen(host::PS_DASH, 3, kWhite);
  const Brush brush = Brush::Hatched(host::HS_BDIAGONAL);
  const Font font("DejaVu Sans", -20);
  EXPECT_EQ(pen.result(), 1);
  EXPECT_EQ(brush.result(), 1);
  EXPECT_EQ(font.result(), 1);
  // Bitmaps are not realised this way, so the size answered is 0.
  EXPECT_EQ(host::DMREALIZEOBJECT(nullptr, host::OBJ_PBITMAP, nullptr, nullptr, nullptr), 0);
  // The negated kind asks for the object to be deleted and takes the realised object as its input;
  // 1 is success.
  EXPECT_EQ(host::DMREALIZEOBJECT(nullptr, -host::OBJ_PEN, pen.get(), nullptr, nullptr), 1);
  EXPECT_EQ(host::DMREALIZEOBJECT(nullptr, -host::OBJ_BRUSH, brush.get(), nullptr, nullptr), 1);
}

// The switch from black to white lies between grey 127 and 128, which the two neutral greys pin
// from both sides.
TEST(Colours, NearestOfBlackAndWhiteByGrey) {
  struct Case {
    host::COLORREF colour;
    host::COLORREF nearest;
  };
  // Greys: red 79, green 143, blue 31, (127, 127, 127) 127, (128, 128, 128) 128.
  const Case cases[] = {{host::Rgb(255, 0, 0), kBlack},     {host::Rgb(0, 255, 0), kWhite},
                        {host::Rgb(0, 0, 255), kBlack},     {host::Rgb(127, 127, 127), kBlack},
                        {host::Rgb(128, 128, 128), kWhite}, {kWhite, kWhite},
                        {kBlack, kBlack}};
  for (const Case& c : cases) {
    host::PCOLOR p = 0;
    EXPECT_EQ(host::DMCOLORINFO(nullptr, c.colour, &p), c.nearest) << std::hex << c.colour;
    // Only the low three bytes are compared, because the top byte carries the driver's own value
    // and may differ from the input.
    EXPECT_EQ(p & 0x00FFFFFF, c.colour);
    // Without an output the colour is read back as a physical one.
    EXPECT_EQ(host::DMCOLORINFO(nullptr, p, nullptr), c.nearest);
  }
}

TEST(Colours, FourthByteKeepsTheMonoValueWhenTheColourBytesChange) {
  // The driver overwrites bytes 0..2 with its own grey; the pixel drawn must not change.
  for (host::COLORREF colour : {host::Rgb(0, 255, 0), host::Rgb(255, 0, 0)}) {
    host::PCOLOR p = 0;
    const host::COLORREF nearest = host::DMCOLORINFO(nullptr, colour, &p);
    for (uint32_t grey : {0x000000u, 0x7F7F7Fu, 0xFFFFFFu}) {
      // Keeps the fourth byte and replaces the other three. The greys include black and white, so
      // for either colour at least one of them contradicts the expected pixel.
      const host::PCOLOR changed = (p & 0xFF000000u) | grey;
      // The bitmap starts in the opposite colour to the expected one (false fills it black), so a
      // DMPIXEL that did nothing would fail.
      TestBitmap bm(4, 1, Layout::kOneBlock, nearest != kWhite);
      const auto mode = Mode();
      host::DMPIXEL(bm.get(), 1, 0, changed, &mode);
      EXPECT_EQ(bm.White(1, 0), nearest == kWhite) << std::hex << colour << " " << grey;
    }
  }
  // A colour that never went through DMCOLORINFO is taken as the colour it spells.
  TestBitmap bm(4, 1, Layout::kOneBlock, false);
  const auto mode = Mode();
  // Here the fourth byte is zero, so the pixel has to follow the three colour bytes: white on a
  // bitmap that starts black.
  host::DMPIXEL(bm.get(), 2, 0, 0x00FFFFFF, &mode);
  EXPECT_TRUE(bm.White(2, 0));
}

// Passed to the enumerations as their untyped data pointer; the callbacks cast it back and append
// copies, so the results outlive the call.
struct Collected {
  std::vector<host::LOGPEN> pens;
  std::vector<host::LOGBRUSH> brushes;
  std::vector<std::string> faces;
  std::vector<host::LOGFONT> fonts;
  // Compared with the size of the vector being filled, so each kind of object has its own count.
  int stopAfter = 1000;
};

// The item is stored before the limit is tested, so the one that stops the enumeration is kept:
// with stopAfter 1 the first pen is pushed, 1 < 1 fails and 0 is returned. The cast holds only for
// pens.
int16_t CollectPen(const void* object, void* data) {
  auto* c = static_cast<Collected*>(data);
  c->pens.push_back(*static_cast<const host::LOGPEN*>(object));
  return int16_t(int(c->pens.size()) < c->stopAfter ? 1 : 0);
}
int16_t CollectBrush(const void* object, void* data) {
  auto* c = static_cast<Collected*>(data);
  c->brushes.push_back(*static_cast<const host::LOGBRUSH*>(object));
  return int16_t(int(c->brushes.size()) < c->stopAfter ? 1 : 0);
}
// Grows faces and fonts together, so equal indices describe the same font.
int16_t CollectFont(const host::LOGFONT* font, const void*, int16_t, void* data) {
  auto* c = static_cast<Collected*>(data);
  c->faces.emplace_back(font->lfFaceName);
  c->fonts.push_back(*font);
  return int16_t(int(c->faces.size()) < c->stopAfter ? 1 : 0);
}

TEST(Enumeration, BlackAndWhiteSolidPensAndBrushes) {
  TestBitmap bm(8, 8);
  Collected c;
  EXPECT_EQ(host::DMENUMOBJ(bm.get(), host::OBJ_PEN, CollectPen, &c), 1);
  ASSERT_EQ(c.pens.size(), 2u);
  EXPECT_EQ(host::COLORREF(c.pens[0].lopnColor), kBlack);
  EXPECT_EQ(host::COLORREF(c.pens[1].lopnColor), kWhite);
  EXPECT_EQ(int(c.pens[0].lopnStyle), int(host::PS_SOLID));
  EXPECT_EQ(host::DMENUMOBJ(bm.get(), host::OBJ_BRUSH, CollectBrush, &c), 1);
  ASSERT_EQ(c.brushes.size(), 2u);
  EXPECT_EQ(int(c.brushes[0].lbStyle), int(host::BS_SOLID));
  EXPECT_EQ(host::COLORREF(c.brushes[1].lbColor), kWhite);
  Collected once;
  once.stopAfter = 1;
  // The enumeration hands back the callback's last answer, so a stop gives 0 and a full run gives
  // 1.
  EXPECT_EQ(host::DMENUMOBJ(bm.get(), host::OBJ_PEN, CollectPen, &once), 0);
  EXPECT_EQ(once.pens.size(), 1u);
  // Fonts are not listed through this call: it answers 1 and the pen count stays at one, which
  // shows the callback was not run.
  EXPECT_EQ(host::DMENUMOBJ(bm.get(), host::OBJ_FONT, CollectPen, &once), 1);
  EXPECT_EQ(once.pens.size(), 1u);
}

TEST(Enumeration, FontFamiliesAndStyles) {
  Collected all;
  EXPECT_EQ(host::DMENUMDFONTS(nullptr, nullptr, CollectFont, &all), 1);
  EXPECT_NE(std::find(all.faces.begin(), all.faces.end(), "DejaVu Sans"), all.faces.end());
  // std::string order is by character code, so capitals sort before small letters.
  EXPECT_TRUE(std::is_sorted(all.faces.begin(), all.faces.end()));
  Collected styles;
  // With a face name the callback gets that family's styles; with null it gets the families.
  EXPECT_EQ(host::DMENUMDFONTS(nullptr, "DejaVu Sans", CollectFont, &styles), 1);
  bool bold = false, italic = false;
  for (const host::LOGFONT& f : styles.fonts) {
    EXPECT_STREQ(f.lfFaceName, "DejaVu Sans");
    bold = bold || f.lfWeight >= 700;
    italic = italic || f.lfItalic;
  }
  EXPECT_TRUE(bold);
  EXPECT_TRUE(italic);
  Collected none;
  // An unknown face is not an error: no callback refused, so the answer is still 1.
  EXPECT_EQ(host::DMENUMDFONTS(nullptr, "NoSuchFace Qzx", CollectFont, &none), 1);
  EXPECT_TRUE(none.faces.empty());
  Collected first;
  first.stopAfter = 1;
  EXPECT_EQ(host::DMENUMDFONTS(nullptr, nullptr, CollectFont, &first), 0);
  EXPECT_EQ(first.faces.size(), 1u);
}

}  // namespace
}  // namespace dibtest
