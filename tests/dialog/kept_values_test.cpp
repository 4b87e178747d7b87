// What the setup dialog keeps: a piece size whose text was not touched, and the presets of a port
// whose name is longer than the record's port field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_fixture.h"

namespace stamp::test {
namespace {

using ::testing::ElementsAre;

struct PieceCase {
  int16_t length, width;   // tenths of a millimetre
  bool inches;
};

class PieceSizeKept : public DialogTest, public ::testing::WithParamInterface<PieceCase> {};

// OK without a change hands back the sizes as they were, also those the two-decimal text cannot
// hold (60.0 mm is "2.36" inches, which reads back as 59.9 mm).
TEST_P(PieceSizeKept, OkWithTheTextAsShownKeepsTheStoredSize) {
  const PieceCase& c = GetParam();
  profile.Write(std::string("[intl]\niMeasure=") + (c.inches ? "1" : "0") + "\n");
  caller.dmPaperLength = c.length;
  caller.dmPaperWidth = c.width;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Text(IDC_PIECE_LENGTH), FormatPieceSize(c.length, c.inches));
  Command(IDC_OK);
  EXPECT_EQ(caller.dmPaperLength, c.length);
  EXPECT_EQ(caller.dmPaperWidth, c.width);
}

INSTANTIATE_TEST_SUITE_P(Cases, PieceSizeKept,
                         ::testing::Values(PieceCase{600, 598, true}, PieceCase{457, 1001, true},
                                           PieceCase{4572, 6096, true}, PieceCase{601, 299, false}));

TEST_F(DialogTest, ATypedPieceSizeIsStillRead) {
  caller.dmPaperLength = 600;
  caller.dmPaperWidth = 300;
  ASSERT_EQ(Start(), 1);
  Type(IDC_PIECE_LENGTH, "2.50");   // inches
  Command(IDC_OK);
  EXPECT_EQ(caller.dmPaperLength, 635);
  EXPECT_EQ(caller.dmPaperWidth, 300);
}

// A port longer than the record's field: the dialog lists, saves and keeps presets in the sections
// of the whole port name, as the rest of the driver does.
TEST_F(DialogTest, PresetsOfALongPortStayInItsOwnSections) {
  const std::string port = "socket-engraver-in-the-workshop-basement:";
  ASSERT_GT(port.size(), size_t(kPortNameMax));
  const std::string base = MakeSectionName("Tessan Stamp", nullptr, port.c_str());
  const std::string cut = MakeSectionName("Tessan Stamp", nullptr, port.substr(0, size_t(kPortNameMax)).c_str());
  ASSERT_NE(base, cut);
  profile.Write("[" + base + "]\nPresets=Deep\n[" + MakeSectionName("Tessan Stamp", "Deep", port.c_str()) +
                "]\nRasterPower=77\n");
  std::memset(caller.PortName, 0, sizeof caller.PortName);
  std::memcpy(caller.PortName, port.data(), size_t(kPortNameMax));
  params.port = port.c_str();
  ASSERT_EQ(Start(), 1);
  EXPECT_THAT(Presets(), ElementsAre("", "Deep"));
  ChoosePreset("Deep");
  EXPECT_EQ(Pos(IDC_RASTER_POWER), 77);
  Type(IDC_PRESETS, "Light");
  Command(IDC_SAVE);
  Command(IDC_OK);
  EXPECT_EQ(ProfileValue(base, "Presets"), "Deep,Light");
  EXPECT_TRUE(SectionExists(MakeSectionName("Tessan Stamp", "Light", port.c_str())));
  EXPECT_FALSE(SectionExists(cut)) << "nothing in the cut port's section";
}

}  // namespace
}  // namespace stamp::test
