// The host's modal dialogs, modelled: the controls built from a dialog template with their state
// (text, enabled, visible, check state, list entries and selection, scroll range and position),
// the registry that maps a dialog's HWND to its model, and a session that runs a dialog procedure
// against a model while a front end (the setup page, or a test) shows it and acts on it.
//
// The dialog services of host/dialog.h work on the model of the HWND they are given. A model is
// used by one thread at a time: the session holds its lock while the procedure runs and while a
// front end reads or changes the model.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/dialog.h"

namespace host {

struct ControlState {
  int16_t id = kNoControlId;
  ControlKind kind = ControlKind::Label;
  uint16_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string text;                 // caption, label text, edit text; a combo's edit part
  bool enabled = true;
  bool visible = true;
  uint16_t check = 0;               // check boxes
  std::vector<std::string> entries; // lists, in list order
  int32_t selection = CB_ERR;       // lists: the selected index, CB_ERR for none
  int16_t rangeMin = 0, rangeMax = 0, pos = 0;   // scroll bars
};

bool IsList(const ControlState& control);

// List semantics of the host. Entries compare with ASCII letters folded to one case, then byte by
// byte; a sorted list inserts a new entry after the entries that compare equal to it. Searches
// start after the entry `start` (CB_ERR or 0xFFFF: from the top), wrap around at the end and stop
// when they are back at `start`.
int32_t ListAdd(ControlState& list, const std::string& text);
int32_t ListDelete(ControlState& list, int32_t index);
int32_t ListFindPrefix(const ControlState& list, int32_t start, const std::string& prefix);
int32_t ListFindExact(const ControlState& list, int32_t start, const std::string& text);
int32_t ListSelect(ControlState& list, int32_t index);   // CB_ERR when out of range (and no selection then)
void ListReset(ControlState& list);
int CompareListText(const std::string& a, const std::string& b);

class DialogModel {
 public:
  explicit DialogModel(const DialogTemplate& dialogTemplate);
  const DialogTemplate& dialogTemplate() const { return *template_; }
  std::vector<ControlState>& controls() { return controls_; }
  const std::vector<ControlState>& controls() const { return controls_; }
  // The first control with the id; null for kNoControlId and ids not in the template.
  ControlState* Find(int16_t id);
  const ControlState* Find(int16_t id) const;

  void End(int16_t result);
  bool ended() const { return ended_; }
  int16_t result() const { return result_; }

 private:
  const DialogTemplate* template_;
  std::vector<ControlState> controls_;
  bool ended_ = false;
  int16_t result_ = 0;
};

// ---- Registry ----
// A dialog's HWND is registered for the life of its model; the dialog services ignore (and answer
// 0 or CB_ERR for) an HWND or id that names nothing.
HWND RegisterDialog(DialogModel* model);
void UnregisterDialog(HWND dialog);
DialogModel* FindDialogModel(HWND dialog);

// ---- What a user does ----
struct DialogAction {
  enum class Kind { HScroll, Command, Text, Check, Select };
  Kind kind = Kind::Command;
  int16_t id = 0;
  uint16_t code = 0;      // HScroll: scroll code; Command: notification (BN_CLICKED)
  int16_t pos = 0;        // HScroll thumb position
  int32_t index = 0;      // Select: entry index
  std::string text;       // Text: what the user typed
};
struct DialogMessage {
  uint16_t message;
  uint16_t wParam;
  intptr_t lParam;
};

// Longest text a user can type into an edit field or a combo's edit part.
constexpr size_t kMaxTypedText = 255;

// Whether the action fits the control: it exists, is visible and enabled, and is of the kind
// the action needs (scroll bars scroll, push buttons are pressed, check boxes toggle, edit fields
// and combos take text, lists take a choice of an existing entry).
bool CheckUserAction(const DialogModel& model, const DialogAction& action, std::string* error);
// Carries the action out on the model the way the control would (typed text replaces the edit
// text without control characters and cut to kMaxTypedText; a check box toggles; a chosen entry
// becomes the selection and a combo's edit text) and gives the message the dialog procedure gets.
bool TakeUserAction(DialogModel& model, const DialogAction& action, DialogMessage* message,
                    std::string* error);

// ---- Session ----
struct PendingMessageBox {
  uint32_t id;
  std::string title;
  std::string text;
  uint16_t flags;
};

struct DialogSnapshot {
  std::vector<ControlState> controls;
  std::vector<PendingMessageBox> messageBoxes;   // oldest first; the last one is on top
  bool ended = false;
  int16_t result = 0;
  uint64_t version = 0;   // grows with every change a front end can see
};

// Runs a dialog procedure against a model. Run is called on the thread that shows the dialog
// (the caller of DialogBoxParam); the front end calls the other members from any thread.
// While Run runs, every message box of the process is shown by the front end: MessageBox waits
// until the front end closes it (or the session is aborted, which answers IDCANCEL).
class DialogSession {
 public:
  DialogSession(const DialogTemplate& dialogTemplate, DLGPROC proc, intptr_t param);
  ~DialogSession();
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

  HWND window() const { return window_; }
  const DialogTemplate& dialogTemplate() const { return model_.dialogTemplate(); }
  // WM_INITDIALOG, then the front end's actions until the dialog ends; returns its value.
  int16_t Run();

  DialogSnapshot Snapshot() const;
  // Queues a user action and waits (at most waitMs) until the procedure has handled it or shows
  // a message box. False with a reason when the action does not fit the dialog or it has ended.
  bool Post(const DialogAction& action, std::string* error, int waitMs = 10000);
  // Closes a pending message box with the button pressed; false when there is no such box.
  // Waits (at most waitMs) for what the procedure does next, like Post.
  bool CloseMessageBox(uint32_t id, int16_t button, int waitMs = 10000);
  // The front end is gone: open message boxes are answered IDCANCEL and the dialog is cancelled
  // as by its Cancel button (and ended with IDCANCEL should the procedure not end it).
  void Abort();
  // Waits until the version differs from `seen` or waitMs passes; returns the current version.
  uint64_t WaitForChange(uint64_t seen, int waitMs) const;

 private:
  int16_t ShowMessageBox(const std::string& text, const std::string& title, uint16_t flags);
  void Changed();

  DialogModel model_;
  DLGPROC proc_;
  intptr_t param_;
  HWND window_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::unique_lock<std::mutex>* runLock_ = nullptr;
  std::thread::id runThread_;
  std::deque<std::pair<uint64_t, DialogAction>> actions_;
  uint64_t posted_ = 0;
  uint64_t handled_ = 0;
  std::vector<PendingMessageBox> boxes_;
  std::map<uint32_t, int16_t> answers_;
  uint32_t nextBoxId_ = 1;
  bool aborted_ = false;
  bool running_ = false;
  uint64_t version_ = 1;
};

}  // namespace host
