// The dialog services a dialog procedure calls (host/dialog.h), on the model registered for its
// HWND. A service given an HWND or a control id that names nothing does nothing and answers 0 or
// CB_ERR; a string message without its string does the same.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/user/dialog_model.h"

namespace host {
namespace {

// Guards the map and the handle counter only. The models themselves are not covered: a service
// goes on using the pointer it looked up after this lock is released.
std::mutex gRegistryMutex;
std::unordered_map<HWND, DialogModel*> gDialogs;
// Handles come out as 0x4000, 0x4010, 0x4020; unregistering a dialog does not move the counter
// back.
HWND gNextWindow = 0x4000;

ControlState* Control(HWND dialog, int16_t id) {
  DialogModel* model = FindDialogModel(dialog);
  return model ? model->Find(id) : nullptr;
}

ControlState* ListControl(HWND dialog, int16_t id) {
  ControlState* c = Control(dialog, id);
  return (c != nullptr && IsList(*c)) ? c : nullptr;
}

ControlState* ScrollBar(HWND dialog, int16_t id) {
  ControlState* c = Control(dialog, id);
  return (c != nullptr && c->kind == ControlKind::ScrollBar) ? c : nullptr;
}

// A start index of -1 reaches a 16-bit wParam as 0xFFFF, which would widen to 65535, so it is
// turned back into CB_ERR before the search.
int32_t Start(uint16_t wParam) { return wParam == 0xFFFF ? CB_ERR : int32_t(wParam); }

}  // namespace

HWND RegisterDialog(DialogModel* model) {
  std::lock_guard lock(gRegistryMutex);
  const HWND window = gNextWindow;
  gNextWindow += 0x10;
  gDialogs[window] = model;
  return window;
}

void UnregisterDialog(HWND dialog) {
  std::lock_guard lock(gRegistryMutex);
  gDialogs.erase(dialog);
}

// The registry does not own the model, so the pointer stays good only as long as the registrant
// keeps the model alive. DialogSession unregisters in its destructor, before its members go.
DialogModel* FindDialogModel(HWND dialog) {
  std::lock_guard lock(gRegistryMutex);
  const auto it = gDialogs.find(dialog);
  return it == gDialogs.end() ? nullptr : it->second;
}

void SetDlgItemText(HWND dialog, int16_t id, const char* text) {
  ControlState* c = Control(dialog, id);
  if (c == nullptr) return;
  c->text = text ? text : "";
}

// The size counts the closing NUL: with size 5, the text "engrave" is cut to "engr" and 4 is
// returned. Refusing sizes below 1 first keeps size - 1 from going negative and becoming a huge
// size_t.
int16_t GetDlgItemText(HWND dialog, int16_t id, char* buf, int16_t size) {
  if (buf == nullptr || size <= 0) return 0;
  // Ends the buffer before the lookup, so an id that names nothing still leaves the caller an
  // empty string.
  buf[0] = '\0';
  const ControlState* c = Control(dialog, id);
  if (c == nullptr) return 0;
  const size_t n = c->text.size() < size_t(size - 1) ? c->text.size() : size_t(size - 1);
  std::memcpy(buf, c->text.data(), n);
  buf[n] = '\0';
  return int16_t(n);
}

// What lParam means depends on the message: text to read when adding, finding or selecting, a
// buffer to write for CB_GETLBTEXT.
int32_t SendDlgItemMessage(HWND dialog, int16_t id, uint16_t message, uint16_t wParam,
                           intptr_t lParam) {
  ControlState* list = ListControl(dialog, id);
  if (list == nullptr) return CB_ERR;
  const char* text = reinterpret_cast<const char*>(lParam);
  const auto count = int32_t(list->entries.size());
  switch (message) {
    case CB_ADDSTRING:
      return text ? ListAdd(*list, text) : CB_ERR;
    case CB_DELETESTRING:
      return ListDelete(*list, int32_t(wParam));
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return list->selection;
    case CB_GETLBTEXT: {
      // wParam is unsigned, so the upper bound is the only one to check. No buffer size comes with
      // the message: the caller must provide the length CB_GETLBTEXTLEN gives plus one byte for
      // the NUL.
      if (int32_t(wParam) >= count || lParam == 0) return CB_ERR;
      const std::string& entry = list->entries[wParam];
      std::memcpy(reinterpret_cast<char*>(lParam), entry.c_str(), entry.size() + 1);
      return int32_t(entry.size());
    }
    case CB_GETLBTEXTLEN:
      return int32_t(wParam) < count ? int32_t(list->entries[wParam].size()) : CB_ERR;
    case CB_RESETCONTENT:
      ListReset(*list);
      return 0;
    case CB_FINDSTRING:
      return text ? ListFindPrefix(*list, Start(wParam), text) : CB_ERR;
    case CB_FINDSTRINGEXACT:
      return text ? ListFindExact(*list, Start(wParam), text) : CB_ERR;
    case CB_SELECTSTRING: {
      if (text == nullptr) return CB_ERR;
      // Not found: the selection stays as it was.
      const int32_t found = ListFindPrefix(*list, Start(wParam), text);
      return found == CB_ERR ? CB_ERR : ListSelect(*list, found);
    }
    case CB_SETCURSEL:
      // 0xFFFF clears the selection, and the answer is CB_ERR even though the request was carried
      // out.
      if (wParam == 0xFFFF) {
        list->selection = CB_ERR;
        return CB_ERR;
      }
      return ListSelect(*list, int32_t(wParam));
    default:
      return CB_ERR;
  }
}

void CheckDlgButton(HWND dialog, int16_t id, uint16_t check) {
  ControlState* c = Control(dialog, id);
  if (c != nullptr && c->kind == ControlKind::CheckBox) c->check = check;
}

uint16_t IsDlgButtonChecked(HWND dialog, int16_t id) {
  const ControlState* c = Control(dialog, id);
  return (c != nullptr && c->kind == ControlKind::CheckBox) ? c->check : 0;
}

void EnableDlgItem(HWND dialog, int16_t id, bool enable) {
  if (ControlState* c = Control(dialog, id)) c->enabled = enable;
}

void SetScrollRange(HWND dialog, int16_t id, int16_t minPos, int16_t maxPos, bool) {
  if (ControlState* c = ScrollBar(dialog, id)) {
    c->rangeMin = minPos;
    c->rangeMax = maxPos;
  }
}

// An answer of 0 can mean either a previous position of 0 or no such scroll bar.
int16_t SetScrollPos(HWND dialog, int16_t id, int16_t pos, bool) {
  ControlState* c = ScrollBar(dialog, id);
  if (c == nullptr) return 0;
  const int16_t previous = c->pos;
  c->pos = pos;
  return previous;
}

int16_t GetScrollPos(HWND dialog, int16_t id) {
  const ControlState* c = ScrollBar(dialog, id);
  return c ? c->pos : 0;
}

// This does not interrupt the procedure that calls it: DialogSession::Run sees the ended model
// once the procedure has returned.
void EndDialog(HWND dialog, int16_t result) {
  if (DialogModel* model = FindDialogModel(dialog)) model->End(result);
}

}  // namespace host
