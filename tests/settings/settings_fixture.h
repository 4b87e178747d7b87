// Shared set-up of the settings tests: a fresh profile, recorded message boxes and broadcasts, an
// empty device-environment store for the names the tests use, and a scripted setup dialog.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/entry.h"
#include "host/devenv.h"
#include "host/kernel.h"
#include "platform/kernel/profile_file.h"
#include "platform/user/dialog_runner.h"
#include "platform/user/front_end.h"
#include "settings/settings.h"
#include "support/temp_profile.h"

namespace stamp::test {

// Every key and value of a section, in file order.
inline std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string& section) {
  std::vector<char> keys(65536);
  const int n = host::ProfileListKeys(section.c_str(), keys.data(), int(keys.size()));
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < n;) {
    std::string key(keys.data() + i);
    i += int(key.size()) + 1;
    if (key.empty()) break;
    std::vector<char> value(4096);
    host::ProfileReadString(section.c_str(), key.c_str(), "", value.data(), int(value.size()));
    out.emplace_back(key, value.data());
  }
  return out;
}

inline std::string Value(const std::string& section, const std::string& key,
                         const char* missing = "<missing>") {
  std::vector<char> value(4096);
  host::ProfileReadString(section.c_str(), key.c_str(), missing, value.data(), int(value.size()));
  return value.data();
}

inline bool SectionExists(const std::string& section) { return !SectionEntries(section).empty(); }

// Removes what earlier tests left in the process-wide store under the names used here.
inline void ForgetStored() {
  for (const char* key : {"Tessan Stamp", "Tessan Stamp,FILE", "Tessan Stamp,NULL",
                          "Tessan Stamp,LPT1", "Engraver", "Engraver,FILE", "NULL", "Shop"})
    host::SetEnvironment(key, nullptr, 0);
}

struct Broadcast {
  uint16_t message;
  std::string text;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetStored();
    previousBroadcast_ =
        host::SetBroadcastHandler([this](uint16_t message, const std::string& text) {
          broadcasts.push_back({message, text});
        });
    previousRunner_ = host::SetDialogRunner({});
  }
  void TearDown() override {
    host::SetDialogRunner(std::move(previousRunner_));
    host::SetBroadcastHandler(std::move(previousBroadcast_));
    ForgetStored();
  }

  // The dialog: script gets the parameters the driver passed and returns what the dialog ends
  // with. Each run is counted.
  using Script = std::function<int16_t(SetupDialogParams& params)>;
  void ScriptDialog(Script script) {
    host::SetDialogRunner([this, script](const char* templateName, host::HWND owner,
                                         host::DLGPROC proc, intptr_t param) -> int16_t {
      ++dialogRuns;
      lastTemplate = templateName;
      lastOwner = owner;
      lastProc = proc;
      return script(*reinterpret_cast<SetupDialogParams*>(param));
    });
  }

  // The record an application gets for the device and port.
  DeviceSettings Copy(const char* device = "Tessan Stamp", const char* port = "FILE:") {
    DeviceSettings out;
    std::memset(&out, 0xA5, sizeof out);
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, device, port, nullptr, nullptr, DM_COPY), 1);
    return out;
  }

  TempProfile profile;
  host::MessageBoxRecorder messages;
  std::vector<Broadcast> broadcasts;
  int dialogRuns = 0;
  std::string lastTemplate;
  host::HWND lastOwner = 0;
  host::DLGPROC lastProc = nullptr;

 private:
  host::BroadcastHandler previousBroadcast_;
  host::DialogRunner previousRunner_;
};

}  // namespace stamp::test
