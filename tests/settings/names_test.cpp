// Section names and device-name resolution.
#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

struct SectionCase {
  std::string device;
  const char* preset;  // null: none
  const char* port;
  std::string expected;
};

class SectionNames : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionNames, Build) {
  const SectionCase& c = GetParam();
  EXPECT_EQ(MakeSectionName(c.device.c_str(), c.preset, c.port), c.expected);
}

const std::string kLongPreset241(241, 'p');  // 12 + 1 + 241 + 1 = 255: room for ","
const std::string kLongPreset242(242, 'p');  // 12 + 1 + 242 = 255: fits, but no port after it
const std::string kLongPreset243(243, 'p');  // 12 + 1 + 243 = 256: left out

INSTANTIATE_TEST_SUITE_P(
    Cases, SectionNames,
    ::testing::Values(
        SectionCase{"Tessan Stamp", nullptr, "LPT1:", "Tessan Stamp,LPT1"},
        SectionCase{"Tessan Stamp", nullptr, "LPT1", "Tessan Stamp,LPT1"},
        SectionCase{"Tessan Stamp", "Small", "LPT1:", "Tessan Stamp:Small,LPT1"},
        SectionCase{"Tessan Stamp", "", "LPT1:", "Tessan Stamp,LPT1"},
        SectionCase{"Tessan Stamp", nullptr, "C:\\OUT.PRN", "Tessan Stamp,C:\\OUT"},
        SectionCase{"Tessan Stamp", nullptr, "NULL", "Tessan Stamp,NULL"},
        SectionCase{"Tessan Stamp", nullptr, "FILE:", "Tessan Stamp,FILE"},
        SectionCase{"Tessan Stamp", nullptr, "/tmp/jobs/out.prn", "Tessan Stamp,/tmp/jobs/out"},
        // Cut at the first dot, then a colon just before the cut.
        SectionCase{"Tessan Stamp", nullptr, "a.b.c", "Tessan Stamp,a"},
        SectionCase{"Tessan Stamp", nullptr, "COM1:.x", "Tessan Stamp,COM1"},
        SectionCase{"Tessan Stamp", nullptr, "", "Tessan Stamp,"},
        // A dot in the device or preset name is not the port's.
        SectionCase{"Stamp v1.2", "x.y", "LPT1:", "Stamp v1.2:x.y,LPT1"},
        SectionCase{"Tessan Stamp", nullptr, nullptr, "Tessan Stamp,NULL"},
        SectionCase{"Tessan Stamp", kLongPreset241.c_str(), "",
                    "Tessan Stamp:" + kLongPreset241 + ","},
        // Too long a preset is left out: that preset uses the base section.
        SectionCase{"Tessan Stamp", kLongPreset243.c_str(), "LPT1:", "Tessan Stamp,LPT1"},
        // Too long a port is left out uncut.
        SectionCase{"Tessan Stamp", kLongPreset242.c_str(),
                    "LPT1:", "Tessan Stamp:" + kLongPreset242},
        SectionCase{std::string(300, 'd'), nullptr, "LPT1:", std::string(255, 'd')}));

TEST(SectionNames, NeverLongerThan255) {
  for (size_t device : {0u, 12u, 200u, 255u, 256u, 400u})
    for (size_t preset : {0u, 10u, 243u, 300u})
      for (size_t port : {0u, 5u, 250u, 300u}) {
        const std::string d(device, 'd'), p(preset, 'p'), o(port, 'o');
        EXPECT_LE(MakeSectionName(d.c_str(), p.c_str(), o.c_str()).size(), 255u)
            << device << " " << preset << " " << port;
      }
}

struct AliasCase {
  const char* profile;  // profile text
  const char* name;
  const char* expected;
};

class DeviceNames : public SettingsTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(DeviceNames, Resolve) {
  profile.Write(GetParam().profile);
  EXPECT_EQ(ResolveDeviceName(GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNames,
    ::testing::Values(
        AliasCase{"", "Tessan Stamp", "Tessan Stamp"}, AliasCase{"", "Unknown", "Tessan Stamp"},
        AliasCase{"", "", "Tessan Stamp"},
        // An alias of the model keeps the name.
        AliasCase{"[PrinterAliases]\nEngraver=Tessan Stamp\n", "Engraver", "Engraver"},
        AliasCase{"[printeraliases]\nENGRAVER=Tessan Stamp\n", "engraver", "engraver"},
        // The comparison with the model name is exact.
        AliasCase{"[PrinterAliases]\nLaser=tessan stamp\n", "Laser", "Tessan Stamp"},
        AliasCase{"[PrinterAliases]\nLaser=\n", "Laser", "Tessan Stamp"},
        // An alias is read cut to 31 characters.
        AliasCase{"[PrinterAliases]\nLaser=Tessan Stamp and a very long tail\n", "Laser",
                  "Tessan Stamp"},
        // The default printer, when it is or is aliased to the model.
        AliasCase{"[windows]\ndevice=Shop,STAMPTES,LPT1:\n[PrinterAliases]\nShop=Tessan Stamp\n",
                  "Unknown", "Shop"},
        AliasCase{"[windows]\ndevice=Shop\n[PrinterAliases]\nShop=Tessan Stamp\n", "Unknown",
                  "Shop"},
        AliasCase{"[windows]\ndevice=Tessan Stamp,STAMPTES,LPT1:\n", "Unknown", "Tessan Stamp"},
        AliasCase{"[windows]\ndevice=Other,PSCRIPT,LPT2:\n", "Unknown", "Tessan Stamp"},
        AliasCase{"[windows]\ndevice=Other,PSCRIPT,LPT2:\n[PrinterAliases]\nOther=PostScript\n",
                  "Unknown", "Tessan Stamp"},
        AliasCase{"[windows]\ndevice=,STAMPTES,LPT1:\n", "Unknown", "Tessan Stamp"},
        // A name aliased elsewhere falls back like an unknown one.
        AliasCase{"[windows]\ndevice=Shop,STAMPTES,LPT1:\n[PrinterAliases]\nShop=Tessan Stamp\n"
                  "Laser=Other Printer\n",
                  "Laser", "Shop"}));

TEST_F(SettingsTest, NullDeviceNameResolvesLikeAnUnknownOne) {
  EXPECT_EQ(ResolveDeviceName(nullptr), "Tessan Stamp");
}

TEST_F(SettingsTest, AliasedDeviceKeepsItsOwnSections) {
  profile.Write("[PrinterAliases]\nEngraver=Tessan Stamp\n");
  DeviceSettings record = Copy("Engraver", "LPT1:");
  EXPECT_STREQ(record.dmDeviceName, "Engraver");
  EXPECT_TRUE(SectionExists("Engraver,LPT1"));
  EXPECT_FALSE(SectionExists("Tessan Stamp,LPT1"));
}

TEST_F(SettingsTest, UnknownDeviceUsesTheModelsSections) {
  DeviceSettings record = Copy("Some Printer", "LPT1:");
  EXPECT_STREQ(record.dmDeviceName, "Tessan Stamp");
  EXPECT_TRUE(SectionExists("Tessan Stamp,LPT1"));
  EXPECT_FALSE(SectionExists("Some Printer,LPT1"));
}

}  // namespace
}  // namespace stamp::test
