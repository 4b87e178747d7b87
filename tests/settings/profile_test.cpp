// Building a record from the profile, reading and writing a section.
#include <gtest/gtest.h>

#include "app/settings_keys.h"
#include "settings_fixture.h"

namespace stamp::test {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Follows settings between profile text and record in both directions. BuildSettingsFromProfile
// fills a fresh record, reads the section if there is one, repairs unusable values and writes the
// repaired ones back. ReadSettings and WriteSettings are also called alone, and then they carry
// values without repair. A direct read needs a record prepared by InitDefaultSettings, because a
// piece size the section does not fully give stays as it was in the record. kBaseDefaults lists,
// in file order, the entries a new section receives.
const Entries kBaseDefaults = {
    {"PaperType", "0"},    {"PieceLength", "4572"}, {"PieceWidth", "6096"},
    {"Scale", "100"},      {"Copies", "1"},         {"PrintQuality", "161"},
    {"RasterPower", "50"}, {"RasterSpeed", "50"},   {"VectorPower", "50"},
    {"VectorSpeed", "50"}, {"JobType", "2"},        {"Stamp.Mode", "0"},
    {"Stamp.Bits", "1"},   {"Stamp.Edges", "2"},    {"Stamp.Shoulders", "25"},
    {"AutoFocus", "1"},    {"VectorRate", "50"},    {"AutoRate", "0"}};

TEST_F(SettingsTest, EmptyProfileGetsTheBaseSectionWithRepairedDefaults) {
  DeviceSettings record;
  std::string device = "Tessan Stamp";
  BuildSettingsFromProfile(&record, device, "LPT1:");
  // The comparison includes the order of the entries, so a change in the order of writing fails
  // here too.
  EXPECT_EQ(SectionEntries("Tessan Stamp,LPT1"), kBaseDefaults);
  EXPECT_EQ(record.dmPrintQuality, 161);
  EXPECT_EQ(record.dmYResolution, 300);  // the repair touches print quality only
  EXPECT_STREQ(record.PortName, "");     // a fresh record has no port yet
  // An empty text means that creating the section left no profile error behind.
  EXPECT_EQ(host::TakeProfileError(), "");
}

TEST_F(SettingsTest, CopyOfAnEmptyProfileDeliversTheDefaults) {
  DeviceSettings record = Copy();
  EXPECT_STREQ(record.dmDeviceName, "Tessan Stamp");
  EXPECT_EQ(record.dmSpecVersion, 0x030A);
  EXPECT_EQ(record.dmDriverVersion, 0x0430);
  EXPECT_EQ(record.dmSize, 68);
  EXPECT_EQ(record.dmDriverExtra, 316);
  EXPECT_EQ(record.dmFields, 0x00004603u);
  EXPECT_EQ(record.dmOrientation, 2);
  EXPECT_EQ(record.dmPaperSize, 0);
  EXPECT_EQ(record.dmPaperLength, 4572);
  EXPECT_EQ(record.dmPaperWidth, 6096);
  EXPECT_EQ(record.dmPrintQuality, 161);
  EXPECT_EQ(record.dmYResolution, 300);
  EXPECT_EQ(record.dmDefaultSource, 7);
  EXPECT_EQ(record.dmTTOption, 1);
  EXPECT_EQ(record.StampEdges, 2);
  EXPECT_EQ(record.Compression, 7);
  EXPECT_EQ(record.AutoFocus, 1);
  EXPECT_STREQ(record.PresetName, "");
  // Copy was called without arguments, and its section is the one for port FILE. Asking for a copy
  // is enough to create that section.
  EXPECT_EQ(SectionEntries("Tessan Stamp,FILE"), kBaseDefaults);
}

TEST_F(SettingsTest, MissingPortNameUsesTheSectionsOfPortNull) {
  DeviceSettings record;
  // The null port name is accepted, and the section name gets "NULL" in its place.
  EXPECT_EQ(EXTDEVICEMODE(0, 0, &record, "Tessan Stamp", nullptr, nullptr, nullptr, DM_COPY), 1);
  EXPECT_TRUE(SectionExists("Tessan Stamp,NULL"));
  // A record built for a new section has no port yet; read from the section it has.
  EXPECT_STREQ(record.PortName, "");
  // The first call created the section, so this one finds it and reads it. Reading is what stores
  // a port name in the record.
  EXPECT_EQ(EXTDEVICEMODE(0, 0, &record, "Tessan Stamp", nullptr, nullptr, nullptr, DM_COPY), 1);
  EXPECT_STREQ(record.PortName, "NULL");
}

TEST_F(SettingsTest, ExistingSectionIsReadAndPortNameCut) {
  profile.Write(
      "; my engraver\n[Tessan Stamp,LPT1]\nOrientation=1\nPaperType=0\nPieceLength=1000\n"
      "PieceWidth=2000\nScale=100\nCopies=1\nPrintQuality=605\nRasterPower=80\nRasterSpeed=20\n"
      "VectorPower=90\nVectorSpeed=10\nJobType=1\nStamp.Mode=1\nStamp.Bits=4\nStamp.Edges=3\n"
      "Stamp.Shoulders=40\nAutoFocus=0\nCompression=2\nVectorRate=30\nAutoRate=1\n");
  // The whole text is kept, so the later comparison also covers the comment line and the
  // Orientation and Compression keys.
  const std::string before = profile.Read();
  const std::string port = "LPT1:" + std::string(40, 'x');  // cut to 33 in the record
  DeviceSettings record;
  std::string device = "Tessan Stamp";
  BuildSettingsFromProfile(&record, device, "LPT1:");
  EXPECT_EQ(profile.Read(), before) << "nothing to repair, nothing written";
  EXPECT_EQ(record.dmOrientation, 1);
  EXPECT_EQ(record.dmPaperLength, 1000);
  EXPECT_EQ(record.dmPaperWidth, 2000);
  EXPECT_EQ(record.dmPrintQuality, 605);
  // Reading PrintQuality sets both resolutions to 605, unlike the repair of a default record,
  // which leaves dmYResolution at 300.
  EXPECT_EQ(record.dmYResolution, 605);
  EXPECT_EQ(record.RasterPower, 80);
  EXPECT_EQ(record.RasterSpeed, 20);
  EXPECT_EQ(record.VectorPower, 90);
  EXPECT_EQ(record.VectorSpeed, 10);
  EXPECT_EQ(record.JobType, 1);
  EXPECT_EQ(record.StampMode, 1);
  EXPECT_EQ(record.StampBits, 4);
  EXPECT_EQ(record.StampEdges, 3);
  EXPECT_EQ(record.StampShoulders, 40);
  EXPECT_EQ(record.AutoFocus, 0);
  EXPECT_EQ(record.Compression, 2);
  EXPECT_EQ(record.VectorRate, 30);
  EXPECT_EQ(record.AutoRate, 1);
  EXPECT_STREQ(record.PortName, "LPT1:");

  // The port has 45 characters, of which "LPT1:" and 28 of the x's fit in the record. The profile
  // has no section for this longer name, yet the port name is stored all the same.
  ReadSettings(&record, port.c_str(), false);
  EXPECT_EQ(std::string(record.PortName), port.substr(0, 33));
}

struct PieceCase {
  const char* keys;
  int16_t paperSize, length, width;
};

class PieceSize : public SettingsTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceSize, ReadFromTheSection) {
  profile.Write(std::string("[Tessan Stamp,LPT1]\n") + GetParam().keys);
  DeviceSettings record;
  // Supplies the 4572 by 6096 that must remain whenever the section's size is not used.
  InitDefaultSettings(&record, "Tessan Stamp");
  // The last argument asks for the section's current preset. These profiles name none, so the base
  // section is read.
  ReadSettings(&record, "LPT1:", true);
  EXPECT_EQ(record.dmPaperSize, GetParam().paperSize);
  EXPECT_EQ(record.dmPaperLength, GetParam().length);
  EXPECT_EQ(record.dmPaperWidth, GetParam().width);
}

