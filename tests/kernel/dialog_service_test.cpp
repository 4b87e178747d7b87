// The dialog service: DialogBoxParam hands each dialog to the installed runner and answers -1
// when there is none or it fails.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/dialog.h"
#include "platform/user/dialog_runner.h"

namespace {

// Drives DialogBoxParam with small scripted runners in place of a real front end. RecordingProc
// plays the dialog procedure and notes what it receives in gSeen, a global because the procedure
// has no other way to reach the test's data. The fixture removes the installed runner and clears
// gSeen before each test, then puts the runner back, so a test starts with no runner and must
// install its own.
struct Seen {
  std::vector<uint16_t> messages;
  intptr_t initParam = 0;
};
Seen gSeen;

// Keeps lParam for WM_INITDIALOG alone, so a later message carrying 0 does not overwrite the init
// parameter.
int16_t RecordingProc(host::HWND, uint16_t message, uint16_t, intptr_t lParam) {
  gSeen.messages.push_back(message);
  if (message == host::WM_INITDIALOG) gSeen.initParam = lParam;
  return 1;
}

// Restores whatever runner was installed before the test.
class DialogService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installing an empty runner hands back the one that was active, which TearDown needs.
    previous_ = host::SetDialogRunner({});
    gSeen = Seen{};
  }
  void TearDown() override { host::SetDialogRunner(previous_); }
  host::DialogRunner previous_;
};

TEST_F(DialogService, NoRunnerCannotShow) {
  EXPECT_EQ(host::DialogBoxParam("ORVDIAL", 0, RecordingProc, 0), -1);
  EXPECT_TRUE(gSeen.messages.empty());
}

// A scripted dialog: initialises, presses a button, ends with that button.
TEST_F(DialogService, RunnerGetsTheCallAndItsResultIsReturned) {
  std::string templateSeen;
  host::HWND ownerSeen = 0;
  // The runner captures locals by reference, so it may be called only while this test body runs;
  // TearDown then replaces it.
  host::SetDialogRunner([&](const char* name, host::HWND owner, host::DLGPROC proc, intptr_t param) {
    templateSeen = name;
    ownerSeen = owner;
    proc(42, host::WM_INITDIALOG, 0, param);
    proc(42, host::WM_COMMAND, host::IDCANCEL, 0);
    return int16_t(host::IDCANCEL);
  });
  int payload = 0;
  EXPECT_EQ(host::DialogBoxParam("ORVDIAL", 7, RecordingProc, reinterpret_cast<intptr_t>(&payload)),
            host::IDCANCEL);
  EXPECT_EQ(templateSeen, "ORVDIAL");
  EXPECT_EQ(ownerSeen, 7u);
  EXPECT_EQ(gSeen.messages, (std::vector<uint16_t>{host::WM_INITDIALOG, host::WM_COMMAND}));
  EXPECT_EQ(gSeen.initParam, reinterpret_cast<intptr_t>(&payload));
}

TEST_F(DialogService, SetReturnsThePreviousRunner) {
  host::SetDialogRunner([](const char*, host::HWND, host::DLGPROC, intptr_t) { return int16_t(1); });
  host::DialogRunner first =
      host::SetDialogRunner([](const char*, host::HWND, host::DLGPROC, intptr_t) { return int16_t(2); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first("x", 0, RecordingProc, 0), 1);
  EXPECT_EQ(host::DialogBoxParam("x", 0, RecordingProc, 0), 2);
  host::DialogRunner second = host::SetDialogRunner({});
  EXPECT_EQ(second("x", 0, RecordingProc, 0), 2);
  EXPECT_EQ(host::DialogBoxParam("x", 0, RecordingProc, 0), -1);
}

TEST_F(DialogService, RunnerFailuresAndBadArguments) {
  // The exception must stop inside the service and turn into -1 instead of reaching the caller.
  host::SetDialogRunner([](const char*, host::HWND, host::DLGPROC, intptr_t) -> int16_t {
    throw std::runtime_error("front end gone");
  });
  EXPECT_EQ(host::DialogBoxParam("ORVDIAL", 0, RecordingProc, 0), -1);
  host::SetDialogRunner([](const char*, host::HWND, host::DLGPROC, intptr_t) { return int16_t(-3); });
  EXPECT_EQ(host::DialogBoxParam("ORVDIAL", 0, RecordingProc, 0), -3) << "a runner's own failure code";
  // The installed runner would answer -3, so getting -1 here shows that a null name or procedure
  // is turned down by the service itself.
  EXPECT_EQ(host::DialogBoxParam(nullptr, 0, RecordingProc, 0), -1);
  EXPECT_EQ(host::DialogBoxParam("ORVDIAL", 0, nullptr, 0), -1);
}

// A dialog procedure may open another dialog (a nested prompt) through the same service.
TEST_F(DialogService, NestedDialogDoesNotDeadlock) {
  int depth = 0;
  host::SetDialogRunner([&](const char* name, host::HWND, host::DLGPROC proc, intptr_t param) {
    ++depth;
    proc(1, host::WM_INITDIALOG, 0, param);
    // The inner call happens while the outer runner is still on the stack, so a lock held by the
    // service across the runner call would hang here. INNER returns IDOK, which is 1, and OUTER
    // adds 10, giving 11.
    if (std::string(name) == "OUTER") return int16_t(10 + host::DialogBoxParam("INNER", 1, proc, 0));
    return int16_t(host::IDOK);
  });
  EXPECT_EQ(host::DialogBoxParam("OUTER", 0, RecordingProc, 0), 11);
  EXPECT_EQ(depth, 2);
}

}  // namespace
