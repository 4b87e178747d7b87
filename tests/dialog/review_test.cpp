// Setup dialog: records from outside the driver and the edges of the preset list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_fixture.h"

namespace stamp::test {
namespace {

// A caller's record need not end its names inside their fields (ADVANCEDSETUPDIALOG hands the
// dialog whatever the application passed). The dialog reads the profile sections of the names as
// far as their fields go and never beyond the record.
TEST_F(DialogTest, NamesFillingTheirFieldsAreReadWithinThem) {
  std::memset(&caller, 'A', sizeof caller);
  caller.dmSpecVersion = kSpecVersion;
  caller.dmDriverVersion = kDriverVersion;
  caller.dmSize = kPublicSize;
  caller.dmDriverExtra = kDriverExtra;
  const std::string device(31, 'A');
  const std::string port(33, 'A');
  profile.Write("[" + device + "," + port + "]\nPresets=Deep\n");
  ASSERT_EQ(Start(), 1);
  EXPECT_THAT(Presets(), ::testing::ElementsAre("", "Deep"));
  EXPECT_EQ(Command(IDC_OK), 1);
  EXPECT_EQ(ProfileValue(device + "," + port, "Presets"), "Deep");
}

}  // namespace
}  // namespace stamp::test