// A length of 100 without a usable width is dropped entirely, so the record never mixes 100 with
// its old width of 6096.
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceSize,
    ::testing::Values(PieceCase{"PieceLength=100\nPieceWidth=200\n", 0, 100, 200},
                      // Only both non-zero replace the record's size.
                      PieceCase{"PieceLength=100\n", 0, 4572, 6096},
                      PieceCase{"PieceLength=100\nPieceWidth=0\n", 0, 4572, 6096},
                      // A standard paper number leaves the piece size alone.
                      PieceCase{"PaperType=9\nPieceLength=100\nPieceWidth=200\n", 9, 4572, 6096}));

TEST_F(SettingsTest, CurrentPresetSelectsTheSectionRead) {
  profile.Write(
      "[Tessan Stamp,LPT1]\nCurrentPreset=Deep\nRasterPower=10\n"
      "[Tessan Stamp:Deep,LPT1]\nRasterPower=95\n");
  DeviceSettings record;
  std::string device = "Tessan Stamp";
  BuildSettingsFromProfile(&record, device, "LPT1:");
  EXPECT_STREQ(record.PresetName, "Deep");
  // The base section says 10, so 95 proves that the preset's section was read instead.
  EXPECT_EQ(record.RasterPower, 95);
  // The preset's section got the repaired print quality, the base section is left alone.
  EXPECT_EQ(Value("Tessan Stamp:Deep,LPT1", "PrintQuality"), "161");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "PrintQuality"), "<missing>");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "RasterPower"), "10");

  // Without use of the current preset the record's own preset name decides.
  record.PresetName[0] = '\0';
  // CurrentPreset still says Deep in the profile, but the false argument ignores it. With the
  // record's preset name emptied, the base section is read and gives 10.
  ReadSettings(&record, "LPT1:", false);
  EXPECT_EQ(record.RasterPower, 10);
}

