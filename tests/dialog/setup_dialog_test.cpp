// DIALOGFN on the host's dialog model: what the controls show for a record, what the scroll bars,
// check boxes and buttons do to it, and what reaches the caller's record and the profile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace stamp::test {
namespace {

using ::testing::ElementsAre;

// ---- Piece sizes ----

struct PieceSizeCase {
  const char* intl;        // profile text of section [intl], or null for none
  // Both sizes are in tenths of a millimetre: 4572 is 457.2 mm, shown as 18.00 in inches and 45.72
  // in centimetres.
  int16_t length, width;
  const char* lengthText;
  const char* widthText;
};

class PieceSizeShown : public DialogTest, public ::testing::WithParamInterface<PieceSizeCase> {};

// The record's sizes go in before Start, because the edit fields are filled from it when the
// dialog opens. The unit comes from iMeasure in the profile and shows both in the two texts and in
// params.inches.
TEST_P(PieceSizeShown, InTheUnitsOfIMeasure) {
  const PieceSizeCase& c = GetParam();
  // A null case writes nothing, so the dialog meets a profile without an [intl] entry and falls
  // back to inches.
  if (c.intl) profile.Write(std::string("[intl]\n") + c.intl + "\n");
  caller.dmPaperLength = c.length;
  caller.dmPaperWidth = c.width;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Text(IDC_PIECE_LENGTH), c.lengthText);
  EXPECT_EQ(Text(IDC_PIECE_WIDTH), c.widthText);
  // Only a missing entry or the value 1 means inches. Any other value in the table, 2 included,
  // gives centimetres and leaves the flag at 0.
  EXPECT_EQ(params.inches, (c.intl == nullptr || std::strcmp(c.intl, "iMeasure=1") == 0) ? 1 : 0);
}

// Inches divide the record's value by 254 and centimetres by 100, both shown with two decimals. So
// 5 / 254 = 0.0197 shows as 0.02, 1 / 254 = 0.0039 shows as 0.00, and -50 / 100 keeps its sign and
// leading zero as -0.50.
INSTANTIATE_TEST_SUITE_P(
    Units, PieceSizeShown,
    ::testing::Values(PieceSizeCase{nullptr, 4572, 6096, "18.00", "24.00"},
                      PieceSizeCase{"iMeasure=1", 4572, 6096, "18.00", "24.00"},
                      PieceSizeCase{"iMeasure=0", 4572, 6096, "45.72", "60.96"},
                      PieceSizeCase{"iMeasure=2", 4572, 6096, "45.72", "60.96"},
                      // 0 stands for the default size, shown and kept as such.
                      PieceSizeCase{"iMeasure=0", 0, 0, "45.72", "60.96"},
                      PieceSizeCase{nullptr, 1, 5, "0.00", "0.02"},
                      PieceSizeCase{"iMeasure=0", 7, 1234, "0.07", "12.34"},
                      PieceSizeCase{"iMeasure=0", -50, -1234, "-0.50", "-12.34"}));

struct TypedSizeCase {
  const char* intl;
  const char* typed;
  // The record value after OK, in tenths of a millimetre. One value serves both fields, because
  // the same text is typed into each.
  int16_t expected;
};

class PieceSizeTyped : public DialogTest, public ::testing::WithParamInterface<TypedSizeCase> {};

// This is the way back from text to record: the typed text is read in the unit of iMeasure,
// scaled, rounded and held to 16 bits when OK takes the controls over.
TEST_P(PieceSizeTyped, ReachesTheCallerAtOk) {
  const TypedSizeCase& c = GetParam();
  profile.Write(std::string("[intl]\n") + c.intl + "\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PIECE_LENGTH, c.typed);
  Type(IDC_PIECE_WIDTH, c.typed);
  EXPECT_EQ(Command(IDC_OK), 1);
  EXPECT_TRUE(model.ended());
  // The dialog result is 1 for OK and 2 for Cancel; the return value of Command only says that the
  // message was handled.
  EXPECT_EQ(model.result(), 1);
  EXPECT_EQ(caller.dmPaperLength, c.expected);
  EXPECT_EQ(caller.dmPaperWidth, c.expected);
  // OK leaves the paper size code at 0 whatever was typed, so length and width alone describe the
  // piece.
  EXPECT_EQ(caller.dmPaperSize, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Units, PieceSizeTyped,
    ::testing::Values(TypedSizeCase{"iMeasure=1", "2", 508}, TypedSizeCase{"iMeasure=0", "2", 200},
                      TypedSizeCase{"iMeasure=1", "18.00", 4572},
                      TypedSizeCase{"iMeasure=0", "45.72", 4572},
                      TypedSizeCase{"iMeasure=1", "  2.5in", 635},
                      TypedSizeCase{"iMeasure=1", "0.002", 1},     // 0.508 rounds up
                      TypedSizeCase{"iMeasure=1", "0.001", 0},
                      TypedSizeCase{"iMeasure=0", "1e1", 1000},
                      TypedSizeCase{"iMeasure=0", ".5", 50},
                      TypedSizeCase{"iMeasure=1", "-2", -507},      // -507.5 cut toward zero
                      TypedSizeCase{"iMeasure=1", "abc", 0},       // no number reads 0
                      TypedSizeCase{"iMeasure=1", "", 0},
                      TypedSizeCase{"iMeasure=1", "inf", 0},
                      TypedSizeCase{"iMeasure=1", "0x10", 0},      // only the decimal form
                      TypedSizeCase{"iMeasure=1", "1000", 32767},  // held at the field's limit
                      TypedSizeCase{"iMeasure=1", "1e400", 32767},
                      TypedSizeCase{"iMeasure=1", "1e-400", 0}));

// A piece length of 0 can enter the working record through the edit field, not only from the
// caller, and the next refresh of the controls has to turn it into the default again.
TEST_F(DialogTest, UnreadableSizeShowsTheDefaultWhenShownAgain) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small\n[Tessan Stamp:Small,LPT1]\nPieceLength=1000\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PIECE_LENGTH, "none");
  // No preset name is typed here, so this Save only copies the controls into the working record
  // and writes no section.
  Command(IDC_SAVE);   // takes the 0 into the working record
  ChoosePreset("");    // the base section has no size: the record keeps its 0, shown as default
  EXPECT_EQ(Text(IDC_PIECE_LENGTH), "18.00");
  // Showing the default also stores it: the working record holds 4572 again, not the 0 that Save
  // put there.
  EXPECT_EQ(SetupWorkingRecord().dmPaperLength, 4572);
}

