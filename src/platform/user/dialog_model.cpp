// Controls of a modelled dialog, built from its template, and the host's list semantics.
//
// Sorting and searching fold ASCII letters to one case and then compare bytes, so a blank sorts
// before a digit (" 160 DPI" before "1200 DPI") and the empty entry sorts first. Searches go round
// the list once: from the entry after `start` to the end, then from the top up to `start`.
#include "platform/user/dialog_model.h"

#include <cstring>

namespace host {
namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  return true;
}

template <typename Match>
int32_t Search(const ControlState& list, int32_t start, Match match) {
  const auto count = int32_t(list.entries.size());
  if (count == 0) return CB_ERR;
  // 0xFFFF arrives as a 16-bit "-1"; any index outside the list searches the whole list.
  const int32_t first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = (first + n) % count;
    if (match(list.entries[size_t(i)])) return i;
  }
  return CB_ERR;
}

}  // namespace

int CompareListText(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsList(const ControlState& control) {
  return control.kind == ControlKind::DropDownList || control.kind == ControlKind::DropDownCombo;
}

int32_t ListAdd(ControlState& list, const std::string& text) {
  size_t at = list.entries.size();
  if (list.style & CS_SORTED) {
    at = 0;
    while (at < list.entries.size() && CompareListText(list.entries[at], text) <= 0) ++at;
  }
  list.entries.insert(list.entries.begin() + std::ptrdiff_t(at), text);
  if (list.selection != CB_ERR && list.selection >= int32_t(at)) ++list.selection;
  return int32_t(at);
}

int32_t ListDelete(ControlState& list, int32_t index) {
  if (index < 0 || index >= int32_t(list.entries.size())) return CB_ERR;
  list.entries.erase(list.entries.begin() + index);
  if (list.selection == index) list.selection = CB_ERR;
  else if (list.selection > index) --list.selection;
  return int32_t(list.entries.size());
}

int32_t ListFindPrefix(const ControlState& list, int32_t start, const std::string& prefix) {
  return Search(list, start, [&](const std::string& e) { return StartsWith(e, prefix); });
}

int32_t ListFindExact(const ControlState& list, int32_t start, const std::string& text) {
  return Search(list, start, [&](const std::string& e) { return CompareListText(e, text) == 0; });
}

int32_t ListSelect(ControlState& list, int32_t index) {
  if (index < 0 || index >= int32_t(list.entries.size())) {
    list.selection = CB_ERR;
    return CB_ERR;
  }
  list.selection = index;
  list.text = list.entries[size_t(index)];
  return index;
}

void ListReset(ControlState& list) {
  list.entries.clear();
  list.selection = CB_ERR;
  list.text.clear();
}

DialogModel::DialogModel(const DialogTemplate& dialogTemplate) : template_(&dialogTemplate) {
  for (int16_t i = 0; i < dialogTemplate.controlCount; ++i) {
    const DialogControl& c = dialogTemplate.controls[i];
    ControlState s;
    s.id = c.id;
    s.kind = c.kind;
    s.style = c.style;
    s.x = c.x;
    s.y = c.y;
    s.cx = c.cx;
    s.cy = c.cy;
    s.text = c.text ? c.text : "";
    s.visible = (c.style & CS_HIDDEN) == 0;
    controls_.push_back(std::move(s));
  }
}

ControlState* DialogModel::Find(int16_t id) {
  if (id == kNoControlId) return nullptr;
  for (ControlState& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

const ControlState* DialogModel::Find(int16_t id) const {
  return const_cast<DialogModel*>(this)->Find(id);
}

void DialogModel::End(int16_t result) {
  if (ended_) return;   // the first end counts
  ended_ = true;
  result_ = result;
}

}  // namespace host
