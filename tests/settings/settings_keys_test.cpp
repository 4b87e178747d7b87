// "Key=Value" assignments with the profile's key names.
#include "app/settings_keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include "settings/settings.h"

namespace stamp {
namespace {

// A record with the driver's defaults; each test changes a record of its own, so no case sees the
// assignments of another.
DeviceSettings Defaults() {
  DeviceSettings r;
  InitDefaultSettings(&r, "Tessan Stamp");
  return r;
}

struct GoodCase {
  const char* assignment;
  int16_t DeviceSettings::*field;  // only for reading in the test
  int16_t value;
  // The DM_ bits the assignment must add to the caller's mask; 0 for a key that announces no
  // public field.
  uint32_t bits;
};

class GoodAssignment : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodAssignment, SetsTheField) {
  const GoodCase& c = GetParam();
  DeviceSettings r = Defaults();
  // The mask starts with a bit that none of the cases sets, so a call that overwrote the mask
  // instead of adding to it would show. For "Copies=2" the result must be 0x80000000 | DM_COPIES.
  uint32_t changed = 0x80000000u;
  std::string error = "untouched";
  ASSERT_TRUE(app::ApplySettingAssignment(r, changed, c.assignment, error)) << error;
  EXPECT_EQ(r.*c.field, c.value);
  EXPECT_EQ(changed, 0x80000000u | c.bits) << "bits are added, never cleared";
}

// Keys match in any letter case, a plus sign is accepted, and leading zeros do not make a number
// octal: "007" is 7. Both ends of the 16-bit range pass, because an assignment does not apply the
// record's own limits: VectorRate=-32768 is stored here, though ValidateSettings would repair it
// to 50. A piece length or width also brings DM_PAPERSIZE along with its own bit.
INSTANTIATE_TEST_SUITE_P(
    Keys, GoodAssignment,
    ::testing::Values(GoodCase{"RasterPower=80", &DeviceSettings::RasterPower, 80, 0},
                      GoodCase{"rasterpower=+7", &DeviceSettings::RasterPower, 7, 0},
                      GoodCase{"Stamp.Shoulders=30", &DeviceSettings::StampShoulders, 30, 0},
                      GoodCase{"STAMP.BITS=-3", &DeviceSettings::StampBits, -3, 0},
                      GoodCase{"VectorRate=32767", &DeviceSettings::VectorRate, 32767, 0},
                      GoodCase{"VectorRate=-32768", &DeviceSettings::VectorRate, -32768, 0},
                      GoodCase{"Copies=2", &DeviceSettings::dmCopies, 2, DM_COPIES},
                      GoodCase{"PaperType=9", &DeviceSettings::dmPaperSize, 9, DM_PAPERSIZE},
                      GoodCase{"PieceLength=1000", &DeviceSettings::dmPaperLength, 1000,
                               DM_PAPERSIZE | DM_PAPERLENGTH},
                      GoodCase{"PieceWidth=007", &DeviceSettings::dmPaperWidth, 7,
                               DM_PAPERSIZE | DM_PAPERWIDTH},
                      GoodCase{"Compression=0", &DeviceSettings::Compression, 0, 0},
                      GoodCase{"AutoRate=1", &DeviceSettings::AutoRate, 1, 0}));

// One key fills two fields, yet only DM_PRINTQUALITY is announced; the vertical resolution adds no
// bit of its own.
TEST(Assignment, PrintQualitySetsBothResolutions) {
  DeviceSettings r = Defaults();
  uint32_t changed = 0;
  std::string error;
  ASSERT_TRUE(app::ApplySettingAssignment(r, changed, "PrintQuality=605", error));
  EXPECT_EQ(r.dmPrintQuality, 605);
  EXPECT_EQ(r.dmYResolution, 605);
  EXPECT_EQ(changed, uint32_t(DM_PRINTQUALITY));
}

struct BadCase {
  const char* assignment;
  // A part of the message that must appear somewhere in it; the rest of the wording is free.
  const char* errorPart;
};

class BadAssignment : public ::testing::TestWithParam<BadCase> {};

// The whole record is compared byte by byte, so a rejected assignment may not leave a half-made
// change in any field, nor a bit in the mask.
TEST_P(BadAssignment, LeavesTheRecordAndSaysWhy) {
  DeviceSettings r = Defaults();
  const DeviceSettings before = r;
  uint32_t changed = 0;
  std::string error;
  EXPECT_FALSE(app::ApplySettingAssignment(r, changed, GetParam().assignment, error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(changed, 0u);
}

// Nothing is trimmed: "RasterPower =5" looks up a key that ends in a space, and "RasterPower= 5"
// fails on the value. The number must use up the whole text, so "5x", "5.0" and "0x10" fail
// instead of being read as 5 or 0. 32768 and -32769 lie one step outside 16 bits, and the
// twenty-digit value must be refused, not wrapped. PresetName is a field of the record but has no
// key here.
INSTANTIATE_TEST_SUITE_P(Cases, BadAssignment,
                         ::testing::Values(BadCase{"RasterPower", "expected KEY=VALUE"},
                                           BadCase{"=5", "expected KEY=VALUE"},
                                           BadCase{"Power=5", "unknown setting \"Power\""},
                                           BadCase{"RasterPower =5", "unknown setting"},
                                           BadCase{"PresetName=5", "unknown setting"},
                                           BadCase{"RasterPower=", "is not a whole number"},
                                           BadCase{"RasterPower=abc", "is not a whole number"},
                                           BadCase{"RasterPower=5x", "is not a whole number"},
                                           BadCase{"RasterPower= 5", "is not a whole number"},
                                           BadCase{"RasterPower=5.0", "is not a whole number"},
                                           BadCase{"RasterPower=-", "is not a whole number"},
                                           BadCase{"RasterPower=0x10", "is not a whole number"},
                                           BadCase{"RasterPower=32768", "is not a whole number"},
                                           BadCase{"RasterPower=-32769", "is not a whole number"},
                                           BadCase{"RasterPower=99999999999999999999",
                                                   "is not a whole number"}));

TEST(SettingKeys, InTheProfilesOrderWithTheirFields) {
  const char* expected[] = {"Orientation", "PaperType",   "PieceLength",  "PieceWidth",
                            "Scale",       "Copies",      "PrintQuality", "RasterPower",
                            "RasterSpeed", "VectorPower", "VectorSpeed",  "JobType",
                            "Stamp.Mode",  "Stamp.Bits",  "Stamp.Edges",  "Stamp.Shoulders",
                            "AutoFocus",   "Compression", "VectorRate",   "AutoRate"};
  // An assertion, not an expectation: the loop below indexes the 20 expected names with this
  // count.
  ASSERT_EQ(app::kSettingKeyCount, 20);
  DeviceSettings r = Defaults();
  for (int i = 0; i < app::kSettingKeyCount; ++i) {
    EXPECT_STREQ(app::kSettingKeys[i].key, expected[i]);
    // The address is compared, so the lookup must return the entry of the table itself, not an
    // equal copy.
    EXPECT_EQ(app::FindSettingKey(expected[i]), &app::kSettingKeys[i]);
    // Distinct fields: setting one changes no other.
    DeviceSettings changed = r;
    // 12345 works as a marker only while no default holds it. After the write, reading every key
    // must find it at index i and nowhere else; two keys bound to one field would make it turn up
    // twice.
    app::WriteSetting(changed, app::kSettingKeys[i], 12345);
    for (int j = 0; j < app::kSettingKeyCount; ++j)
      EXPECT_EQ(app::ReadSetting(changed, app::kSettingKeys[j]) == 12345, i == j) << i << " " << j;
  }
  // Index 0 and index 17 follow from the order checked above, so a key inserted before them moves
  // these two lines as well.
  EXPECT_FALSE(app::kSettingKeys[0].stored);   // Orientation
  EXPECT_FALSE(app::kSettingKeys[17].stored);  // Compression
}

}  // namespace
}  // namespace stamp