// ---- Resolutions ----

TEST_F(DialogTest, ResolutionListIsSortedByValue) {
  ASSERT_EQ(Start(), 1);
  // The labels are padded to four digits with a leading space. A space sorts before a digit, so
  // the order of the texts equals the order of the numbers; unpadded, "1200 DPI" would come before
  // "160 DPI".
  EXPECT_THAT(Control(IDC_RESOLUTIONS).entries,
              ElementsAre(" 160 DPI", " 175 DPI", " 190 DPI", " 200 DPI", " 220 DPI", " 250 DPI",
                          " 275 DPI", " 300 DPI", " 350 DPI", " 400 DPI", " 500 DPI", " 600 DPI",
                          " 800 DPI", "1200 DPI"));
}

struct ResolutionCase {
  // The code in the record is not the number on the label: code 173 is listed as 175 DPI and code
  // 242 as 250 DPI.
  int16_t printQuality;
  int32_t position;
  const char* label;
  // The code that OK writes back, which differs from printQuality when the record held an alias or
  // an unknown value.
  int16_t takenCode;
};

class ResolutionShown : public DialogTest, public ::testing::WithParamInterface<ResolutionCase> {};

// Pressing OK without touching the list must still replace an alias or unknown code by the real
// code of the selected entry.
TEST_P(ResolutionShown, PositionAndCodeAtOk) {
  const ResolutionCase& c = GetParam();
  caller.dmPrintQuality = c.printQuality;
  // An arbitrary marker that lets the last check notice if OK writes this field.
  caller.dmYResolution = 777;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Control(IDC_RESOLUTIONS).selection, c.position);
  EXPECT_EQ(SelectedResolution(), c.label);
  Command(IDC_OK);
  EXPECT_EQ(caller.dmPrintQuality, c.takenCode);
  EXPECT_EQ(caller.dmYResolution, 777);   // not the dialog's to change
}

// The negative values -1 to -4 are aliases that map to real entries: -3 selects 400 DPI and is
// taken as 403, -4 selects 1200 DPI and is taken as 1209. A value that is neither code nor alias,
// such as 300, 0 or -5, falls back to the first entry and is taken as 161. Note that 300 is
// unknown although 300 DPI is listed, because the code of that entry is 302.
INSTANTIATE_TEST_SUITE_P(
    CodesAndAliases, ResolutionShown,
    ::testing::Values(ResolutionCase{300, 0, " 160 DPI", 161}, ResolutionCase{-1, 0, " 160 DPI", 161},
                      ResolutionCase{-2, 0, " 160 DPI", 161}, ResolutionCase{-3, 9, " 400 DPI", 403},
                      ResolutionCase{-4, 13, "1200 DPI", 1209}, ResolutionCase{161, 0, " 160 DPI", 161},
                      ResolutionCase{173, 1, " 175 DPI", 173}, ResolutionCase{242, 5, " 250 DPI", 242},
                      ResolutionCase{302, 7, " 300 DPI", 302}, ResolutionCase{806, 12, " 800 DPI", 806},
                      ResolutionCase{1209, 13, "1200 DPI", 1209}, ResolutionCase{0, 0, " 160 DPI", 161},
                      ResolutionCase{-5, 0, " 160 DPI", 161}));

