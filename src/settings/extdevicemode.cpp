// EXTDEVICEMODE: the settings record of a device and port, merged, prompted for, copied out and
// made durable, as the mode bits ask.
//
//   store (key: base section name) --accepted?--> working record <-- BuildSettingsFromProfile
//        | DM_MODIFY: merge caller's record | DM_PROMPT: dialog | DM_COPY: out | DM_UPDATE: keep
//
// Calls that prompt or update are exclusive: the busy mark is taken atomically and released on
// every way out, so a call made while a dialog is open (the dialog runs a message loop) gets -1.
// Calls that only copy or merge neither test nor touch it.
//
// The store is looked up under the base section name but written under the device name, so a
// record kept by DM_UPDATE is found by DEVICECAPABILITIES, while EXTDEVICEMODE itself rebuilds
// from the profile; both hold the same values for every key the profile keeps.
#include <atomic>
#include <cstring>

#include "driver/entry.h"
#include "host/devenv.h"
#include "host/kernel.h"
#include "host/user.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace stamp {

namespace {

std::atomic<bool> gBusy{false};

class BusyMark {
 public:
  // Takes the mark; false when another call holds it.
  bool Take() {
    bool expected = false;
    held_ = gBusy.compare_exchange_strong(expected, true);
    return held_;
  }
  ~BusyMark() {
    if (held_) gBusy.store(false);
  }

 private:
  bool held_ = false;
};

// A locked fixed block of global memory, released on every way out.
class WorkBlock {
 public:
  explicit WorkBlock(uint32_t bytes)
      : handle_(host::GlobalAlloc(host::GMEM_FIXED | host::GMEM_ZEROINIT, bytes)) {
    if (handle_ != 0) data_ = host::GlobalLock(handle_);
  }
  ~WorkBlock() {
    if (handle_ == 0) return;
    if (data_ != nullptr) host::GlobalUnlock(handle_);
    host::GlobalFree(handle_);
  }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  void* data() const { return data_; }

 private:
  host::HANDLE16 handle_;
  void* data_ = nullptr;
};

constexpr int kPortCopyMax = 255;
constexpr int16_t kRecordBytes = int16_t(sizeof(DeviceSettings));

bool AcceptStored(int16_t copied, const DeviceSettings& stored, const char* profile) {
  return profile == nullptr && copied != 0 && stored.dmDriverVersion >= kDriverVersion &&
         stored.dmSize == kPublicSize;
}

}  // namespace

int16_t EXTDEVICEMODE(host::HWND window, uintptr_t /*module*/, DeviceSettings* output,
                      const char* deviceName, const char* port, const DeviceSettings* input,
                      const char* profile, uint16_t mode) {
  if (mode == 0) return kRecordBytes;
  BusyMark busy;
  if ((mode & (DM_UPDATE | DM_PROMPT)) != 0 && !busy.Take()) return -1;
  if (deviceName == nullptr) deviceName = "NULL";
  if (port == nullptr) port = "NULL";

  WorkBlock portBlock(kPortCopyMax + 1);
  if (portBlock.data() == nullptr) return -5;
  WorkBlock recordBlock(sizeof(DeviceSettings));
  if (recordBlock.data() == nullptr) return -5;
  char* portCopy = static_cast<char*>(portBlock.data());
  CopyBounded(portCopy, kPortCopyMax + 1, port);
  auto* work = static_cast<DeviceSettings*>(recordBlock.data());

  std::string device = deviceName;
  CopyField(work->dmDeviceName, device.c_str());
  CopyField(work->PortName, portCopy);
  work->PresetName[0] = '\0';

  const std::string key = MakeSectionName(device.c_str(), nullptr, portCopy);
  const int16_t copied = host::GetEnvironment(key.c_str(), work, sizeof(DeviceSettings));
  if (AcceptStored(copied, *work, profile)) {
    // A stored record came from outside; its names are used as text below.
    TerminateField(work->dmDeviceName);
    TerminateField(work->PresetName);
    TerminateField(work->PortName);
  } else {
    // A profile file name only forces this rebuild; settings always come from the user profile.
    BuildSettingsFromProfile(work, device, portCopy);
    host::SetEnvironment(device.c_str(), work, sizeof(DeviceSettings));
  }

  if ((mode & DM_MODIFY) != 0 && input != nullptr) MergeInputSettings(work, input);

  int16_t result = 1;
  if ((mode & DM_PROMPT) != 0) {
    CopyField(work->PortName, portCopy);
    result = RunSetupDialog(window, work, portCopy);
  }

  // After Cancel the caller still gets the record as it was before the dialog.
  if ((mode & DM_COPY) != 0 && output != nullptr) std::memcpy(output, work, sizeof *work);

  if ((mode & DM_UPDATE) != 0 && result == 1) {
    host::SetEnvironment(device.c_str(), work, sizeof(DeviceSettings));
    WriteCurrentPreset(device.c_str(), portCopy, work->PresetName);
    AddPresetToList(device.c_str(), portCopy, work->PresetName);
    WriteSettings(work, portCopy);
    host::BroadcastMessage(host::WM_DEVMODECHANGE, device.c_str());
  }
  return result;
}

}  // namespace stamp
