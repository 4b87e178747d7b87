/*
 * Routes message boxes and broadcasts to handlers a front end can replace, both kept under one
 * mutex. Without a handler, a box is printed on standard error and answered IDOK, while a
 * broadcast is dropped. Each setter returns the handler it displaced, which is how the recorder
 * puts back the earlier one when it ends.
 */
#include <cstdio>
#include <mutex>

#include "host/user.h"
#include "platform/user/front_end.h"

namespace host {
namespace {

std::mutex gMutex;
MessageBoxHandler gHandler;
BroadcastHandler gBroadcast;

int16_t CommandLineBox(HWND, const std::string& text, const std::string& title, uint16_t) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  return IDOK;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(gMutex);
  MessageBoxHandler previous = std::move(gHandler);
  gHandler = std::move(handler);
  return previous;
}

BroadcastHandler SetBroadcastHandler(BroadcastHandler handler) {
  std::lock_guard lock(gMutex);
  BroadcastHandler previous = std::move(gBroadcast);
  gBroadcast = std::move(handler);
  return previous;
}

int16_t MessageBox(HWND owner, const char* text, const char* title, uint16_t flags) {
  MessageBoxHandler handler;
  {
    // The handler is copied so that it runs without the lock: it may block until a user answers,
    // and other threads must still be able to show boxes or swap handlers meanwhile.
    std::lock_guard lock(gMutex);
    handler = gHandler;
  }
  std::string t = text ? text : "";
  std::string c = title ? title : "";
  return handler ? handler(owner, t, c, flags) : CommandLineBox(owner, t, c, flags);
}

void BroadcastMessage(uint16_t message, const char* text) {
  BroadcastHandler handler;
  {
    std::lock_guard lock(gMutex);
    handler = gBroadcast;
  }
  // The command line has no other windows to tell; a front end that has some installs a handler.
  if (handler) handler(message, text ? text : "");
}

MessageBoxRecorder::MessageBoxRecorder() {
  // The handler captures this, so the recorder must stay at one address until its destructor
  // replaces the handler.
  previous_ = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& title,
                                          uint16_t flags) {
    shown_.push_back({title, text, flags});
    return int16_t(IDOK);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(previous_)); }

std::vector<std::string> MessageBoxRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& s : shown_) out.push_back(s.text);
  return out;
}

}  // namespace host