TEST_F(DialogTest, ChosenResolutionIsTakenAtOk) {
  ASSERT_EQ(Start(), 1);
  // Positions count from 0 in the sorted list, so 11 is the entry for 600 DPI, whose code is 605.
  Choose(IDC_RESOLUTIONS, 11);
  EXPECT_EQ(Command(IDC_OK), 1);
  EXPECT_EQ(caller.dmPrintQuality, 605);
}

// ---- Scroll bars ----

TEST_F(DialogTest, BarsShowTheRecord) {
  // Each field gets a different value, so a bar or label wired to the wrong field cannot pass by
  // chance.
  caller.RasterSpeed = 11;
  caller.RasterPower = 22;
  caller.VectorSpeed = 33;
  caller.VectorPower = 44;
  caller.VectorRate = 55;
  caller.StampShoulders = 40;
  caller.StampBits = 4;
  ASSERT_EQ(Start(), 1);
  // Each row pairs a bar with the label that shows its value, the range set on the bar and the
  // expected text. Speeds and powers carry a percent sign; the rate, the shoulders and the stamp
  // bits are plain numbers.
  const struct {
    int16_t bar, label, rangeMin, rangeMax, pos;
    const char* text;
  } expected[] = {
      {27, 43, 0, 100, 11, "11%"}, {26, 44, 0, 100, 22, "22%"}, {25, 45, 0, 100, 33, "33%"},
      {24, 46, 0, 100, 44, "44%"}, {41, 48, 0, 100, 55, "55"},  {226, 222, 1, 50, 40, "40"},
      {1011, 231, 0, 6, 4, "4"},
  };
  for (const auto& e : expected) {
    // The bar's id is added to failure messages, since the seven rows share the same check lines.
    SCOPED_TRACE(e.bar);
    EXPECT_EQ(Control(e.bar).rangeMin, e.rangeMin);
    EXPECT_EQ(Control(e.bar).rangeMax, e.rangeMax);
    EXPECT_EQ(Pos(e.bar), e.pos);
    EXPECT_EQ(Text(e.label), e.text);
  }
}

// The shoulder bar is given the range 1 to 50, yet its field may go down to 0. Position, label and
// record have to agree on that 0, although it lies below the range shown by the bar.
TEST_F(DialogTest, ShoulderBarReachesZeroByLineSteps) {
  caller.StampShoulders = 3;
  ASSERT_EQ(Start(), 1);
  // From 3 the steps give 2, 1 and 0, and the last two are held at 0. A step that cannot move the
  // value still counts as handled and returns 1.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Scroll(IDC_SHOULDERS, host::SB_LINELEFT), 1);
  EXPECT_EQ(Pos(IDC_SHOULDERS), 0);
  EXPECT_EQ(Text(IDC_SHOULDER_VALUE), "0");
  Command(IDC_OK);
  EXPECT_EQ(caller.StampShoulders, 0);   // what the label showed is what is kept
}

struct ScrollCase {
  int16_t bar;
  int16_t start;
  uint16_t code;
  // Read only for the two thumb codes; the other rows leave it at 0.
  int16_t thumb;
  int16_t expected;
  const char* label;
};

class ScrollStep : public DialogTest, public ::testing::WithParamInterface<ScrollCase> {};

// One scroll message has to change three things together: the position of the bar, the field in
// the working record and the text of the label.
TEST_P(ScrollStep, MovesTheFieldWithinItsLimits) {
  const ScrollCase& c = GetParam();
  // The start value goes into the field of each bar the table uses, so the row alone decides which
  // one is tested. A row for bar 24 or 25 would also need VectorPower or VectorSpeed set here.
  caller.RasterSpeed = caller.RasterPower = caller.VectorRate = c.start;
  caller.StampShoulders = caller.StampBits = c.start;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Scroll(c.bar, c.code, c.thumb), 1);
  EXPECT_EQ(Pos(c.bar), c.expected);
  // The dialog's own bar table supplies the field and the label of this bar, so the rows need not
  // repeat them. The ASSERT guards the uses of spec below.
  const ScrollBarSpec* spec = FindScrollBar(c.bar);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(ScrollFieldOf(SetupWorkingRecord(), spec->field), c.expected);
  EXPECT_EQ(Text(spec->label), c.label);
}