TEST_F(SettingsTest, RepairedValuesAreWrittenBack) {
  profile.Write(
      "[Tessan Stamp,LPT1]\nPrintQuality=302\nCopies=3\nRasterSpeed=0\nOrientation=1\n"
      "Compression=4\n");
  DeviceSettings record;
  std::string device = "Tessan Stamp";
  BuildSettingsFromProfile(&record, device, "LPT1:");
  // A count of 3 is brought back to 1 and a raster speed of 0 to 50, both in the record and in the
  // profile. The print quality 302 is acceptable and stays.
  EXPECT_EQ(record.dmCopies, 1);
  EXPECT_EQ(record.RasterSpeed, 50);
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "Copies"), "1");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "RasterSpeed"), "50");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "PrintQuality"), "302");
  // Never written: they keep what the profile holds.
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "Orientation"), "1");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "Compression"), "4");
  EXPECT_TRUE(messages.shown().empty()) << "the profile builder repairs silently";
}

TEST_F(SettingsTest, WriteSettingsWithAPaperNumberWritesNoPieceSize) {
  DeviceSettings record;
  InitDefaultSettings(&record, "Tessan Stamp");
  // Any number other than 0 would do: it means that the piece size is not used, so its two keys
  // are not written.
  record.dmPaperSize = 9;
  record.dmOrientation = 1;
  record.Compression = 3;
  WriteSettings(&record, "LPT1:");
  const Entries entries = SectionEntries("Tessan Stamp,LPT1");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), (std::pair<std::string, std::string>{"PaperType", "9"}));
  for (const auto& [key, value] : entries) {
    EXPECT_NE(key, "PieceLength");
    EXPECT_NE(key, "PieceWidth");
    EXPECT_NE(key, "Orientation");
    EXPECT_NE(key, "Compression");
  }
  // 18 entries less PieceLength and PieceWidth leaves 16. Orientation and Compression are not
  // subtracted, because kBaseDefaults does not contain them.
  EXPECT_EQ(entries.size(), kBaseDefaults.size() - 2);
}

