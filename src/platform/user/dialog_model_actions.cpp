// What a user does to a modelled dialog, turned into the change a real control makes on its own
// and the message its dialog procedure receives. Nothing reaches the procedure that its controls
// could not send: the control must exist, be visible and enabled, and be of the right kind.
#include "platform/user/dialog_model.h"

namespace host {
namespace {

const char* Refusal(const ControlState* c, DialogAction::Kind kind) {
  if (c == nullptr) return "no such control";
  if (!c->visible) return "control is hidden";
  if (!c->enabled) return "control is disabled";
  switch (kind) {
    case DialogAction::Kind::HScroll:
      return c->kind == ControlKind::ScrollBar ? nullptr : "control is not a scroll bar";
    case DialogAction::Kind::Command:
      return c->kind == ControlKind::PushButton ? nullptr : "control is not a push button";
    case DialogAction::Kind::Check:
      return c->kind == ControlKind::CheckBox ? nullptr : "control is not a check box";
    case DialogAction::Kind::Text:
      return (c->kind == ControlKind::Edit || c->kind == ControlKind::DropDownCombo)
                 ? nullptr : "control takes no text";
    case DialogAction::Kind::Select:
      return IsList(*c) ? nullptr : "control is not a list";
  }
  return "unknown action";
}

std::string TypedText(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) continue;
    if (out.size() == kMaxTypedText) break;
    out += ch;
  }
  return out;
}

}  // namespace

bool CheckUserAction(const DialogModel& model, const DialogAction& action, std::string* error) {
  const ControlState* c = model.Find(action.id);
  const char* why = model.ended() ? "dialog has ended" : Refusal(c, action.kind);
  if (why == nullptr && action.kind == DialogAction::Kind::HScroll && action.code > SB_ENDSCROLL)
    why = "unknown scroll code";
  if (why == nullptr && action.kind == DialogAction::Kind::Select &&
      (action.index < 0 || action.index >= int32_t(c->entries.size())))
    why = "no such entry";
  if (why != nullptr && error != nullptr) *error = why;
  return why == nullptr;
}

bool TakeUserAction(DialogModel& model, const DialogAction& action, DialogMessage* message,
                    std::string* error) {
  if (!CheckUserAction(model, action, error)) return false;
  ControlState& c = *model.Find(action.id);
  const auto id = uint16_t(action.id);
  switch (action.kind) {
    case DialogAction::Kind::HScroll:
      *message = {WM_HSCROLL, action.code, MakeLong(uint16_t(action.pos), id)};
      break;
    case DialogAction::Kind::Command:
      *message = {WM_COMMAND, id, MakeLong(0, BN_CLICKED)};
      break;
    case DialogAction::Kind::Check:   // an automatic check box toggles, then tells its dialog
      c.check = c.check ? 0 : 1;
      *message = {WM_COMMAND, id, MakeLong(0, BN_CLICKED)};
      break;
    case DialogAction::Kind::Text:
      c.text = TypedText(action.text);
      *message = {WM_COMMAND, id,
                  MakeLong(0, c.kind == ControlKind::DropDownCombo ? CBN_EDITCHANGE : EN_CHANGE)};
      break;
    case DialogAction::Kind::Select:
      ListSelect(c, action.index);
      *message = {WM_COMMAND, id, MakeLong(0, CBN_SELCHANGE)};
      break;
  }
  return true;
}

}  // namespace host