// A page step counts only if it lands strictly between 0 and the top of the range; otherwise the
// bar moves by a single line. The page is 10 for bars 27 and 41, 5 for bar 226 and 2 for bar 1011.
// On bar 27, 11 - 10 = 1 is taken, but 10 - 10 = 0 is not and gives 9. On bar 1011, 4 + 2 = 6
// would reach the end, so the result is 5. After the step the value is clamped to the limits of
// the field, even for SB_ENDSCROLL, which moves nothing: 120 becomes 100.
INSTANTIATE_TEST_SUITE_P(
    Codes, ScrollStep,
    ::testing::Values(
        ScrollCase{27, 10, host::SB_PAGELEFT, 0, 9, "9%"},      // not 0
        ScrollCase{27, 91, host::SB_PAGERIGHT, 0, 92, "92%"},   // not 100
        ScrollCase{27, 11, host::SB_PAGELEFT, 0, 1, "1%"},
        ScrollCase{27, 89, host::SB_PAGERIGHT, 0, 99, "99%"},
        ScrollCase{27, 1, host::SB_LINELEFT, 0, 1, "1%"},       // speed keeps at least 1
        ScrollCase{26, 0, host::SB_LINELEFT, 0, 0, "0%"},       // power may be 0
        ScrollCase{26, 100, host::SB_LINERIGHT, 0, 100, "100%"},
        ScrollCase{27, 50, host::SB_THUMBTRACK, 73, 73, "73%"},
        ScrollCase{27, 50, host::SB_THUMBPOSITION, 0, 1, "1%"},  // held at the lowest value
        ScrollCase{26, 50, host::SB_THUMBPOSITION, 250, 100, "100%"},
        ScrollCase{26, 50, host::SB_THUMBPOSITION, -3, 0, "0%"},
        ScrollCase{27, 50, host::SB_LEFT, 0, 1, "1%"},
        ScrollCase{27, 50, host::SB_RIGHT, 0, 100, "100%"},
        ScrollCase{27, 50, host::SB_ENDSCROLL, 0, 50, "50%"},
        ScrollCase{27, 120, host::SB_ENDSCROLL, 0, 100, "100%"},   // out-of-range value clamped
        ScrollCase{41, 50, host::SB_PAGELEFT, 0, 40, "40"},
        ScrollCase{226, 5, host::SB_PAGELEFT, 0, 4, "4"},
        ScrollCase{226, 6, host::SB_PAGELEFT, 0, 1, "1"},
        ScrollCase{226, 45, host::SB_PAGERIGHT, 0, 46, "46"},
        ScrollCase{226, 50, host::SB_RIGHT, 0, 50, "50"},
        ScrollCase{226, 9, host::SB_LEFT, 0, 0, "0"},
        ScrollCase{1011, 2, host::SB_PAGELEFT, 0, 1, "1"},
        ScrollCase{1011, 3, host::SB_PAGELEFT, 0, 1, "1"},
        ScrollCase{1011, 3, host::SB_PAGERIGHT, 0, 5, "5"},
        ScrollCase{1011, 4, host::SB_PAGERIGHT, 0, 5, "5"},
        ScrollCase{1011, 6, host::SB_LINERIGHT, 0, 6, "6"}));

// The handler finds the bar by its id and returns 0 for an id that is not a bar. The second
// message uses 43, the value label of the raster speed bar, to show that a label is not mistaken
// for its bar.
TEST_F(DialogTest, ScrollOfAnotherControlChangesNothing) {
  ASSERT_EQ(Start(), 1);
  // A copy is needed because SetupWorkingRecord gives access to the live record; a reference would
  // compare that record with itself.
  const DeviceSettings before = SetupWorkingRecord();
  EXPECT_EQ(DIALOGFN(window, host::WM_HSCROLL, host::SB_LINERIGHT, host::MakeLong(0, 10)), 0);
  EXPECT_EQ(DIALOGFN(window, host::WM_HSCROLL, host::SB_LINERIGHT, host::MakeLong(0, 43)), 0);
  EXPECT_EQ(std::memcmp(&before, &SetupWorkingRecord(), sizeof before), 0);
}

// Seven different positions travel from the bars through the working record into the caller's
// record, so two swapped fields would show up here.
TEST_F(DialogTest, BarsAreTakenAtOk) {
  ASSERT_EQ(Start(), 1);
  Scroll(27, host::SB_THUMBPOSITION, 12);
  Scroll(26, host::SB_THUMBPOSITION, 34);
  Scroll(25, host::SB_THUMBPOSITION, 56);
  Scroll(24, host::SB_THUMBPOSITION, 78);
  Scroll(41, host::SB_THUMBPOSITION, 90);
  Scroll(226, host::SB_THUMBPOSITION, 17);
  Scroll(1011, host::SB_THUMBPOSITION, 6);
  // The toggle therefore switches AutoFocus off, and the check below expects 0.
  Toggle(IDC_AUTO_FOCUS);   // on by default
  Command(IDC_OK);
  EXPECT_EQ(caller.RasterSpeed, 12);
  EXPECT_EQ(caller.RasterPower, 34);
  EXPECT_EQ(caller.VectorSpeed, 56);
  EXPECT_EQ(caller.VectorPower, 78);
  EXPECT_EQ(caller.VectorRate, 90);
  EXPECT_EQ(caller.StampShoulders, 17);
  EXPECT_EQ(caller.StampBits, 6);
  EXPECT_EQ(caller.AutoFocus, 0);
  EXPECT_EQ(caller.AutoRate, 0);
  // Neither this field nor JobType belongs to a control moved in this test, yet OK must deliver 1
  // and 2 for them.
  EXPECT_EQ(caller.StampMode, 1);
  EXPECT_EQ(caller.JobType, 2);
}