TEST_F(SettingsTest, WriteThenReadGivesEveryWrittenValueBack) {
  DeviceSettings written;
  InitDefaultSettings(&written, "Tessan Stamp");
  std::strcpy(written.PresetName, "Fine");
  // Includes both ends of the int16_t range, which must come back unclamped. None is zero, because
  // a zero piece length or width would be ignored on reading.
  const int16_t values[] = {-32768, -1, 7, 32767, 1209};
  int i = 0;
  // Neighbouring stored keys get different values, so two swapped keys would be noticed. The index
  // moves on only for stored keys.
  for (const app::SettingKey& key : app::kSettingKeys)
    if (key.stored) app::WriteSetting(written, key, values[i++ % 5]);
  // Must follow the loop, which may have put a paper number here. With any number but 0 the piece
  // size would be neither written nor read back.
  written.dmPaperSize = 0;
  WriteSettings(&written, "LPT1:");

  DeviceSettings read;
  InitDefaultSettings(&read, "Tessan Stamp");
  // The same preset name as in the written record is needed, since a read with false picks the
  // section by the record's own name.
  std::strcpy(read.PresetName, "Fine");
  ReadSettings(&read, "LPT1:", false);
  for (const app::SettingKey& key : app::kSettingKeys)
    if (key.stored) {
      EXPECT_EQ(app::ReadSetting(read, key), app::ReadSetting(written, key)) << key.key;
    }
  EXPECT_TRUE(SectionExists("Tessan Stamp:Fine,LPT1"));
  // Writing under a preset must not create the base section as a side effect.
  EXPECT_FALSE(SectionExists("Tessan Stamp,LPT1"));
}

// A profile a person or a broken program left behind: junk bytes, lines without "=", overlong
// lines and values, duplicate keys, values that are no numbers.
TEST_F(SettingsTest, DamagedProfileStillGivesARepairedRecord) {
  std::string junk = "\x01\x02\xff\xfe garbage without equals\n[Tessan Stamp,LPT1]\n";
  junk += "no equals sign here\n";
  junk += "RasterPower=abc\n";                              // no number: 0, a valid power
  junk += "RasterSpeed=junk\n";                             // 0: repaired to 50
  junk += "PrintQuality=1209dpi\n";                         // leading number
  junk += "Copies=1\nCopies=7\n";                           // duplicate key
  junk += "JobType=" + std::string(5000, '9') + "\n";       // overlong value
  junk += std::string(10000, 'x') + "\n";                   // overlong line
  junk += "CurrentPreset=" + std::string(600, 'P') + "\n";  // too long for a section name
  // The explicit length of 3 is needed: built from the literal alone, the string would end at the
  // first NUL and add none.
  junk += std::string("\0\0\0", 3) + "\n[Other]\nkey=value\n";
  profile.Write(junk);

  DeviceSettings record;
  std::string device = "Tessan Stamp";
  BuildSettingsFromProfile(&record, device, "LPT1:");
  EXPECT_EQ(record.RasterPower, 0);
  EXPECT_EQ(record.RasterSpeed, 50);
  EXPECT_EQ(record.dmPrintQuality, 1209);
  EXPECT_EQ(record.dmCopies, 1);
  // Only the valid range 0 to 2 is required, not a particular result, for a number far too large
  // for the field.
  EXPECT_GE(record.JobType, 0);
  EXPECT_LE(record.JobType, 2);
  // The 600 characters are cut to the 255 that the record's name holds.
  EXPECT_EQ(std::string(record.PresetName), std::string(255, 'P'));
  // The overlong preset name reads and writes the base section.
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "RasterSpeed"), "50");
  // The section after the NUL bytes must survive the write that stores the repaired values.
  EXPECT_EQ(Value("Other", "key"), "value");
}

}  // namespace
}  // namespace stamp::test
