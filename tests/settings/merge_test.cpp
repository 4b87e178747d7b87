// MergeInputSettings: what a caller's record may change.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

// Checks what MergeInputSettings copies from an input record into a working record and what it
// leaves alone. The working record gets values unlike the input's, so that a taken field can be
// told from a kept one. Header fields are merged by the flags in dmFields, whether or not the
// input is the driver's own. The private fields depend on IsOwnRecord instead: an own record
// supplies them, any other record resets them to defaults, and the port name is kept in both
// cases.
DeviceSettings Working() {
  DeviceSettings w;
  InitDefaultSettings(&w, "Tessan Stamp");
  w.dmPrintQuality = 302;
  w.dmCopies = 1;
  w.RasterPower = 81;
  w.StampShoulders = 33;
  std::strcpy(w.PresetName, "Kept");
  std::strcpy(w.PortName, "LPT1:");
  return w;
}

// InitDefaultSettings gives the record the version and size values that IsOwnRecord accepts. The
// different device name would show up in the working record if a merge copied it.
DeviceSettings Own() {
  DeviceSettings r;
  InitDefaultSettings(&r, "Other Name");
  return r;
}

struct HeaderCase {
  uint32_t fields;
  int16_t paperSize;
  int16_t copies, quality, paper, length, width;  // expected
};

class MergeHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MergeHeader, TakesOnlyFlaggedFields) {
  const HeaderCase& c = GetParam();
  DeviceSettings w = Working();
  DeviceSettings in = Own();
  // Replaces the flags InitDefaultSettings left, so only those of the case are in force.
  in.dmFields = c.fields;
  in.dmCopies = 4;
  in.dmPrintQuality = 806;
  in.dmPaperSize = c.paperSize;
  // Set in every case, so 1111 and 2222 would appear in the result if the size were taken without
  // both the paper size flag and paper number 0.
  in.dmPaperLength = 1111;
  in.dmPaperWidth = 2222;
  in.dmOrientation = 1;
  in.dmScale = 50;
  in.dmYResolution = 99;
  in.dmDefaultSource = 3;
  MergeInputSettings(&w, &in);
  EXPECT_EQ(w.dmCopies, c.copies);
  EXPECT_EQ(w.dmPrintQuality, c.quality);
  EXPECT_EQ(w.dmPaperSize, c.paper);
  EXPECT_EQ(w.dmPaperLength, c.length);
  EXPECT_EQ(w.dmPaperWidth, c.width);
  // Never taken.
  EXPECT_EQ(w.dmOrientation, 2);
  EXPECT_EQ(w.dmScale, 100);
  EXPECT_EQ(w.dmYResolution, 300);
  EXPECT_EQ(w.dmDefaultSource, 7);
  EXPECT_STREQ(w.dmDeviceName, "Tessan Stamp");
}

// Each row holds the flags and the input's paper number, then the expected copies, quality, paper
// number, length and width. Without flags the working values 1, 302, 0, 4572 and 6096 all stay.
INSTANTIATE_TEST_SUITE_P(
    Flags, MergeHeader,
    ::testing::Values(HeaderCase{0, 9, 1, 302, 0, 4572, 6096},
                      HeaderCase{DM_COPIES, 9, 4, 302, 0, 4572, 6096},
                      HeaderCase{DM_PRINTQUALITY, 9, 1, 806, 0, 4572, 6096},
                      HeaderCase{DM_PAPERSIZE, 9, 1, 302, 9, 4572, 6096},
                      // Paper number 0: length and width only.
                      HeaderCase{DM_PAPERSIZE, 0, 1, 302, 0, 1111, 2222},
                      // The length and width flags are not consulted.
                      HeaderCase{DM_PAPERLENGTH | DM_PAPERWIDTH, 0, 1, 302, 0, 4572, 6096},
                      // Only the low 16 bits of dmFields count.
                      HeaderCase{0x00010000u | DM_COPIES, 9, 4, 302, 0, 4572, 6096},
                      HeaderCase{0xFFFF0000u, 9, 1, 302, 0, 4572, 6096}));

