// A modal dialog run against its model, fed by a front end on other threads.
//
//   front end thread(s)                      dialog thread (caller of DialogBoxParam)
//   Post(action) ──► queue ───────────────► TakeUserAction, procedure(message)
//   Snapshot()  ◄── model under the lock     MessageBox ──► pending box, wait (lock released)
//   CloseMessageBox(id) ───────────────────► box answered, procedure goes on
//   Abort() ───────────────────────────────► WM_COMMAND IDCANCEL
//
// One mutex guards the model, the queue and the boxes. The dialog thread holds it while the
// procedure runs and gives it up only while it waits, so a front end always sees the model
// between two messages or while a message box is open.
#include <chrono>

#include "platform/user/dialog_model.h"
#include "platform/user/front_end.h"

namespace host {

DialogSession::DialogSession(const DialogTemplate& dialogTemplate, DLGPROC proc, intptr_t param)
    : model_(dialogTemplate), proc_(proc), param_(param), window_(RegisterDialog(&model_)) {}

DialogSession::~DialogSession() { UnregisterDialog(window_); }

void DialogSession::Changed() {
  ++version_;
  changed_.notify_all();
}

int16_t DialogSession::ShowMessageBox(const std::string& text, const std::string& title,
                                      uint16_t flags) {
  // The dialog thread already holds the lock (it is inside the procedure); any other thread
  // takes it here.
  std::unique_lock<std::mutex> own;
  std::unique_lock<std::mutex>* lock = runLock_;
  if (std::this_thread::get_id() != runThread_ || lock == nullptr) {
    own = std::unique_lock<std::mutex>(mutex_);
    lock = &own;
  }
  if (aborted_) return IDCANCEL;
  const uint32_t id = nextBoxId_++;
  boxes_.push_back({id, title, text, flags});
  Changed();
  changed_.wait(*lock, [&] { return answers_.count(id) != 0 || aborted_; });
  int16_t answer = IDCANCEL;
  if (const auto it = answers_.find(id); it != answers_.end()) {
    answer = it->second;
    answers_.erase(it);
  }
  std::erase_if(boxes_, [&](const PendingMessageBox& b) { return b.id == id; });
  Changed();
  return answer;
}

int16_t DialogSession::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (running_ || model_.ended()) return model_.ended() ? model_.result() : -1;
  running_ = true;
  runLock_ = &lock;
  runThread_ = std::this_thread::get_id();
  MessageBoxHandler previous = SetMessageBoxHandler(
      [this](HWND, const std::string& text, const std::string& title, uint16_t flags) {
        return ShowMessageBox(text, title, flags);
      });

  proc_(window_, WM_INITDIALOG, 0, param_);
  Changed();
  bool cancelSent = false;
  while (!model_.ended()) {
    changed_.wait(lock, [&] { return !actions_.empty() || (aborted_ && !cancelSent); });
    if (aborted_ && !cancelSent) {
      cancelSent = true;
      actions_.clear();
      proc_(window_, WM_COMMAND, uint16_t(IDCANCEL), MakeLong(0, BN_CLICKED));
      model_.End(IDCANCEL);   // no effect when the procedure ended the dialog itself
      handled_ = posted_;
      Changed();
      break;
    }
    auto [sequence, action] = std::move(actions_.front());
    actions_.pop_front();
    DialogMessage message{};
    if (TakeUserAction(model_, action, &message, nullptr))
      proc_(window_, message.message, message.wParam, message.lParam);
    handled_ = sequence;
    Changed();
  }

  SetMessageBoxHandler(std::move(previous));
  runLock_ = nullptr;
  running_ = false;
  Changed();
  return model_.result();
}

DialogSnapshot DialogSession::Snapshot() const {
  std::lock_guard lock(mutex_);
  return {model_.controls(), boxes_, model_.ended(), model_.result(), version_};
}

bool DialogSession::Post(const DialogAction& action, std::string* error, int waitMs) {
  std::unique_lock lock(mutex_);
  if (aborted_) {
    if (error) *error = "dialog has ended";
    return false;
  }
  if (!boxes_.empty()) {
    if (error) *error = "a message box is open";
    return false;
  }
  if (!CheckUserAction(model_, action, error)) return false;
  const uint64_t sequence = ++posted_;
  actions_.emplace_back(sequence, action);
  changed_.notify_all();
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    return handled_ >= sequence || !boxes_.empty() || model_.ended();
  });
  return true;
}

bool DialogSession::CloseMessageBox(uint32_t id, int16_t button, int waitMs) {
  std::unique_lock lock(mutex_);
  const auto before = boxes_.size();
  std::erase_if(boxes_, [&](const PendingMessageBox& b) { return b.id == id; });
  if (boxes_.size() == before) return false;
  answers_[id] = button;
  Changed();
  // Let the procedure go on to its next box or to the end of the message it was handling, so that
  // the front end sees what follows.
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    return (handled_ == posted_ && answers_.count(id) == 0) || !boxes_.empty() || model_.ended();
  });
  return true;
}

void DialogSession::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  Changed();
}

uint64_t DialogSession::WaitForChange(uint64_t seen, int waitMs) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return version_ != seen; });
  return version_;
}

}  // namespace host
