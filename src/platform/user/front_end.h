// How the host program shows what the driver asks the user interface to show. The command line
// prints message boxes as "TITLE: TEXT" on standard error; the setup page shows them as overlays;
// tests record them. The driver never includes this header.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/user.h"

namespace host {

using MessageBoxHandler =
    std::function<int16_t(HWND owner, const std::string& text, const std::string& title, uint16_t flags)>;
// Replaces the handler; returns the previous one. An empty handler restores the command line's.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

using BroadcastHandler = std::function<void(uint16_t message, const std::string& text)>;
BroadcastHandler SetBroadcastHandler(BroadcastHandler handler);

// Records every message box shown while it lives, answering each with IDOK.
class MessageBoxRecorder {
 public:
  struct Shown {
    std::string title;
    std::string text;
    uint16_t flags;
  };
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
  const std::vector<Shown>& shown() const { return shown_; }
  std::vector<std::string> texts() const;

 private:
  std::vector<Shown> shown_;
  MessageBoxHandler previous_;
};

}  // namespace host
