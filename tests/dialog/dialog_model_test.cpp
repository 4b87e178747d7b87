// The host's dialog model: list semantics, item services on unknown controls, user actions that
// no control could send, and a session fed from another thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialog.h"
#include "driver/entry.h"
#include "platform/user/dialog_model.h"
#include "platform/user/front_end.h"
#include "settings/settings.h"
#include "support/temp_profile.h"

namespace stamp::test {
namespace {

using ::testing::ElementsAre;

// The sorted style is set before the first add because ListAdd places each text as it comes in;
// the texts are not sorted afterwards.
host::ControlState SortedList(std::vector<std::string> texts) {
  host::ControlState list;
  list.kind = host::ControlKind::DropDownCombo;
  list.style = host::CS_SORTED;
  for (const auto& t : texts) host::ListAdd(list, t);
  return list;
}

// The empty text comes first, then the leading space, the digit and the letters. Between texts
// that differ only in case the order of adding decides, so "Alpha" precedes "alpha" here and
// "beta" precedes "BETA".
TEST(DialogModelList, SortsWithoutRegardToCase) {
  const auto list = SortedList({"beta", "Alpha", "", "alpha", "1200 DPI", " 160 DPI", "BETA", "a"});
  // Equal texts keep the order they came in.
  EXPECT_THAT(list.entries, ElementsAre("", " 160 DPI", "1200 DPI", "a", "Alpha", "alpha", "beta", "BETA"));
}

TEST(DialogModelList, UnsortedListKeepsOrder) {
  host::ControlState list;
  list.kind = host::ControlKind::DropDownList;
  for (const char* t : {"b", "a", "c"}) host::ListAdd(list, t);
  EXPECT_THAT(list.entries, ElementsAre("b", "a", "c"));
}

// One search and its two answers. The entry at start is looked at last, after the search has
// wrapped round; CB_ERR as start means from the top, and CB_ERR as an answer means not found.
struct SearchCase {
  int32_t start;
  const char* text;
  int32_t prefix;
  int32_t exact;
};

class DialogModelSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DialogModelSearch, PrefixAndExactWrapAround) {
  // 0 "", 1 "Big", 2 "Small", 3 "smaller", 4 "Tiny"
  const auto list = SortedList({"Small", "Big", "", "Tiny", "smaller"});
  const SearchCase& c = GetParam();
  EXPECT_EQ(host::ListFindPrefix(list, c.start, c.text), c.prefix);
  EXPECT_EQ(host::ListFindExact(list, c.start, c.text), c.exact);
}

// With start 2, "small" as a prefix is found at once in entry 3, "smaller", while the exact search
// passes 3 and 4, wraps, and comes back to entry 2 itself. An empty text is a prefix of every
// entry, so from 0 it finds 1, but it equals only entry 0. A start past the end, 99, still finds
// its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogModelSearch,
    ::testing::Values(SearchCase{host::CB_ERR, "", 0, 0}, SearchCase{host::CB_ERR, "sm", 2, host::CB_ERR},
                      SearchCase{host::CB_ERR, "SMALL", 2, 2}, SearchCase{2, "small", 3, 2},
                      SearchCase{3, "small", 2, 2},   // wraps from the end to the top
                      SearchCase{4, "b", 1, host::CB_ERR}, SearchCase{0, "", 1, 0},
                      SearchCase{host::CB_ERR, "smallest", host::CB_ERR, host::CB_ERR},
                      SearchCase{99, "tiny", 4, 4}));

TEST(DialogModelList, DeleteAndAddMoveTheSelection) {
  auto list = SortedList({"b", "d"});
  // Selecting returns the index and also copies the entry into the list's own text.
  ASSERT_EQ(host::ListSelect(list, 1), 1);
  EXPECT_EQ(list.text, "d");
  // "a" sorts in ahead of the selected "d", so the selection moves from 1 to 2 to stay on the same
  // entry.
  host::ListAdd(list, "a");
  EXPECT_EQ(list.selection, 2);
  // ListDelete returns how many entries are left. Removing an entry before the selection moves it
  // down by one; removing the selected entry clears it.
  EXPECT_EQ(host::ListDelete(list, 0), 2);
  EXPECT_EQ(list.selection, 1);
  EXPECT_EQ(host::ListDelete(list, 1), 1);
  EXPECT_EQ(list.selection, host::CB_ERR);
  EXPECT_EQ(host::ListDelete(list, 5), host::CB_ERR);
  EXPECT_EQ(host::ListSelect(list, 3), host::CB_ERR);
}