// ---- Rate Automatic ----

TEST_F(DialogTest, RateAutomaticShowsAutoAndDisablesTheRate) {
  caller.VectorRate = 37;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Text(IDC_RATE_VALUE), "37");
  // The value label, the bar and its two end labels are enabled and disabled as one group.
  for (int16_t id : {IDC_RATE_VALUE, IDC_VECTOR_RATE, IDC_RATE_MIN, IDC_RATE_MAX}) EXPECT_TRUE(Enabled(id));

  // Switching to automatic replaces only the text of the label and disables the group; the rate
  // stored in the record stays as it was.
  EXPECT_EQ(Toggle(IDC_AUTO_RATE), 1);
  EXPECT_EQ(Text(IDC_RATE_VALUE), "AUTO");
  for (int16_t id : {IDC_RATE_VALUE, IDC_VECTOR_RATE, IDC_RATE_MIN, IDC_RATE_MAX}) EXPECT_FALSE(Enabled(id));
  // The check box has to stay enabled, or the user could not switch the automatic rate off again.
  EXPECT_TRUE(Enabled(IDC_AUTO_RATE));
  EXPECT_EQ(SetupWorkingRecord().AutoRate, 1);
  // A disabled bar sends nothing.
  host::DialogAction a;
  // The check on user actions has to refuse this one by the state of the control alone, before
  // DIALOGFN would see it.
  a.kind = host::DialogAction::Kind::HScroll;
  a.id = IDC_VECTOR_RATE;
  std::string error;
  EXPECT_FALSE(host::CheckUserAction(model, a, &error));

  Toggle(IDC_AUTO_RATE);
  // The number comes back from the record, which kept 37 while the label read AUTO.
  EXPECT_EQ(Text(IDC_RATE_VALUE), "37");
  for (int16_t id : {IDC_RATE_VALUE, IDC_VECTOR_RATE, IDC_RATE_MIN, IDC_RATE_MAX}) EXPECT_TRUE(Enabled(id));
  Toggle(IDC_AUTO_RATE);
  Command(IDC_OK);
  EXPECT_EQ(caller.AutoRate, 1);
  // With AutoRate set, the caller still receives the last manual rate and not a 0.
  EXPECT_EQ(caller.VectorRate, 37);
}

// The automatic state has to be in place as soon as the dialog opens, from the record alone and
// without a click on the check box.
TEST_F(DialogTest, RecordWithAutoRateStartsWithAuto) {
  caller.AutoRate = 1;
  caller.AutoFocus = 0;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Text(IDC_RATE_VALUE), "AUTO");
  EXPECT_FALSE(Enabled(IDC_VECTOR_RATE));
  EXPECT_EQ(Control(IDC_AUTO_RATE).check, 1);
  EXPECT_EQ(Control(IDC_AUTO_FOCUS).check, 0);
  // The loop relies on the ids from IDC_SHOULDER_MIN to IDC_SHOULDERS being consecutive. AutoRate
  // must disable the rate group only and leave this one alone.
  for (int16_t id = IDC_SHOULDER_MIN; id <= IDC_SHOULDERS; ++id) EXPECT_TRUE(Enabled(id));
}

// ---- Presets ----

TEST_F(DialogTest, ListHoldsEveryPieceAndTheEmptyEntry) {
  // The double comma yields an empty piece, which is listed like the others. With the entry the
  // dialog adds by itself that makes two empty ones, and both sort to the top.
  profile.Write("[Tessan Stamp,LPT1]\nPresets=small,Big,,Medium\n");
  ASSERT_EQ(Start(), 1);
  EXPECT_THAT(Presets(), ElementsAre("", "", "Big", "Medium", "small"));
}

TEST_F(DialogTest, RecordPresetIsSelectedAtStart) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small,Big\n");
  std::strcpy(caller.PresetName, "sm");   // prefix selection, case ignored
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Text(IDC_PRESETS), "Small");
  // The sorted list is the empty entry, Big, Small, so Small is at position 2, not at its place in
  // the profile. The edit part shows the full listed name, not the two letters of the record.
  EXPECT_EQ(Control(IDC_PRESETS).selection, 2);
}

