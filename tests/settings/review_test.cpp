// Settings: device names at their field's limit, and preset lists kept by several writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

// A device name longer than the record's field (aliased to the model, so kept): the base section
// whose presence decides whether the record is read is the one it is read from and written to,
// named by the name the record holds; a section kept there is not overwritten with defaults.
TEST_F(SettingsTest, LongDeviceNameReadsTheSectionItWrites) {
  const std::string longName(40, 'N');
  const std::string section = longName.substr(0, 31) + ",FILE";
  profile.Write("[PrinterAliases]\n" + longName + "=Tessan Stamp\n[" + section +
                "]\nRasterPower=70\n");
  EXPECT_EQ(Copy(longName.c_str()).RasterPower, 70);
  EXPECT_EQ(Value(section, "RasterPower"), "70");

  // An update lists its preset where the dialog, which goes by the record's name, reads the list.
  DeviceSettings record = Copy(longName.c_str());
  std::strcpy(record.PresetName, "Deep");
  ASSERT_EQ(EXTDEVICEMODE(0, 0, nullptr, longName.c_str(), "FILE:", &record, nullptr,
                          DM_MODIFY | DM_UPDATE),
            1);
  EXPECT_EQ(Value(section, "Presets"), "Deep");
  EXPECT_EQ(Value(section, "CurrentPreset"), "Deep");
  EXPECT_FALSE(SectionExists(longName + ",FILE"));
}

}  // namespace
}  // namespace stamp::test
