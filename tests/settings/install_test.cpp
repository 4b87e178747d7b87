// DEVINSTALL: a zero shoulder width in the base sections of the old and new port becomes 25.
#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

// Gives DEVINSTALL a profile text and a pair of ports, then reads back which base sections had
// their shoulder width replaced. The text is written first, the call edits the profile, and Value
// reports the outcome, with "<missing>" for an absent key. Every case's profile must also hold a
// zero width in the LPT1 section of preset P, because the test body expects that zero to survive.
// A separate test compares a whole section.
struct InstallCase {
  const char* what;
  const char* profile;
  const char* device;
  const char* oldPort;
  const char* newPort;
  const char* lpt1;  // "Stamp.Shoulders" of the LPT1 base section afterwards
  const char* lpt2;  // of the LPT2 base section
};

class Install : public SettingsTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(Install, Shoulders) {
  const InstallCase& c = GetParam();
  profile.Write(c.profile);
  // The result is 1 even when a null device or null ports mean that nothing changes.
  EXPECT_EQ(DEVINSTALL(0, c.device, c.oldPort, c.newPort), 1);
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "Stamp.Shoulders"), c.lpt1) << c.what;
  EXPECT_EQ(Value("Tessan Stamp,LPT2", "Stamp.Shoulders"), c.lpt2) << c.what;
  EXPECT_EQ(Value("Tessan Stamp:P,LPT1", "Stamp.Shoulders"), "0") << "presets are never touched";
}

// Both ports start at 0, so a port the call skips still reads "0": with only LPT1 given, the
// results are 25 and 0.
constexpr const char* kZeroBoth =
    "[Tessan Stamp,LPT1]\nStamp.Shoulders=0\n[Tessan Stamp,LPT2]\nStamp.Shoulders=0\n"
    "[Tessan Stamp:P,LPT1]\nStamp.Shoulders=0\n";

// Text that is no number counts as zero, so "wide" becomes 25, while 7 is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Install,
    ::testing::Values(
        InstallCase{"move", kZeroBoth, "Tessan Stamp", "LPT1:", "LPT2:", "25", "25"},
        InstallCase{"removal", kZeroBoth, "Tessan Stamp", "LPT1:", nullptr, "25", "0"},
        InstallCase{"installation", kZeroBoth, "Tessan Stamp", nullptr, "LPT2:", "0", "25"},
        InstallCase{"no ports", kZeroBoth, "Tessan Stamp", nullptr, nullptr, "0", "0"},
        InstallCase{"no device", kZeroBoth, nullptr, "LPT1:", "LPT2:", "0", "0"},
        InstallCase{"no number",
                    "[Tessan Stamp,LPT1]\nStamp.Shoulders=wide\n[Tessan Stamp:P,LPT1]\n"
                    "Stamp.Shoulders=0\n",
                    "Tessan Stamp", "LPT1:", nullptr, "25", "<missing>"},
        InstallCase{
            "kept",
            "[Tessan Stamp,LPT1]\nStamp.Shoulders=7\n[Tessan Stamp:P,LPT1]\nStamp.Shoulders=0\n",
            "Tessan Stamp", "LPT1:", "LPT2", "7", "<missing>"},
        // A section without the key keeps it missing: the default 25 is read.
        InstallCase{
            "no key",
            "[Tessan Stamp,LPT1]\nRasterPower=60\n[Tessan Stamp:P,LPT1]\nStamp.Shoulders=0\n",
            "Tessan Stamp", "LPT1:", "LPT2:", "<missing>", "<missing>"}));

TEST_F(SettingsTest, InstallLeavesEverythingElse) {
  const std::string text =
      "; kept\n[Tessan Stamp,LPT1]\nRasterPower=60\nStamp.Shoulders=0\nPresets=P\n\n"
      "[Tessan Stamp:P,LPT1]\nStamp.Shoulders=0\n";
  profile.Write(text);
  DEVINSTALL(0, "Tessan Stamp", "LPT1:", nullptr);
  // Comparing the whole list also fixes the key order: 25 replaces 0 in place, between RasterPower
  // and Presets.
  EXPECT_EQ(SectionEntries("Tessan Stamp,LPT1"),
            (std::vector<std::pair<std::string, std::string>>{
                {"RasterPower", "60"}, {"Stamp.Shoulders", "25"}, {"Presets", "P"}}));
  EXPECT_NE(profile.Read().find("; kept"), std::string::npos);
}

}  // namespace
}  // namespace stamp::test