TEST_F(DialogTest, EmptyEntryLoadsTheBaseSection) {
  // The base section and the preset hold different values for the same keys, so the checks can
  // tell which section was loaded.
  profile.Write(
      "[Tessan Stamp,LPT1]\nPresets=Small\nRasterPower=70\nPrintQuality=605\n"
      "[Tessan Stamp:Small,LPT1]\nRasterPower=20\nPrintQuality=173\n");
  // The caller starts on the preset, so choosing the empty entry has to change both the name and
  // the values.
  std::strcpy(caller.PresetName, "Small");
  caller.RasterPower = 20;
  ASSERT_EQ(Start(), 1);
  ChoosePreset("");
  EXPECT_EQ(SetupWorkingRecord().PresetName[0], '\0');
  EXPECT_EQ(Pos(IDC_RASTER_POWER), 70);
  EXPECT_EQ(Text(IDC_RASTER_POWER_VALUE), "70%");
  EXPECT_EQ(SelectedResolution(), " 600 DPI");
  EXPECT_TRUE(messages.shown().empty());

  // Going back to the preset shows that loading works in both directions and that the last choice
  // is what OK delivers.
  ChoosePreset("Small");
  EXPECT_STREQ(SetupWorkingRecord().PresetName, "Small");
  EXPECT_EQ(Pos(IDC_RASTER_POWER), 20);
  EXPECT_EQ(Text(IDC_PRESETS), "Small");
  Command(IDC_OK);
  EXPECT_STREQ(caller.PresetName, "Small");
  EXPECT_EQ(caller.RasterPower, 20);
}

// Loading a preset validates the record, reports what it finds and repairs it before the controls
// are filled, so the bars and the list show the repaired values.
TEST_F(DialogTest, FaultyPresetShowsValidationMessagesAndIsRepaired) {
  profile.Write(
      "[Tessan Stamp,LPT1]\nPresets=Bad\n"
      "[Tessan Stamp:Bad,LPT1]\nCopies=3\nScale=50\nJobType=5\nRasterSpeed=0\nPrintQuality=300\n");
  ASSERT_EQ(Start(), 1);
  ChoosePreset("Bad");
  // The messages come in the order of the checks and not in the order of the keys. RasterSpeed=0
  // is repaired as well but has no message of its own.
  EXPECT_THAT(messages.texts(),
              ElementsAre("Error: scale, must be 100", "Error: number of copies, must be 1",
                          "Error: print quality, invalid resolution",
                          "Error: job type, must be 0, 1 or 2"));
  const DeviceSettings& w = SetupWorkingRecord();
  EXPECT_EQ(w.dmCopies, 1);
  EXPECT_EQ(w.dmScale, 100);
  EXPECT_EQ(w.JobType, 2);
  EXPECT_EQ(w.RasterSpeed, 50);
  EXPECT_EQ(Pos(IDC_RASTER_SPEED), 50);
  // The rejected quality 300 is no known code, so the list ends on its first entry.
  EXPECT_EQ(SelectedResolution(), " 160 DPI");
}

TEST_F(DialogTest, SaveWithAnExistingNameAddsNoSecondEntry) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small\n[Tessan Stamp:Small,LPT1]\nRasterPower=20\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PRESETS, "Small");
  // The new value differs from the 20 in the section, so the profile check below proves that Save
  // wrote it.
  Scroll(IDC_RASTER_POWER, host::SB_THUMBPOSITION, 64);
  EXPECT_EQ(Command(IDC_SAVE), 1);
  EXPECT_THAT(Presets(), ElementsAre("", "Small"));
  EXPECT_EQ(ProfileValue("Tessan Stamp:Small,LPT1", "RasterPower"), "64");
  // Save writes settings that were not touched in the dialog too: the section held no Stamp.Mode
  // before.
  EXPECT_EQ(ProfileValue("Tessan Stamp:Small,LPT1", "Stamp.Mode"), "1");
  EXPECT_STREQ(SetupWorkingRecord().PresetName, "Small");
}

// Only a whole name, in any case, is the listed one: a name that begins a listed one is new.
TEST_F(DialogTest, SaveWithAPrefixOfAListedNameAddsIt) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Smallest\n");
  ASSERT_EQ(Start(), 1);
  // Selection at the start accepts a prefix, but Save must not: with a prefix search, "Small"
  // would find "Smallest" and the new name would be missing from the list.
  Type(IDC_PRESETS, "Small");
  Command(IDC_SAVE);
  EXPECT_THAT(Presets(), ElementsAre("", "Small", "Smallest"));   // the list is sorted
  EXPECT_TRUE(SectionExists("Tessan Stamp:Small,LPT1"));
  Type(IDC_PRESETS, "smallest");
  Command(IDC_SAVE);
  EXPECT_THAT(Presets(), ElementsAre("", "Small", "Smallest")) << "the same name in other letters";
}

// Save and OK share the work: Save writes the preset's section and adds the name to the list box,
// and OK alone turns the list box into the Presets key.
TEST_F(DialogTest, SaveOfANewNameListsItButLeavesPresetsToOk) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PRESETS, "Deep");
  Scroll(IDC_RASTER_SPEED, host::SB_THUMBPOSITION, 15);
  Command(IDC_SAVE);
  EXPECT_THAT(Presets(), ElementsAre("", "Deep", "Small"));
  EXPECT_EQ(ProfileValue("Tessan Stamp:Deep,LPT1", "RasterSpeed"), "15");
  EXPECT_EQ(ProfileValue(kBase, "Presets"), "Small");
  Command(IDC_OK);
  EXPECT_EQ(ProfileValue(kBase, "Presets"), "Deep,Small");
  // A saved name becomes the current preset of the working record, so OK hands it to the caller.
  EXPECT_STREQ(caller.PresetName, "Deep");
}

