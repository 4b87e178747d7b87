// Resolution codes, nominal dpi, aliases, aspect values and paper rows.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/driver.h"

namespace stamp {
namespace {

struct ResolutionCase {
  int16_t value;
  // What both outputs of NormalizeResolution must hold; the next field is what NominalDpi returns
  // for the same input.
  int16_t normalized;
  int16_t nominal;
};

class ResolutionTable : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionTable, NormalizesAndAnnounces) {
  const ResolutionCase& c = GetParam();
  // Two different start values that no case expects, so an output that is left unwritten fails.
  int16_t h = 0x7777, v = 0x6666;
  NormalizeResolution(c.value, &h, &v);
  EXPECT_EQ(h, c.normalized);
  EXPECT_EQ(v, c.normalized);
  // NominalDpi gets the raw value, not the normalized one, so it has to resolve the aliases
  // itself: -3 stands for 403 and gives 400.
  EXPECT_EQ(NominalDpi(c.value), c.nominal);
}

// The nominal figure is not the code rounded by one rule: 173 goes up to 175, 202 down to 200, and
// 220 stays. A new code therefore needs its own row here.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResolutionTable,
    ::testing::Values(
        ResolutionCase{161, 161, 160}, ResolutionCase{173, 173, 175}, ResolutionCase{186, 186, 190},
        ResolutionCase{202, 202, 200}, ResolutionCase{220, 220, 220}, ResolutionCase{242, 242, 250},
        ResolutionCase{269, 269, 275}, ResolutionCase{302, 302, 300}, ResolutionCase{345, 345, 350},
        ResolutionCase{403, 403, 400}, ResolutionCase{484, 484, 500}, ResolutionCase{605, 605, 600},
        ResolutionCase{806, 806, 800}, ResolutionCase{1209, 1209, 1200},
        // Aliases of the host's print-quality values.
        ResolutionCase{-1, 161, 160}, ResolutionCase{-2, 161, 160}, ResolutionCase{-3, 403, 400},
        ResolutionCase{-4, 1209, 1200},
        // Anything else passes unchanged.
        ResolutionCase{300, 300, 300}, ResolutionCase{0, 0, 0}, ResolutionCase{-5, -5, -5},
        ResolutionCase{32767, 32767, 32767}, ResolutionCase{-32768, -32768, -32768}));

// A null output is skipped while the other is still filled; with both null the call only has to
// return.
TEST(ResolutionTable, EitherOutputMayBeAbsent) {
  int16_t v = 0;
  NormalizeResolution(-4, nullptr, &v);
  EXPECT_EQ(v, 1209);
  int16_t h = 0;
  NormalizeResolution(-3, &h, nullptr);
  EXPECT_EQ(h, 403);
  NormalizeResolution(-1, nullptr, nullptr);
}

TEST(ResolutionTable, CodesAreTheEngraversFourteenInOrder) {
  const int16_t expected[] = {161, 173, 186, 202, 220, 242, 269,
                              302, 345, 403, 484, 605, 806, 1209};
  // Stops the test before the loop could index past the 14 expected codes.
  ASSERT_EQ(kResolutionCount, 14);
  for (int i = 0; i < kResolutionCount; ++i) {
    EXPECT_EQ(kResolutions[i].code, expected[i]);
    EXPECT_TRUE(IsResolutionCode(expected[i]));
  }
  // Nominal figures (160, 300, 1200) and aliases (-1, -4) are not codes. A value such as -4 passes
  // this check only after NormalizeResolution has turned it into 1209.
  for (int16_t other : {0, 160, 300, 1200, -1, -4}) EXPECT_FALSE(IsResolutionCode(other)) << other;
}

struct AspectCase {
  int16_t code;
  bool known;
  int16_t x, y, xy;
};

class AspectTable : public ::testing::TestWithParam<AspectCase> {};