TEST(DialogModelServices, UnknownWindowsAndControlsAreHarmless) {
  host::DialogModel model(kSetupTemplate);
  const host::HWND window = host::RegisterDialog(&model);
  // Filled beforehand, so that the empty string below shows the call wrote a terminator even
  // though it found no control.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(host::GetDlgItemText(window, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // The control exists but is a button, so a list message gets the same answer as an unknown
  // control.
  EXPECT_EQ(host::SendDlgItemMessage(window, IDC_OK, host::CB_GETCOUNT, 0, 0), host::CB_ERR);
  // An lParam of 0 is a null text, which is refused and not added.
  EXPECT_EQ(host::SendDlgItemMessage(window, IDC_PRESETS, host::CB_ADDSTRING, 0, 0), host::CB_ERR);
  EXPECT_EQ(host::SendDlgItemMessage(window + 1, IDC_PRESETS, host::CB_GETCOUNT, 0, 0), host::CB_ERR);
  EXPECT_EQ(host::GetScrollPos(window, IDC_OK), 0);
  host::SetDlgItemText(window, IDC_PIECE_WIDTH, "123456789");
  // The buffer of 8 holds 7 characters and the terminator, and the returned count leaves the
  // terminator out.
  EXPECT_EQ(host::GetDlgItemText(window, IDC_PIECE_WIDTH, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "1234567");
  host::UnregisterDialog(window);
  EXPECT_EQ(host::FindDialogModel(window), nullptr);
  host::SetDlgItemText(window, IDC_PIECE_WIDTH, "x");   // gone: nothing happens
}

TEST(DialogModelServices, ScrollPositionIsKeptOutsideTheRange) {
  host::DialogModel model(kSetupTemplate);
  const host::HWND window = host::RegisterDialog(&model);
  host::SetScrollRange(window, IDC_SHOULDERS, 1, 50, false);
  // 0 lies below the range of 1 to 50. A position clamped to the range would read back as 1.
  EXPECT_EQ(host::SetScrollPos(window, IDC_SHOULDERS, 0, true), 0);
  EXPECT_EQ(host::GetScrollPos(window, IDC_SHOULDERS), 0);
  host::UnregisterDialog(window);
}

TEST(DialogModelTemplate, HoldsTheSetupDialog) {
  host::DialogModel model(kSetupTemplate);
  // The order of the controls matters as well as their number: the session test below finds a
  // control by its index in this list.
  EXPECT_EQ(model.controls().size(), 59u);
  EXPECT_EQ(model.controls().front().id, 1004);
  EXPECT_EQ(model.controls().back().id, 1003);
  EXPECT_FALSE(model.Find(1010)->visible);
  EXPECT_TRUE(model.Find(1009)->visible);
  EXPECT_EQ(model.Find(IDC_OK)->style & host::CS_DEFAULT, host::CS_DEFAULT);
  EXPECT_EQ(model.Find(IDC_SHOULDERS)->style & host::CS_TABSTOP, 0);
  EXPECT_EQ(model.Find(host::kNoControlId), nullptr);
  EXPECT_EQ(FindDialogResource("orvdial"), &kSetupTemplate);
  EXPECT_EQ(FindDialogResource("OTHER"), nullptr);
  EXPECT_STREQ(kSetupTemplate.caption, "Orvane Stamp Tessan Laser Setup");
  // Every addressed id is in the template exactly once.
  for (const auto& bar : kScrollBars) {
    int n = 0;
    for (const auto& c : model.controls()) n += (c.id == bar.id) + (c.id == bar.label);
    EXPECT_EQ(n, 2) << bar.id;
  }
}

// One action that must be refused. Only Select uses index and only HScroll uses code; the other
// kinds leave them 0.
struct RefusedCase {
  host::DialogAction::Kind kind;
  int16_t id;
  int32_t index;
  uint16_t code;
};

class DialogModelRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DialogModelRefuses, ActionsNoControlCouldSend) {
  host::DialogModel model(kSetupTemplate);
  // With a single entry, index 0 is the only valid choice, so the cases with 1 and -1 fall just
  // outside on either side.
  host::ListAdd(*model.Find(IDC_PRESETS), "");
  // Makes the case for this bar fail because it is disabled, not because of its kind or code.
  model.Find(IDC_VECTOR_RATE)->enabled = false;
  host::DialogAction a;
  a.kind = GetParam().kind;
  a.id = GetParam().id;
  a.index = GetParam().index;
  a.code = GetParam().code;
  host::DialogMessage message{};
  std::string error;
  EXPECT_FALSE(host::TakeUserAction(model, a, &message, &error));
  EXPECT_FALSE(error.empty());
}