TEST_F(DialogTest, SaveWithoutANameTakesTheControlsOnly) {
  ASSERT_EQ(Start(), 1);
  Scroll(IDC_RASTER_SPEED, host::SB_THUMBPOSITION, 15);
  // The whole profile text is compared, so a section written under an empty name would be noticed.
  const std::string before = profile.Read();
  Command(IDC_SAVE);
  EXPECT_EQ(profile.Read(), before);
  EXPECT_EQ(SetupWorkingRecord().RasterSpeed, 15);
  EXPECT_EQ(SetupWorkingRecord().StampMode, 1);
}

TEST_F(DialogTest, DeleteWithAnEmptyEditPartDoesNothing) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small\n[Tessan Stamp:Small,LPT1]\nRasterPower=20\n");
  ASSERT_EQ(Start(), 1);
  // The test needs an empty edit part while the list does hold a preset; if Start selected Small,
  // Delete would have something to remove.
  ASSERT_EQ(Text(IDC_PRESETS), "");
  const std::string before = profile.Read();
  EXPECT_EQ(Command(IDC_DELETE), 1);
  EXPECT_EQ(profile.Read(), before);
  EXPECT_THAT(Presets(), ElementsAre("", "Small"));
}

// Delete works on the typed name: a missing list entry must not keep the section from being
// removed, and the listed presets stay.
TEST_F(DialogTest, DeleteOfAnUnlistedNameRemovesItsSection) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small\n[Tessan Stamp:Ghost,LPT1]\nRasterPower=20\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PRESETS, "Ghost");
  Command(IDC_DELETE);
  EXPECT_FALSE(SectionExists("Tessan Stamp:Ghost,LPT1"));
  EXPECT_THAT(Presets(), ElementsAre("", "Small"));
  EXPECT_EQ(Text(IDC_PRESETS), "");
}

TEST_F(DialogTest, DeleteOfAListedNameRemovesEntryAndSection) {
  profile.Write(
      "[Tessan Stamp,LPT1]\nPresets=Small,Big\n[Tessan Stamp:Small,LPT1]\nRasterPower=20\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PRESETS, "SMALL");   // the list's exact search ignores case
  Command(IDC_DELETE);
  EXPECT_THAT(Presets(), ElementsAre("", "Big"));
  // The name was typed in capitals, so removing the section has to ignore case just like the
  // search in the list.
  EXPECT_FALSE(SectionExists("Tessan Stamp:Small,LPT1"));
  EXPECT_EQ(Text(IDC_PRESETS), "");
  Command(IDC_OK);
  // The shortened list reaches the profile with OK, just as an added name does.
  EXPECT_EQ(ProfileValue(kBase, "Presets"), "Big");
}

// ---- OK and Cancel ----

TEST_F(DialogTest, CancelLeavesTheCallersRecordUntouched) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=Small\n");
  // The dialog shows the default size for a length of 0 and stores it in its working record. The
  // caller's 0 has to survive that as well as the edits below.
  caller.dmPaperLength = 0;
  const DeviceSettings before = caller;
  ASSERT_EQ(Start(), 1);
  Scroll(IDC_RASTER_POWER, host::SB_THUMBPOSITION, 90);
  Toggle(IDC_AUTO_RATE);
  Type(IDC_PIECE_LENGTH, "3");
  Type(IDC_PRESETS, "Deep");
  Command(IDC_SAVE);
  EXPECT_EQ(Command(IDC_CANCEL), 1);
  EXPECT_TRUE(model.ended());
  EXPECT_EQ(model.result(), 2);
  EXPECT_EQ(std::memcmp(&before, &caller, sizeof before), 0);
  EXPECT_EQ(ProfileValue(kBase, "Presets"), "Small");     // the list is written only by OK
  EXPECT_TRUE(SectionExists("Tessan Stamp:Deep,LPT1"));   // saved sections stay
  // Ending the dialog releases the running state, which is what lets a later dialog start.
  EXPECT_EQ(SetupRunningParams(), nullptr);
}

TEST_F(DialogTest, OkWritesThePresetsList) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=b,,A,c\n");
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Command(IDC_OK), 1);
  EXPECT_EQ(model.result(), 1);
  EXPECT_EQ(ProfileValue(kBase, "Presets"), "A,b,c");   // sorted, empty entries dropped
  EXPECT_EQ(SetupRunningParams(), nullptr);
}

TEST_F(DialogTest, OkWritesAnEmptyPresetsList) {
  ASSERT_EQ(Start(), 1);
  Command(IDC_OK);
  // Nothing was listed or saved, and the empty entry is not written as a name, so the value is
  // empty.
  EXPECT_EQ(ProfileValue(kBase, "Presets"), "");
}