TEST_P(AspectTable, ReportsTheTriple) {
  const AspectCase& c = GetParam();
  // Zeros to start with, because the outputs are expected to be filled even when the lookup
  // returns false: 300 is unknown and still yields 302, 302 and 427.
  int16_t x = 0, y = 0, xy = 0;
  EXPECT_EQ(LookupAspect(c.code, &x, &y, &xy), c.known);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
  EXPECT_EQ(xy, c.xy);
}

// The two finest codes report about a tenth of their value, 80 for 806 and 120 for 1209, with the
// diagonal reduced alike; the x and y values cannot be taken for the resolution there.
INSTANTIATE_TEST_SUITE_P(
    Codes, AspectTable,
    ::testing::Values(AspectCase{161, true, 161, 161, 228}, AspectCase{302, true, 302, 302, 427},
                      AspectCase{605, true, 605, 605, 856}, AspectCase{806, true, 80, 80, 113},
                      AspectCase{1209, true, 120, 120, 170},
                      // Unknown codes keep the template's values.
                      AspectCase{300, false, 302, 302, 427}, AspectCase{-4, false, 302, 302, 427}));

// The tolerance leaves room for whole numbers: 113 / 80 is 1.4125 and 170 / 120 is 1.4167. The
// doubled diagonal is computed as int, so the comparison with 32768 cannot itself wrap.
TEST(AspectTable, DiagonalIsAboutSqrtTwoOfTheSideInEveryRow) {
  for (const ResolutionEntry& row : kResolutions) {
    const double ratio = double(row.aspectXY) / double(row.aspect);
    EXPECT_NEAR(ratio, 1.41421, 0.01) << row.code;
    EXPECT_LT(2 * int(row.aspectXY), 32768) << "style length must fit in 16 bits";
  }
}

struct PaperCase {
  int number;
  const char* name;
  int16_t x, y;
};

class PaperRows : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperRows, NameAndSize) {
  const PaperCase& c = GetParam();
  // Paper numbers start at 1 and the table at 0, so number 11 is row 10.
  const PaperEntry& row = PaperTable[c.number - 1];
  EXPECT_STREQ(row.name, c.name);
  EXPECT_EQ(row.x, c.x);
  EXPECT_EQ(row.y, c.y);
}

// Sizes are tenths of a millimetre with the fraction cut off, not rounded: 11 in is 279.4 mm,
// hence 2794, and 4 3/4 in is 120.65 mm, hence 1206.
INSTANTIATE_TEST_SUITE_P(
    Rows, PaperRows,
    ::testing::Values(PaperCase{1, "Letter 11 x 8 1/2in", 2794, 2159},
                      // Short side named first, long side in x.
                      PaperCase{11, "A5 148 x 210 mm", 2100, 1480},
                      // 4 1/8 in = 104.775 mm, cut to 1047.
                      PaperCase{20, "Envelope #10 9 1/2 x 4 1/8 in", 2413, 1047},
                      PaperCase{22, "Envelope #12 11 x 4 \xBE in", 2794, 1206},
                      PaperCase{24, "C size sheet 22 x 17 in", 5588, 4318},
                      PaperCase{26, "E size sheet", 11176, 8636},
                      PaperCase{41, "German Legal Fanfold 13 x 8 1/2 in", 3302, 2159}));

// Row 21 is paper number 22. In UTF-8 the sign would take two bytes, so the length check fails if
// the table's source is ever re-encoded.
TEST(PaperRows, ThreeQuartersIsOneWindows1252Byte) {
  const char* name = PaperTable[21].name;
  const char* at = std::strchr(name, '\xBE');
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::strlen(name), std::strlen("Envelope #12 11 x 4 ") + 1 + std::strlen(" in"));
  // 63 characters and the terminator make 64 bytes, the most a name may take.
  for (const PaperEntry& row : PaperTable) EXPECT_LE(std::strlen(row.name), 63u);
}

}  // namespace
}  // namespace stamp