TEST(Merge, OwnRecordGivesEveryPrivateFieldButThePort) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (int round = 0; round < 50; ++round) {
    DeviceSettings w = Working();
    DeviceSettings in = Own();
    // Even with no header flag set, the private fields must be taken: dmFields does not govern
    // them.
    in.dmFields = 0;
    int16_t values[14];
    // Covers the full int16_t range, negative values included. All values must arrive unchanged,
    // so the merge does no range check.
    for (int16_t& v : values) v = int16_t(any(random));
    in.RasterSpeed = values[0];
    in.RasterPower = values[1];
    in.VectorSpeed = values[2];
    in.VectorPower = values[3];
    in.JobType = values[4];
    in.VectorRate = values[5];
    in.AutoRate = values[6];
    in.AutoFocus = values[7];
    in.StampMode = values[8];
    in.StampBits = values[9];
    in.StampEdges = values[10];
    in.StampShoulders = values[11];
    in.Compression = values[12];
    std::memset(in.PresetName, 'q', sizeof in.PresetName);  // a full field, no NUL
    std::strcpy(in.PortName, "COM9:");
    MergeInputSettings(&w, &in);
    EXPECT_EQ(w.RasterSpeed, values[0]);
    EXPECT_EQ(w.RasterPower, values[1]);
    EXPECT_EQ(w.VectorSpeed, values[2]);
    EXPECT_EQ(w.VectorPower, values[3]);
    EXPECT_EQ(w.JobType, values[4]);
    EXPECT_EQ(w.VectorRate, values[5]);
    EXPECT_EQ(w.AutoRate, values[6]);
    EXPECT_EQ(w.AutoFocus, values[7]);
    EXPECT_EQ(w.StampMode, values[8]);
    EXPECT_EQ(w.StampBits, values[9]);
    EXPECT_EQ(w.StampEdges, values[10]);
    EXPECT_EQ(w.StampShoulders, values[11]);
    EXPECT_EQ(w.Compression, values[12]);
    EXPECT_EQ(std::string(w.PresetName), std::string(255, 'q')) << "kept as a terminated name";
    EXPECT_STREQ(w.PortName, "LPT1:");
  }
}

struct ForeignCase {
  const char* what;
  int16_t specVersion, driver, size, extra;
};

class MergeForeign : public ::testing::TestWithParam<ForeignCase> {};

// A record that is not this driver's own resets the private fields to their defaults. The input is
// given exactly the 68 bytes of its header, so reading past them is caught by the sanitizers.
TEST_P(MergeForeign, ResetsThePrivateFields) {
  const ForeignCase& c = GetParam();
  auto bytes = std::make_unique<unsigned char[]>(68);
  std::memset(bytes.get(), 0x7F, 68);
  // The pointer has the type of the full record but only the header's bytes behind it, so this
  // test may touch only header members through it.
  DeviceSettings* in = reinterpret_cast<DeviceSettings*>(bytes.get());
  in->dmSpecVersion = c.specVersion;
  in->dmDriverVersion = c.driver;
  in->dmSize = c.size;
  in->dmDriverExtra = c.extra;
  in->dmFields = DM_COPIES;
  // Expected back as -9: the header of a foreign record is still merged, and the count is not
  // checked on the way.
  in->dmCopies = -9;
  EXPECT_FALSE(IsOwnRecord(in));

  DeviceSettings w = Working();
  // Each private field must differ from its default before the merge, or a missing reset would go
  // unnoticed. RasterPower, StampShoulders and PresetName already differ through Working.
  w.RasterSpeed = w.VectorPower = w.VectorSpeed = w.VectorRate = 3;
  w.JobType = 0;
  w.AutoRate = 1;
  w.AutoFocus = 0;
  w.StampMode = 1;
  w.StampBits = 6;
  w.StampEdges = 9;
  w.Compression = 0;
  MergeInputSettings(&w, in);
  EXPECT_EQ(w.dmCopies, -9);
  EXPECT_EQ(w.RasterPower, 50);
  EXPECT_EQ(w.RasterSpeed, 50);
  EXPECT_EQ(w.VectorPower, 50);
  EXPECT_EQ(w.VectorSpeed, 50);
  EXPECT_EQ(w.JobType, 2);
  EXPECT_STREQ(w.PresetName, "");
  EXPECT_EQ(w.VectorRate, 50);
  EXPECT_EQ(w.AutoRate, 0);
  EXPECT_EQ(w.AutoFocus, 1);
  EXPECT_EQ(w.StampMode, 0);
  EXPECT_EQ(w.StampBits, 1);
  EXPECT_EQ(w.StampEdges, 2);
  EXPECT_EQ(w.StampShoulders, 25);
  EXPECT_EQ(w.Compression, 7);
  EXPECT_STREQ(w.PortName, "LPT1:");
}

// Each row but the last changes one of the four values 0x030A, 0x0430, 68 and 316, which shows
// that each of them matters on its own. 384 is 68 + 316: a dmSize that counts the private part as
// well is refused.
INSTANTIATE_TEST_SUITE_P(Records, MergeForeign,
                         ::testing::Values(ForeignCase{"other spec version", 0x0320, 0x0430, 68, 316},
                                           ForeignCase{"other driver", 0x030A, 0x0431, 68, 316},
                                           ForeignCase{"wrong dmSize", 0x030A, 0x0430, 64, 316},
                                           ForeignCase{"wrong dmSize 384", 0x030A, 0x0430, 384,
                                                       316},
                                           ForeignCase{"no extra", 0x030A, 0x0430, 68, 0},
                                           ForeignCase{"other extra", 0x030A, 0x0430, 68, 315},
                                           ForeignCase{"all ones", -1, -1, -1, -1}));

TEST(Merge, OwnRecordTest) {
  DeviceSettings r = Own();
  EXPECT_TRUE(IsOwnRecord(&r));
  // Null is a valid argument and counts as not the driver's own.
  EXPECT_FALSE(IsOwnRecord(nullptr));
}

}  // namespace
}  // namespace stamp::test