TEST_F(DialogTest, OkKeepsWholeNamesWithinTheListLimit) {
  // 19 names of 25 letters take 19 * 26 - 1 = 493 characters; one more would make 519.
  std::string list;
  // The names run from 25 times a to 25 times s. They are already sorted, so the list OK writes
  // can be compared with this string directly.
  for (char c = 'a'; c < 'a' + 19; ++c) list += (list.empty() ? "" : ",") + std::string(25, c);
  ASSERT_EQ(list.size(), 493u);
  profile.Write("[Tessan Stamp,LPT1]\nPresets=" + list + "\n");
  ASSERT_EQ(Start(), 1);
  // Both new names sort after the others and neither fits into the 511 characters: 493 + 1 + 25 =
  // 519 and 493 + 1 + 20 = 514.
  Type(IDC_PRESETS, std::string(25, 'u'));
  Command(IDC_SAVE);
  Type(IDC_PRESETS, std::string(20, 'v'));
  Command(IDC_SAVE);
  Command(IDC_OK);
  EXPECT_EQ(ProfileValue(kBase, "Presets"), list);   // never a cut name
  // Two names are left out, but the message appears once.
  EXPECT_THAT(messages.texts(), ElementsAre("Too many presets, please delete some"));
  // Only the list is limited; the section written by Save stays in the profile although its name
  // is not listed.
  EXPECT_TRUE(SectionExists("Tessan Stamp:" + std::string(25, 'u') + ",LPT1"));
}

// This is the counterpart of the test above: a list of exactly 511 characters is written whole and
// without a message.
TEST_F(DialogTest, OkFillsTheListUpToExactlyTheLimit) {
  std::string list;
  for (char c = 'a'; c < 'a' + 19; ++c) list += (list.empty() ? "" : ",") + std::string(25, c);
  profile.Write("[Tessan Stamp,LPT1]\nPresets=" + list + "\n");
  ASSERT_EQ(Start(), 1);
  Type(IDC_PRESETS, std::string(17, 'z'));   // 493 + 1 + 17 = 511
  Command(IDC_SAVE);
  Command(IDC_OK);
  EXPECT_EQ(ProfileValue(kBase, "Presets"), list + "," + std::string(17, 'z'));
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(DialogTest, AboutShowsTheVersion) {
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Command(IDC_ABOUT), 1);
  // An ASSERT, because the next lines read the first element.
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].title, "About Orvane");
  EXPECT_EQ(messages.shown()[0].text,
            "Orvane Stamp Tessan Printer Driver\nVersion: 4.30\nBuild Date: Jul 23 1997,14:51:28");
  EXPECT_FALSE(model.ended());
}

// DIALOGFN returns 0 for what it does not handle. The first case is a mere change notification
// from an edit field; typed text is picked up later, at Save or OK.
TEST_F(DialogTest, UnknownCommandsAndMessagesAreNotHandled) {
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(DIALOGFN(window, host::WM_COMMAND, 10, host::MakeLong(0, host::EN_CHANGE)), 0);
  EXPECT_EQ(DIALOGFN(window, host::WM_COMMAND, 999, 0), 0);
  EXPECT_EQ(DIALOGFN(window, 0x000F, 0, 0), 0);
  EXPECT_FALSE(model.ended());
}

// The dialog keeps its state outside the window, reachable through SetupRunningParams, so there is
// room for one at a time. A second one has to end without disturbing the first.
TEST_F(DialogTest, SecondDialogIsRefusedWhileOneIsOpen) {
  ASSERT_EQ(Start(), 1);
  host::DialogModel other(kSetupTemplate);
  const host::HWND second = host::RegisterDialog(&other);
  DeviceSettings otherRecord = caller;
  SetupDialogParams otherParams{&otherRecord, 0};
  DIALOGFN(second, host::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&otherParams));
  EXPECT_TRUE(other.ended());
  // The value -1 tells the refusal apart from the 1 of OK and the 2 of Cancel.
  EXPECT_EQ(other.result(), -1);
  // The first dialog's state is intact.
  EXPECT_EQ(SetupRunningParams(), &params);
  // A command for the refused window is not handled, so an OK there cannot finish the first dialog
  // or write its record.
  EXPECT_EQ(DIALOGFN(second, host::WM_COMMAND, IDC_OK, 0), 0);
  // The model is a local variable, so its window must be unregistered before the test returns.
  host::UnregisterDialog(second);
}

TEST_F(DialogTest, StartWithoutARecordEndsAtOnce) {
  // This test sends WM_INITDIALOG itself instead of calling Start, so it sets the flag by hand.
  started = true;
  EXPECT_EQ(DIALOGFN(window, host::WM_INITDIALOG, 0, 0), 1);
  EXPECT_TRUE(model.ended());
  // Without a record there is nothing to edit, and the caller sees the same result as after
  // Cancel.
  EXPECT_EQ(model.result(), 2);
  EXPECT_EQ(SetupRunningParams(), nullptr);
}

}  // namespace
}  // namespace stamp::test
