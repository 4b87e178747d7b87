// A setup dialog on the host's dialog model, driven the way a user drives it: every action goes
// through the model (typed text, toggled boxes, chosen entries) and reaches DIALOGFN as the
// message its control sends. A fresh profile and recorded message boxes per test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/user/dialog_model.h"
#include "platform/user/front_end.h"
#include "settings/settings.h"
#include "support/temp_profile.h"

namespace stamp::test {

constexpr const char* kBase = "Tessan Stamp,LPT1";

inline std::string ProfileValue(const std::string& section, const std::string& key) {
  char value[1024];
  host::ProfileReadString(section.c_str(), key.c_str(), "<missing>", value, int(sizeof value));
  return value;
}

inline bool SectionExists(const std::string& section) {
  char keys[4096];
  return host::ProfileListKeys(section.c_str(), keys, int(sizeof keys)) > 0;
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : model(kSetupTemplate) {
    InitDefaultSettings(&caller, "Tessan Stamp");
    std::strcpy(caller.PortName, "LPT1:");
    caller.dmPrintQuality = 302;
  }
  ~DialogTest() override {
    // A test that leaves its dialog open cancels it, so the driver's one dialog is free again.
    if (started && !model.ended()) Command(IDC_CANCEL);
    host::UnregisterDialog(window);
  }

  // WM_INITDIALOG with the caller's record.
  int16_t Start() {
    started = true;
    params.settings = &caller;
    params.inches = -7;
    return DIALOGFN(window, host::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&params));
  }

  int16_t Act(host::DialogAction action) {
    host::DialogMessage message{};
    std::string error;
    EXPECT_TRUE(host::TakeUserAction(model, action, &message, &error)) << error;
    return DIALOGFN(window, message.message, message.wParam, message.lParam);
  }
  int16_t Scroll(int16_t id, uint16_t code, int16_t pos = 0) {
    host::DialogAction a;
    a.kind = host::DialogAction::Kind::HScroll;
    a.id = id;
    a.code = code;
    a.pos = pos;
    return Act(a);
  }
  int16_t Command(int16_t id) {
    host::DialogAction a;
    a.kind = host::DialogAction::Kind::Command;
    a.id = id;
    return Act(a);
  }
  int16_t Type(int16_t id, const std::string& text) {
    host::DialogAction a;
    a.kind = host::DialogAction::Kind::Text;
    a.id = id;
    a.text = text;
    return Act(a);
  }
  int16_t Toggle(int16_t id) {
    host::DialogAction a;
    a.kind = host::DialogAction::Kind::Check;
    a.id = id;
    return Act(a);
  }
  int16_t Choose(int16_t id, int32_t index) {
    host::DialogAction a;
    a.kind = host::DialogAction::Kind::Select;
    a.id = id;
    a.index = index;
    return Act(a);
  }
  // Chooses the Configurations entry with this exact text.
  void ChoosePreset(const std::string& name) {
    const auto& entries = Control(IDC_PRESETS).entries;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == name) {
        Choose(IDC_PRESETS, int32_t(i));
        return;
      }
    ADD_FAILURE() << "no entry " << name;
  }

  const host::ControlState& Control(int16_t id) const {
    const host::ControlState* c = model.Find(id);
    EXPECT_NE(c, nullptr) << id;
    static const host::ControlState none;
    return c ? *c : none;
  }
  std::string Text(int16_t id) const { return Control(id).text; }
  int16_t Pos(int16_t id) const { return Control(id).pos; }
  bool Enabled(int16_t id) const { return Control(id).enabled; }
  std::vector<std::string> Presets() const { return Control(IDC_PRESETS).entries; }
  std::string SelectedResolution() const {
    const auto& c = Control(IDC_RESOLUTIONS);
    return c.selection >= 0 ? c.entries[size_t(c.selection)] : "<none>";
  }

  TempProfile profile;
  host::MessageBoxRecorder messages;
  host::DialogModel model;
  host::HWND window = host::RegisterDialog(&model);
  DeviceSettings caller{};
  SetupDialogParams params{};
  bool started = false;
};

}  // namespace stamp::test