using K = host::DialogAction::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogModelRefuses,
    ::testing::Values(RefusedCase{K::Command, 999, 0, 0}, RefusedCase{K::Command, IDC_PIECE_WIDTH, 0, 0},
                      RefusedCase{K::HScroll, IDC_OK, 0, 0}, RefusedCase{K::HScroll, IDC_VECTOR_RATE, 0, 1},
                      RefusedCase{K::HScroll, IDC_RASTER_POWER, 0, 9}, RefusedCase{K::Check, IDC_OK, 0, 0},
                      RefusedCase{K::Text, IDC_RASTER_POWER_VALUE, 0, 0}, RefusedCase{K::Text, IDC_RESOLUTIONS, 0, 0},
                      RefusedCase{K::Select, IDC_PRESETS, 1, 0}, RefusedCase{K::Select, IDC_PRESETS, -1, 0},
                      RefusedCase{K::Command, 1010, 0, 0}, RefusedCase{K::Command, host::kNoControlId, 0, 0}));

TEST(DialogModelActions, TypedTextLosesControlCharactersAndIsCut) {
  host::DialogModel model(kSetupTemplate);
  host::DialogAction a;
  a.kind = K::Text;
  a.id = IDC_PRESETS;
  // The limit of 255 counts what is kept: 4 characters of "a[b]" and 251 of the c's. Cutting
  // before the control characters were dropped would leave only 248 c's.
  a.text = "a\r\n[b]\x01" + std::string(400, 'c');
  host::DialogMessage message{};
  ASSERT_TRUE(host::TakeUserAction(model, a, &message, nullptr));
  EXPECT_EQ(model.Find(IDC_PRESETS)->text, "a[b]" + std::string(251, 'c'));
  EXPECT_EQ(message.message, host::WM_COMMAND);
  EXPECT_EQ(message.wParam, IDC_PRESETS);
  // The message is packed as in 16-bit Windows: the control's id in wParam, the notification code
  // in the high word of lParam.
  EXPECT_EQ(host::HighWord(message.lParam), host::CBN_EDITCHANGE);
}

TEST(DialogModelActions, ScrollCarriesCodePositionAndId) {
  host::DialogModel model(kSetupTemplate);
  host::DialogAction a;
  a.kind = K::HScroll;
  a.id = IDC_RASTER_POWER;
  a.code = host::SB_THUMBTRACK;
  a.pos = -2;
  host::DialogMessage message{};
  ASSERT_TRUE(host::TakeUserAction(model, a, &message, nullptr));
  EXPECT_EQ(message.message, host::WM_HSCROLL);
  EXPECT_EQ(message.wParam, host::SB_THUMBTRACK);
  // The position travels as 16 bits, so -2 arrives as 65534 and has to be cast back to a signed
  // type.
  EXPECT_EQ(int16_t(host::LowWord(message.lParam)), -2);
  EXPECT_EQ(host::HighWord(message.lParam), IDC_RASTER_POWER);
}

// ---- Session ----

class DialogSessionTest : public ::testing::Test {
 protected:
  DialogSessionTest() {
    InitDefaultSettings(&record, "Tessan Stamp");
    std::strcpy(record.PortName, "LPT1:");
    record.dmPrintQuality = 302;
  }
  TempProfile profile;
  DeviceSettings record{};
  // Points at the record above, which the dialog writes to when it is accepted.
  SetupDialogParams params{&record, 0};
};

// Waits until the session shows a message box; returns its id (0 when none came).
uint32_t WaitForBox(host::DialogSession& session) {
  // Waiting on the version just seen means a change made between the snapshot and the wait is not
  // missed. The number of rounds is bounded, so a box that never comes ends in 0.
  for (int i = 0; i < 500; ++i) {
    const auto snap = session.Snapshot();
    if (!snap.messageBoxes.empty()) return snap.messageBoxes.back().id;
    session.WaitForChange(snap.version, 20);
  }
  return 0;
}

TEST_F(DialogSessionTest, FrontEndOnAnotherThreadDrivesTheDialog) {
  host::DialogSession session(kSetupTemplate, DIALOGFN, reinterpret_cast<intptr_t>(&params));
  std::thread frontEnd([&] {
    host::DialogAction a;
    a.kind = K::HScroll;
    a.id = IDC_RASTER_POWER;
    a.code = host::SB_THUMBPOSITION;
    a.pos = 81;
    std::string error;
    // Actions may come before WM_INITDIALOG is through; they wait in the queue.
    EXPECT_TRUE(session.Post(a, &error)) << error;
    // Post has moved the bar in the model by the time it returns, even if DIALOGFN has yet to get
    // the message.
    EXPECT_EQ(session.Snapshot().controls[13].pos, 81);   // 26 is the 14th control

    a = {};
    a.kind = K::Command;
    a.id = IDC_ABOUT;
    EXPECT_TRUE(session.Post(a, &error));
    const uint32_t box = WaitForBox(session);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(session.Snapshot().messageBoxes[0].title, "About Orvane");
    // While the box is open the dialog takes nothing else.
    a.id = IDC_OK;
    EXPECT_FALSE(session.Post(a, &error));
    EXPECT_EQ(error, "a message box is open");
    // Only the id of the open box closes it, so a late answer to some other box has no effect.
    EXPECT_FALSE(session.CloseMessageBox(box + 1, host::IDOK));
    EXPECT_TRUE(session.CloseMessageBox(box, host::IDOK));
    EXPECT_TRUE(session.Snapshot().messageBoxes.empty());
    // The same OK that was refused above is taken once the box is gone, and it ends the dialog.
    EXPECT_TRUE(session.Post(a, &error)) << error;
  });
  // Run keeps this thread until the dialog ends, which is why the user's part needs a thread of
  // its own. It returns 1 after OK and 2 after a cancel.
  const int16_t result = session.Run();
  frontEnd.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record.RasterPower, 81);
  EXPECT_TRUE(session.Snapshot().ended);
}

TEST_F(DialogSessionTest, AbortCancelsAndAnswersAnOpenBox) {
  host::DialogSession session(kSetupTemplate, DIALOGFN, reinterpret_cast<intptr_t>(&params));
  const DeviceSettings before = record;
  std::thread frontEnd([&] {
    host::DialogAction a;
    a.kind = K::HScroll;
    a.id = IDC_RASTER_POWER;
    // Changes a setting in the dialog first, so the comparison of records below shows that
    // cancelling drops it.
    a.code = host::SB_RIGHT;
    std::string error;
    EXPECT_TRUE(session.Post(a, &error));
    a = {};
    a.kind = K::Command;
    a.id = IDC_ABOUT;
    EXPECT_TRUE(session.Post(a, &error));
    ASSERT_NE(WaitForBox(session), 0u);
    // Called with the box still open: Abort has to answer the box as well as cancel the dialog, or
    // Run could not return.
    session.Abort();
  });
  EXPECT_EQ(session.Run(), 2);
  frontEnd.join();
  EXPECT_EQ(std::memcmp(&before, &record, sizeof before), 0);
  // No dialog counts as running any more, and the ended session takes no further actions.
  EXPECT_EQ(SetupRunningParams(), nullptr);
  host::DialogAction a;
  a.kind = K::Command;
  a.id = IDC_OK;
  std::string error;
  EXPECT_FALSE(session.Post(a, &error));
}

TEST_F(DialogSessionTest, MessageBoxesGoBackToTheCommandLineAfterTheDialog) {
  // Set up before the session, which takes the message boxes over while its dialog runs.
  host::MessageBoxRecorder recorder;
  host::DialogSession session(kSetupTemplate, DIALOGFN, reinterpret_cast<intptr_t>(&params));
  std::thread frontEnd([&] {
    host::DialogAction a;
    a.kind = K::Command;
    a.id = IDC_CANCEL;
    std::string error;
    EXPECT_TRUE(session.Post(a, &error));
  });
  EXPECT_EQ(session.Run(), 2);
  frontEnd.join();
  // The session object still exists here, so it is the end of Run, not its destruction, that gives
  // the boxes back to the recorder.
  host::MessageBox(0, "after", "t", host::MB_OK);
  EXPECT_THAT(recorder.texts(), ElementsAre("after"));
}

}  // namespace
}  // namespace stamp::test
